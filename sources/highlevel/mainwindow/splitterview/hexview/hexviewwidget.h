#pragma once

// The hex page of the side panel: the dump of the workspace's decoded bytes
// (or the no-decoder page), bound to the current workspace's model, colours
// and HexViewSet, told the waveform view's visible window, running the
// panel's searches and turning the dump's selection into highlighted or
// shown items in the waveform view.

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>

class HexViewArea;
struct HexViewSet;
class NoDecoderWidget;
class QStackedWidget;
class Workspace;

class HexViewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HexViewWidget(QWidget* parent);

    void updateColors();
    // Takes the workspace's channel colours again (the colour set changed).
    void colorSetChanged();
    HexViewArea* area() const { return hex_area; }
    NoDecoderWidget* noDecoderPage() const { return no_decoder; }
    QStackedWidget* pages() const { return stack; }
    // The ASCII text as the byte sequence to search: two hex digits per
    // Latin-1 character; empty when a character lies beyond Latin-1.
    static QString asciiToHex(const QString& ascii);

public slots:
    void workspaceChanged(Workspace* from, Workspace* to);
    void onTextChanged(QString text);
    void onPrev();
    void onNext();
    void adjustWidth(int w);
    int getWidth();
    void setWidth(int w);
    void onSetting();
    void onHexViewReport();
    void updateViews();
    void onHexViewInit();
    void onHexTextChanged(QString hex);
    void onAsciiTextChanged(QString ascii);
    void onSearchChanged();
    void onShowSignals(int ch, qlonglong start_sample, qlonglong end_sample);
    void onBoxItemFocusChanged(QList<int> ch_l, qlonglong start_sample, qlonglong end_sample);
    void onAddProtocoleClicked();

signals:
    void enableButton(bool b);
    void updateSize();

private:
    // A changed search into the workspace's settings (a workspace is bound).
    void storeSearch(const HexViewSet& set);

    int width = 0;
    Workspace* workspace = nullptr;
    QStackedWidget* stack;
    QWidget* area_page;
    HexViewArea* hex_area;
    NoDecoderWidget* no_decoder;
    QList<QMetaObject::Connection> ws_connections;
};
