#pragma once

#include "highlevel/mainwindow/logview/terminallog/cursor_pos.h"

#include <QAbstractScrollArea>
#include <QBrush>
#include <QFont>
#include <QPoint>
#include <QString>

#include <vector>

class TerminalLogDataRow;
class TerminalLogDocument;

namespace Vel_widgets {
class Vel_scrollbar;
}

// A read-only, terminal-like view of one workspace's script log: rows on a
// grid of fixed-size cells, coloured by level, with link rows that react to
// the mouse. The rows, the selection and the scroll values live in the
// document, so a workspace keeps them while the view shows another one.
// A paint costs one seek and then one step per visible row.
class TerminalLog : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int left_margin = 10;

    explicit TerminalLog(QWidget* parent);

    // Sets the font and measures the cells from it.
    virtual void setFont(const QFont& font);
    void updateColors();
    void setSelectionColor(const QColor& color);
    bool linkHighlight() const { return highlightLinks; }
    void setLinkHighlight(bool on) { highlightLinks = on; }
    CursorPos getSelectionBegin() const;
    CursorPos getSelectionEnd() const;

    int cellWidth() const { return cell_width; }
    int lineHeight() const { return line_height; }
    // The link or sample of the row under the mouse at the last paint.
    QString hoveredLink() const { return hovered_link; }
    qint64 hoveredSample() const { return hovered_sample; }
    // Rows drawn by the last paint.
    int paintedRows() const { return painted_rows; }

signals:
    void linkClicked(QString link);
    void sampleClicked(qlonglong sample);
    void cautionSource();

public slots:
    TerminalLogDocument* documents() const { return document; }
    void setDocument(TerminalLogDocument* doc);
    void onScrollToEnd();
    void onClearAll();
    void onSaveAll();
    void onUpdate();
    void onCopyToClipboard();
    void adjust();
    void adjustHorizontal();
    void adjustVertical();
    void refresh();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    struct hover_t
    {
        QString link;
        qint64 sample = -1;
    };

    // Sets the bars from the document's scroll values and clears its
    // selection: what showing a document (again) does.
    void syncDocument();
    // The text rectangle of the k-th visible row holding `length` characters.
    QRect rowTextRect(int k, int length) const;
    // Sets the font and pen of a row's level.
    void applyLevel(QPainter& painter, const TerminalLogDataRow& row) const;
    // What a press at this viewport position would click.
    hover_t hoverAt(const QPoint& pos) const;
    CursorPos cellAt(const QPoint& pos) const;
    QColor linkColor() const;

    TerminalLogDocument* document = nullptr;
    Vel_widgets::Vel_scrollbar* vbar;
    Vel_widgets::Vel_scrollbar* hbar;
    QWidget* corner = nullptr;
    std::vector<QMetaObject::Connection> documentConnections;
    int cell_width = 8;
    int line_height = 16;
    int margin = left_margin;
    int line_offset = 3;
    bool highlightLinks = true;
    QBrush selectionBrush;
    int first_visible_row = 0;
    int visible_rows = 0;
    int visible_columns = 0;
    QString hovered_link;
    qint64 hovered_sample = -1;
    bool selecting = false;
    // The mouse in viewport coordinates; outside the viewport when it left.
    QPoint mousePos{-1, -1};
    bool mouseInside = false;
    int painted_rows = 0;
};
