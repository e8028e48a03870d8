#pragma once

#include <QIcon>
#include <QWidget>

class QLineEdit;

namespace Vel_widgets {

class Vel_searchbox_navicon;

// The filter field: a rounded frame with a magnifier, a text field and the
// previous, next and clear buttons, which act on press.
class Vel_searchbox : public QWidget
{
    Q_OBJECT

public:
    explicit Vel_searchbox(QWidget* parent);

    QString text() const;
    void selectAll();
    void setFocus(Qt::FocusReason reason);
    void updateColors();

    static constexpr int box_height = 30;
    // The field starts right of the magnifier.
    static constexpr int field_left = 30;

public slots:
    void setText(const QString& text);
    void setPlaceholderText(const QString& text);
    // Shows or hides the previous and next buttons together.
    void setNaviArrowButtonVisible(bool visible);

signals:
    void textChanged(const QString& text);
    void prev();
    void next();
    void returnPressed();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void applyStyle();
    void buildIcon();
    // Field, down arrow, up arrow, cross from left to right; nothing moves
    // when the box is too narrow for them.
    void placeChildren();

    QIcon searchIcon;
    QLineEdit* lineEdit;
    Vel_searchbox_navicon* prevButton;
    Vel_searchbox_navicon* nextButton;
    Vel_searchbox_navicon* clearButton;
};

} // namespace Vel_widgets
