#pragma once

#include <QIcon>
#include <QLabel>

namespace Vel_widgets {

// A rounded accent-coloured panel with an "i" icon and a wrapped text; its
// height follows the text, and it widens for a word that does not fit.
class Vel_infobox : public QLabel
{
    Q_OBJECT

public:
    Vel_infobox(QWidget* parent, const QString& text);

    // Sets the text, fits the size and emits sizeAdjusted().
    void setText(const QString& text);
    // Rebuilds the icon from the current theme.
    void updateColors();

signals:
    void sizeAdjusted();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void buildIcon();
    // Height from the wrapped text; never narrower than now.
    void fitSize();

    QIcon infoIcon;
};

} // namespace Vel_widgets
