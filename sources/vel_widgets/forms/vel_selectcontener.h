#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace Vel_widgets {

class Vel_combobox;
class Vel_contener;

// A choice between pages of a script-described form: a caption with a combo
// box, and below it, indented and bracketed, the chosen page.
class Vel_selectcontener : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int index READ getIndex WRITE setIndex)

public:
    Vel_selectcontener(QWidget* parent, const QString& name, const QString& label);

    QString getName() const { return name; }
    void addContener(Vel_contener* page, const QString& label, bool select);
    int getIndex() const;
    void setIndex(int index);

    Vel_combobox* selectorBox() const { return selector; }
    QStackedWidget* pageStack() const { return pages; }

public slots:
    void onCurrentIndexChanged(int index);

signals:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int currentPageHintHeight() const;

    QString name;
    QVBoxLayout* mainLayout;
    QWidget* header;
    QHBoxLayout* headerLayout;
    QLabel* label;
    Vel_combobox* selector;
    QHBoxLayout* pageLayout;
    QStackedWidget* pages;
};

} // namespace Vel_widgets
