#pragma once

// The cell painter shared by the packet and raw pages: a fixed-pitch font,
// the cell's background with black or white text (whichever reads on it),
// 20-px rows, and a 5-px accent strip on the items that meet the sample
// window the waveform view shows.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

class Workspace;

class DataViewItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int row_height = 20;
    static constexpr int strip_width = 5;

    // White on a background whose red + green + blue is below 383.
    static QColor textColorOn(const QColor& background);
    // The views' font: fixed pitch, 12 px.
    static QFont fixedFont();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    struct cell_t
    {
        QString text;
        QColor background;
        bool indented = false; // text 5 px in, visible-window strip at the left
    };

    // start_role and end_role: the item's sample range.
    DataViewItemDelegate(QObject* parent, Workspace* workspace, int start_role, int end_role);
    virtual cell_t cell(const QModelIndex& index) const = 0;

    Workspace* workspace;

private:
    // The cell's text laid out once: the same rows are drawn again at every
    // repaint, and laying a text out costs more than drawing it.
    const QStaticText& laidOut(const QString& text) const;

    QFont font;
    qreal text_height;
    int start_role;
    int end_role;
    mutable QHash<QString, QStaticText> texts;
};
