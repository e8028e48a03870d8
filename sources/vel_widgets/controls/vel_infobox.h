#pragma once

#include <QIcon>
#include <QLabel>

class QTextDocument;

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
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void buildIcon();
    // Text with markup (links) is laid out as a document, unless the text
    // format says plain: the box draws its text itself, so the label's own
    // rich-text handling never runs.
    bool isRichText() const;
    void layOut(QTextDocument& document, int width) const;
    // The link under a point of the box, or an empty string.
    QString linkAt(const QPoint& point) const;
    // Height from the wrapped text; never narrower than now.
    void fitSize();

    QIcon infoIcon;
};

} // namespace Vel_widgets
