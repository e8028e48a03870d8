#pragma once

// The hex dump of the bytes decoders emit: an address column, two hex digits
// per byte and an ASCII column, each byte tinted with its channel's colour.
// It reads only the bytes of the visible lines from the workspace's
// HexDataModel, so millions of bytes scroll as fast as a few. Besides the
// display it keeps a cursor (in nibbles) and a selection (in bytes), drives
// them from mouse and keyboard, copies the selection and searches byte
// sequences (hexview_area_interaction.cpp).

#include "features/item_models/hex_data_model.h"
#include "highlevel/mainwindow/splitterview/hexview/hex_glyphs.h"
#include "highlevel/mainwindow/splitterview/visible_window.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QModelIndex>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVector>

#include <vector>

class HexViewArea : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int update_interval_ms = 10;
    // Bytes a search reads from the model at once: a match near the start
    // reads little, a search through a million bytes makes few reads.
    static constexpr int search_block = 65536;

    explicit HexViewArea(QWidget* parent);

    virtual void setFont(const QFont& font);
    void setBytesPerLine(qint8 n);
    void setSkipBytes(qint8 n);
    void setShowVisibleMark(bool b);
    // The waveform view's window; an invalid one marks nothing.
    void setVisibleWindow(const VisibleWindow& window);

    qint8 bytesPerLine() const { return bytes_per_line; }
    qint8 skipBytes() const { return bytes_skipped; }
    bool addressArea() const { return address_area; }
    int addressWidth() const { return address_width; }
    bool asciiArea() const { return ascii_area; }
    bool showVisibleMark() const { return visible_mark; }
    qint64 selectionStart() const { return sel_start; }
    qint64 selectionEnd() const { return sel_end; }
    qint64 cursorPosition() const { return cursor_pos; }
    qint64 firstShown() const { return first_shown; }
    qint64 lastShown() const { return last_shown; }
    int rowsPerPage() const { return rows_per_page; }
    int charWidth() const { return char_width; }
    int lineHeight() const { return line_height; }
    int headerHeight() const { return header_height; }
    int searchPosition() const { return search_pos; }
    // The colours of the channels, by channel, the bytes are drawn in.
    const QList<QColor>& channelColors() const { return channel_colors; }
    // Digits the addresses take for the model's size.
    int addressDigits() const;
    // The bytes of rows first ... last (limited to the model), in order.
    QByteArray dataAt(qint64 first, qint64 last) const;
    // Mode 0 hex, 1 ASCII, 2 both: the menu's copy texts.
    QString selectionToReadableString(int mode) const;
    // The keyboard copy text: lower-case digits, a line break every 32.
    QString selectionToHexString() const;
    // Viewport point (scroll offset not yet added) to nibble position, -1
    // outside the columns.
    qint64 cursorPosAt(const QPoint& point) const;

public slots:
    void setModel(HexDataModel* model);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onModelReset();
    void setAddressArea(bool b);
    void setAddressWidth(int n);
    void setAsciiArea(bool b);
    void adjust();
    void set_channels_color(QList<QColor> list);
    void set_screen_start_end(qint64 st, qint64 end);
    void refresh();
    void updateData();

    void search(QString searchString);
    void searchNext();
    void searchPrev();
    void searchClear();
    void onShowSignals();
    void onCopyHex();
    void onCopyAcsii();
    void onCopyHexAscii();
    void onChangeItemFocus();
    void onFindAt(int index);

signals:
    void changeWidth(int width);
    void currentAddressChanged(qlonglong address);
    void showItem(QList<int> channels, qlonglong start_sample, qlonglong end_sample);
    void showSignals(int ch, qlonglong start_sample, qlonglong end_sample);
    void findAt(int index);
    void enableButton(bool enabled);
    // Each refresh that follows inserted rows.
    void dataRefreshed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Moves the cursor (and, but for a right click, the selection's anchor)
    // to the pressed byte; false off the bytes.
    bool moveCursorToPress(const QMouseEvent* event);
    // A search text as bytes: value and the bits that must match (a last
    // single digit is a high nibble). Empty when a character is no digit.
    struct pattern_byte
    {
        quint8 value;
        quint8 mask;
    };
    static std::vector<pattern_byte> searchPattern(const QString& text);
    // Whether the pattern matches the bytes from there on (as many as it has).
    static bool matchesAt(const std::vector<pattern_byte>& pattern, const char* bytes);
    // The first row from that row on, or the last row before it, where the
    // pattern matches; -1 when none does. The bytes are read a block at a time.
    int firstMatchFrom(const std::vector<pattern_byte>& pattern, int row) const;
    int lastMatchBefore(const std::vector<pattern_byte>& pattern, int row) const;

    void readBuffer();
    void resetView();
    void refreshAfterInsertion();
    qint64 rowCount() const;
    // The last byte a paint may draw: the visible lines and the part line.
    qint64 lastDrawable() const;
    QColor cellColor(const HexDataModel::Cell& cell) const;
    bool isOnScreen(const HexDataModel::Cell& cell) const;
    // Fills the cells of the window's bytes and queues their characters,
    // selected or not; returns the marks of the bytes the waveform view shows.
    QVector<QRect> fillCells(QPainter& painter, const QColor& background, HexGlyphs::Run& plain,
                             HexGlyphs::Run& selected) const;
    int channelOf(qint64 index) const;
    qint64 startSampleOf(qint64 index) const;
    qint64 endSampleOf(qint64 index) const;

    void setCursorPos(qint64 position);
    void resetSelection(qint64 position);
    void setSelection(qint64 position);
    void collapseTo(qint64 position);
    void extendTo(qint64 position);
    void ensureVisible();
    void showContextMenu(const QPoint& global);

    HexDataModel* model = nullptr;
    qint8 bytes_per_line = 16;
    qint8 bytes_skipped = 0;
    qint8 hex_chars_per_line = 47;
    bool address_area = true;
    int address_width = 4;
    bool ascii_area = true;
    bool visible_mark = false;
    QList<QColor> channel_colors;
    VisibleWindow screen;
    int char_width = 0;
    // The dump's characters, looked up once per font: a dump repaints
    // hundreds of cells many times a second.
    HexGlyphs glyphs;
    int line_height = 0;
    int header_height = 0;
    int address_x = 0;
    int gap_hex_ascii = 0;
    int hex_x = 0;
    int ascii_x = 0;
    int address_digits = 4;
    int rows_per_page = 0;
    qint64 first_shown = 0;
    qint64 last_shown = 0;
    // The cells of the bytes a paint may draw, from first_shown on.
    QVector<HexDataModel::Cell> window;
    bool idle = true;
    bool pending = false;
    // The first row inserted since the last refresh: the lines from it on
    // are repainted; rows that land after the drawn ones change nothing shown.
    qint64 first_pending = -1;
    QTimer update_timer;

    qint64 cursor_pos = -1;
    qint64 cursor_byte = -1;
    qint64 sel_start = -1;
    qint64 sel_end = -1;
    qint64 anchor = -1;
    QString search_text;
    int search_pos = -1;
};
