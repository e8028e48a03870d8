#pragma once

// The "Export to csv" popup: the user picks the channels, or the decoders
// whose raw data (or packets) to write, the column separator, the decimal
// mark and the range between two markers, then the file. The popup hands the
// job to its ExportToCsvThread and tells the outcome in a message box. The
// dock shows it in a bubble, calls workspaceChanged(nullptr, current) and
// actualise() before each showing, hides the bubble on onHide() and keeps
// its controls locked while lockWSPainter(true) holds.

#include "features/trs/ich.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_thread.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class VelCheckBox;
class Workspace;

namespace Vel_widgets {
class Vel_button;
class Vel_checkbox;
class Vel_combobox;
class Vel_messagebox;
class Vel_tab;
class Vel_tab_item_textonly;
} // namespace Vel_widgets

class ExportToCsvWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ExportToCsvWidget(QWidget* parent);
    // Aborts a running export and waits for its end.
    ~ExportToCsvWidget() override;

    void themeChanged();
    // Call before a workspace is closed: an export of that workspace is
    // aborted and its end awaited (it reads the workspace's stores), and the
    // popup lets go of it.
    void workspaceClosing(Workspace* workspace);

    ExportToCsvThread* exportThread() const { return thread_; }

    // The controls, for the dock's tests and for look checks.
    Vel_widgets::Vel_combobox* separatorBox() const { return separator_; }
    Vel_widgets::Vel_combobox* decimalBox() const { return decimal_; }
    Vel_widgets::Vel_combobox* fromBox() const { return from_; }
    Vel_widgets::Vel_combobox* toBox() const { return to_; }
    Vel_widgets::Vel_tab* tab() const { return tab_; }
    const std::vector<VelCheckBox*>& channelBoxes() const { return channelBoxes_; }
    Vel_widgets::Vel_checkbox* allChannelsBox() const { return allChannels_; }
    const std::vector<Vel_widgets::Vel_checkbox*>& rawBoxes() const { return rawBoxes_; }
    const std::vector<Vel_widgets::Vel_checkbox*>& packetBoxes() const { return packetBoxes_; }
    Vel_widgets::Vel_button* exportButton() const { return exportButton_; }
    Vel_widgets::Vel_button* cancelButton() const { return cancelButton_; }

signals:
    void onHide();
    void lockWSPainter(bool en);

public slots:
    // Rebuilds the range, channel and decoder lists from the workspace.
    void actualise();
    void workspaceChanged(Workspace* from, Workspace* to);
    void onHideNeed();
    void onCheckBoxChannelCheckedChanged(bool checked);
    void onCheckboxAllChannelsCheckedChanged(bool checked);
    void onExportClicked();
    void onExportStart(MODE_EXPORT mode);
    void onExportFinish(MODE_EXPORT mode);
    void onExportAbort(MODE_EXPORT mode);
    void onExportError(MODE_EXPORT mode, QString error);
    // The popup shows no progress.
    void onExportProgressChanged(qint8 progress);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The file to write, empty when the user cancels (a save-file dialog).
    virtual QString askSaveFileName();
    // A modal message box of the kit (0 information, 1 warning) with "Ok".
    virtual void showMessage(int type, const QString& text);
    // That box, titled "Export as csv", not shown yet.
    std::unique_ptr<Vel_widgets::Vel_messagebox> makeMessage(int type, const QString& text);

private:
    QScrollArea* makePage(QWidget*& inner, QVBoxLayout*& layout);
    void applyTexts();
    void applyStyle();
    void rebuildDecoderBoxes(std::vector<Vel_widgets::Vel_checkbox*>& boxes, std::vector<quint64>& ids,
                             QWidget* inner, QVBoxLayout* layout);
    static QList<quint64> checkedIds(const std::vector<Vel_widgets::Vel_checkbox*>& boxes,
                                     const std::vector<quint64>& ids);

    QPointer<Workspace> workspace_;
    ExportToCsvThread* thread_;

    QLabel* title_;
    QLabel* separatorLabel_;
    Vel_widgets::Vel_combobox* separator_;
    QLabel* decimalLabel_;
    Vel_widgets::Vel_combobox* decimal_;
    QLabel* fromLabel_;
    Vel_widgets::Vel_combobox* from_;
    QLabel* toLabel_;
    Vel_widgets::Vel_combobox* to_;
    Vel_widgets::Vel_tab* tab_;
    std::shared_ptr<Vel_widgets::Vel_tab_item_textonly> channelsItem_;
    std::shared_ptr<Vel_widgets::Vel_tab_item_textonly> rawItem_;
    std::shared_ptr<Vel_widgets::Vel_tab_item_textonly> packetItem_;
    QStackedWidget* pages_;
    QScrollArea* areas_[3] = {};
    QWidget* inners_[3] = {};
    QVBoxLayout* layouts_[3] = {};
    Vel_widgets::Vel_checkbox* allChannels_;
    Vel_widgets::Vel_button* exportButton_;
    Vel_widgets::Vel_button* cancelButton_;

    std::vector<VelCheckBox*> channelBoxes_;
    // Beside each channel box: its channel number and title (a box's own id
    // is too narrow for every channel number).
    std::vector<trs::ich> channelNumbers_;
    std::vector<QString> channelTitles_;
    // Each decoder box carries its decoder's id, not a position in a list
    // that may have changed since.
    std::vector<Vel_widgets::Vel_checkbox*> rawBoxes_;
    std::vector<quint64> rawIds_;
    std::vector<Vel_widgets::Vel_checkbox*> packetBoxes_;
    std::vector<quint64> packetIds_;
};
