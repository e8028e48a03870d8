#pragma once

// The tools page of the main window's dock: one column of collapsible
// sections under the start/stop button, through which the user sets up and
// runs the device of the current workspace. Every section and control of
// every device family is built once, in the constructor; a family's settings
// popups and trigger editors, the page's heaviest part, are built once too,
// when a workspace of that family is first bound. Binding otherwise only
// shows, hides, enables and expands what exists.
//
// The page's code is split by concern:
//   dock_page_tools.cpp            construction, layout, texts, menu state
//   dock_page_tools_binding.cpp    binding to a workspace, section states, reports
//   dock_page_tools_device.cpp     incoherence warnings and the page's questions
//   dock_page_tools_family_info.cpp  per-family capture summaries
//   dock_page_tools_quick.cpp      sampling, clock and trigger-output settings
//   dock_page_tools_kt.cpp         KT mode, target voltage, rate and memory
//   dock_page_tools_capture.cpp    start/stop, shortcuts, locks, trigger position
//   dock_page_tools_slots.cpp      popups, views, overlay editor, generators
//   dock_page_tools_lists.cpp      the script lists of the sections
//   dock_page_tools_summaries.cpp  trigger summaries and trigger sequences
//   dock_page_tools_status.cpp     status-bar texts and theme
//   dock_page_tools_checks.cpp     coherence warnings before a run
//   dock_page_tools_commands.cpp   overlay editor, unlock questions, pattern generator

#include "highlevel/mainwindow/dock/statusbar_info.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace.h"
#include "hw/device_identification.h"
#include "hw/kt/kt_config.h"
#include "features/scripting/core/script_id.h"
#include "vel_widgets/theme/vel_restyle_on_show.h"
#include "vel_widgets/theme/vel_style_rules.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

class ButtonStartStop;
class Workspace_device;
class item_triggerposition;
class VarnetWidget;
class ExportToCsvWidget;
class DeviceMemoryWidget;
class KtInOutWidget;
class RmxLogicLevelWidget;
class RmxInputWidget;
class VT7GCapturePeriodWidget;
class Vt7GLogicLevelWidget;
class Vt7GInputWidget;
class VT7GSamplingRateWidget;
class PA2CapturePeriodWidget;
class RM5xCapturePeriodWidget;
class Rm5xLogicLevelWidget;
class Rm5xInputWidget;
class RM5xSamplingRateWidget;
class PE6CapturePeriodWidget;
class PE6LogicLevelWidget;
class PE6SamplingRateWidget;
class GenDrawWidget;
class ClearSetChannelWidget;

namespace script {
class base;
}

namespace Vel_widgets {
class Vel_bubblebox;
class Vel_bubbleinfo;
class Vel_bubblelist;
class Vel_bubbleslider;
class Vel_bubbleslider_sample;
class Vel_checkbox;
class Vel_doublestatebutton;
class Vel_infobox;
class Vel_scrollbar;
class Vel_separator;
class Vel_toolbox;
class Vel_toolbutton;
class Vel_toolbutton_editor;
class Vel_warningbutton;
} // namespace Vel_widgets

// The summary of one trigger slot: the lines the trigger section shows.
struct trigger_info_str_t
{
    QString title;   // "Trigger on rising edge", "No trigger" ...
    QString detail;  // channel or bus line, may be empty
    QString timing;  // pulse width, bus value or external edge, may be empty
    QString pretrig; // "Pre trigger samples: 50%"
    // False for a protocol trigger its script could not build: the slot
    // triggers on nothing.
    bool armed = true;
};

// The controls of one trigger section. The single-trigger section (Mirrow,
// KT, PA2) has only the A editor; the VT7G section alone has the probe-set
// list; the PE6 section has no trig'out.
struct DockTriggerSection
{
    Vel_widgets::Vel_toolbox* box = nullptr;
    QVBoxLayout* layout = nullptr;
    Vel_widgets::Vel_toolbutton* mode = nullptr;
    Vel_widgets::Vel_bubblelist* modeList = nullptr;
    Vel_widgets::Vel_toolbutton* probeSet = nullptr;
    Vel_widgets::Vel_bubblelist* probeSetList = nullptr;
    Vel_widgets::Vel_toolbutton* editA = nullptr;
    Vel_widgets::Vel_bubblebox* bubbleA = nullptr;
    VarnetWidget* editorA = nullptr;
    Vel_widgets::Vel_toolbutton* editB = nullptr;
    Vel_widgets::Vel_bubblebox* bubbleB = nullptr;
    VarnetWidget* editorB = nullptr;
    Vel_widgets::Vel_toolbutton* sequence = nullptr;
    Vel_widgets::Vel_bubblelist* sequenceList = nullptr;
    Vel_widgets::Vel_checkbox* center = nullptr;
    item_triggerposition* position = nullptr;
    Vel_widgets::Vel_separator* separator = nullptr;
    Vel_widgets::Vel_toolbutton* trigOut = nullptr;
    Vel_widgets::Vel_bubblelist* trigOutList = nullptr;
    Vel_widgets::Vel_infobox* info = nullptr;
};

class DockPageTools : public QWidget
{
    Q_OBJECT

public:
    // With Style_rules::carried_above the page sets no style sheet of its
    // own: a widget above it carries styleRules().
    explicit DockPageTools(QWidget* parent,
                           Vel_widgets::Style_rules rules = Vel_widgets::Style_rules::on_self);
    ~DockPageTools() override;
    DockPageTools(const DockPageTools&) = delete;
    DockPageTools& operator=(const DockPageTools&) = delete;

    // Re-colours every owned widget from the current theme.
    void themeChanged();

    // The page's style rules in the current theme (the frame's border and
    // the column's background), scoped to the page's widgets by name: they
    // hold in the page's own sheet or in the sheet of any widget above it.
    static QString styleRules();

    // The buttons and the CSV export that the main window wires to its
    // panels and its tab bar (dock_page_tools_window_links.cpp).
    QAbstractButton* newButton() const;
    QAbstractButton* openButton() const;
    QAbstractButton* saveButton() const;
    QAbstractButton* saveAsButton() const;
    QAbstractButton* duplicateButton() const;
    QAbstractButton* exportButton() const;
    ExportToCsvWidget* csvExport() const { return exportWidget_; }
    QAbstractButton* addBusButton() const;
    QAbstractButton* addMarkerButton() const;
    QAbstractButton* standardMeasureButton() const;
    QAbstractButton* customMeasureButton() const;
    QAbstractButton* annotationsShowHideButton() const;
    QAbstractButton* deleteAnnotationsButton() const;

    Workspace* workspace() const { return workspace_; }
    bool isLockedForServer() const { return locked_; }

    // The sections of each device family, for the page's own logic and its
    // tests: -1 when the type has none.
    static int familyIndex(int type);

    // The channel indexes a logic-change trigger's 64-bit mask names on a
    // device of that many channels, ascending, each set bit once.
    static QList<int> logicChangeChannels(quint64 mask, qint64 channels_count);

    // Binding and section states (dock_page_tools_binding.cpp).
    // The probe-set entry of a VT7G channel group: "Set AB", "Set CD" ...
    static QString probeSetName(int group);

signals:
    void updateSignalInfo();

public slots:
    void initialize(Workspace* ws);
    void workspaceChanged(Workspace* from, Workspace* to);

    // Status bar.
    void onNeedUpdateStatusInfo();
    void onNeedInitStatusInfo();
    statusbar_info_str_t getStatusInfo();
    QString getTriggerInfo();
    QString getCaptureTimeInfo();
    QString getSamplingRate();

    // Capture control, shortcuts, server mode and locks.
    void onShortCutStart();
    void onShortCutStop();
    void onLockedForExport(bool en);
    // While a save, open or duplicate runs the workspace is held: every
    // control of the page is held too, the trigger sections included (the
    // file carries the trigger), and the sections close. Released, each
    // control is as its workspace's mode and status have it meanwhile, and
    // the sections open as the workspace then bound keeps them.
    void holdForFileJob(bool held);
    void onViewClosed();
    void onServerStart();
    void onServerStop();
    void lockForServerMode(bool en);
    void onShortCutProtocol();
    void onButtonServerStop(bool e);

    // Overlay editor shortcuts.
    void onShortCutEditorUndo();
    void onShortCutEditorRedo();

    // Main window requests.
    void onShowDeviceInfoDialog();
    void onRefreshOverlay();
    void onGenUndo();
    void onGenRedo();

protected:
    void changeEvent(QEvent* e) override;
    // The page's modal questions and messages (a kit message box run
    // modally); tests answer them instead.
    virtual bool askYesNo(const QString& title, const QString& text);
    virtual void tellUser(int type, const QString& title, const QString& text);
    // The capture of the bound workspace is started or aborted here only.
    virtual void startCapture();
    virtual void abortCapture();

private slots:
    // Layout and centring.
    void onCenterScreenOnTrigger(bool checked);
    void moveToSeeAllToolbox(Vel_widgets::Vel_toolbox* box);

    // Trigger summaries and sequences.
    void updateTrigInfo();
    void updateRMxTrigInfo();
    void updateVT7GTrigInfo();
    void updateRM5xTrigInfo();
    void updatePE6TrigInfo();
    void onRMxTriggerSequenceChanged(int index);
    void onVT7TriggerSequenceChanged(int index);
    void onRM5xTriggerSequenceChanged(int index);
    void onPE6TriggerSequenceChanged(int index);

    // Capture control and locks.
    void onToolboxResize();
    void onTriggerSliderPositionChange(int value);
    void onTriggerRatioChanged(double ratio);
    void lockForLive();
    void readWSMenuState();
    void writeWSMenuState(Workspace* ws);
    void onStartStop(bool checked);
    void onStart();
    void onAbort();
    void updateViewButtonState();
    void updateAnnotationButtonState();

    // Popups, views, overlay editor, generators.
    void onGenEdit();
    void onGenMove();
    void onGenSetting();
    void onScriptAdd();
    void onOCIBuilderAdd();
    void onOCIBuilderExit();
    void onOCIResume();
    void onStartOCIOnTrigger(bool b);
    void onClearSetChannel();
    void onExport();
    void onConfigIO();
    void onRMsampleApply(qlonglong value);
    void onVT7GSample();
    void onVT7GSamplingRate();
    void onRM5xSample();
    void onRM5xSamplingRate();
    void onRMLogiclevel();
    void onRMxLogiclevel();
    void onRM5xLogiclevel();
    void onVT7GThreshold();
    void onKTMemoryOrg();
    void onTriggerBubble();
    void onTriggerABubble();
    void onTriggerBBubble();
    void onPA2Sample();
    void onPE6Sample();
    void onPE6Logiclevel();
    void onPE6SamplingRate();
    void updateRMInfo();
    void updateButtonStateRM();
    void showHidePV(bool);
    void showHideHV(bool);
    void showHideDV(bool);
    void showHideAV(bool);
    void ensureStateModeBusses();
    void onKTTargetVoltageWhileDisabled();
    void onNewMarkChanged(QWidget* w_n_m);
    void onPacketModelChanged();
    void onHexModelChanged();
    void onRawModelChanged();

    // Binding, section states and device settings.
    void onReport();
    void updateButtonState();
    void updateButtonStateKT();
    void updateButtonStateRMx();
    void updateButtonStateVT7();
    void updateButtonStatePA2();
    void updateButtonStateRM5x();
    void updateButtonStatePE6();
    void onRefreshList();
    void lockMenu(bool lock);
    void onGenExit();
    void onGenDraw();
    void onGenBuild();
    void onSignalEditorMenuToggle(bool b);
    void onDecoderAdd();
    void onOCIBuilderMenuToggle(bool b);
    void onModeChanged(int index);
    void onModeChangedKT(kt::opmode from, kt::opmode to);
    void onTargetVoltage(int index);
    void onSamplingRateApply(int value);
    void onRMxsampleApply(qlonglong value);
    void onVT7GsampleApply();
    void onRM5xsampleApply();
    void onPA2sampleApply();
    void onPE6sampleApply();
    void onPA2SamplingRateApply(int index);
    void onRMxSamplingClockChanged(int index);
    void onVT7SamplingClockChanged(int index);
    void onRMxTriggerOutChanged(int index);
    void onVT7TriggerOutChanged(int index);
    void onRM5xTriggerOutChanged(int index);
    void onVT7TriggerProbeSourceChanged(int index);
    void onKTMemoryApply();
    void onKTCapabilitiesUpdate();
    void onTriggerModeChanged(int index);
    void updateKTInfo();
    void updateRMxInfo();
    void updateVT7GInfo();
    void updatePA2Info();
    void updateRM5xInfo();
    void updatePE6Info();
    void autoUnlockSignalEditor();
    void autoUnlockSignalBuilder();
    void unsureKTSamplingRate(float value);
    void onIncoherentSamplingRate(bool incoherent);
    void onWarningSamplingRate();
    void unsureKTSamples(qint64 value);
    void onIncoherentMemory(bool incoherent);
    void onWarningMemory();
    void onIncoherentModeBusses(bool incoherent);
    void onWarningStateModeBusses();
    void ensureStateModeProtocols();
    void onIncoherentModeProtocols(bool incoherent);
    void onWarningStateModeProtocols();
    void ensureStateModeTrigger();
    void onIncompatibleTrigger(bool incompatible);
    void onWarningStateModeTrigger();

private:
    // Overlay tools (dock_page_tools_slots.cpp).
    void toggleOverlayTool(Overlay_manager::tool_t tool, Vel_widgets::Vel_toolbutton_editor* other);

    // Construction (dock_page_tools.cpp).
    void buildControls();
    // The settings popups of the family of a device type, once, into the
    // bubbles built for them, bound to the current workspace.
    void buildFamilyPopups(int type);
    // A settings popup of the current workspace's family, built with the
    // family's others when one of them is first opened: most are never
    // opened in a session, and every theme change restyles each built one.
    template <typename Popup>
    Popup* familyPopup(Popup*& popup)
    {
        buildFamilyPopups(deviceType());
        return popup;
    }
    // A trigger section's editor of a slot (0 A, 1 B; null where the section
    // has none), built with the section's other one when first asked for
    // and bound to the current workspace.
    VarnetWidget* triggerEditor(DockTriggerSection& s, int slot);
    // The summary that an editor's applied trigger refreshes.
    using TriggerSummary = void (DockPageTools::*)();
    TriggerSummary triggerSummaryOf(const DockTriggerSection& s) const;
    // The colours of the controls, and of the page's own sheet when it has
    // one: themeChanged().
    void themeControls();
    void buildPanel();
    void retranslate();
    void storeMenuState(Workspace* ws);
    // A section opened or closed by the user: the workspace keeps the
    // sections' states, and its file holds them.
    void keepSectionStates();

    // Helpers shared by the page's files.
    int deviceType() const;
    // The whole workspace has unsaved changes.
    void markModified();
    // The nineteen sections, top to bottom.
    QList<Vel_widgets::Vel_toolbox*> allSections() const;
    QList<Vel_widgets::Vel_toolbox*> deviceSections() const;
    QList<DockTriggerSection*> triggerSections();
    // The device and trigger sections of a family type (null for none).
    Vel_widgets::Vel_toolbox* deviceSectionOf(int type) const;
    DockTriggerSection* triggerSectionOf(int type);
    // Shows the family's device and trigger sections and the sections tied
    // to no family; hides, disables and collapses the rest.
    void showFamilySections(int type);
    // The centre box and position of a trigger section from the workspace,
    // without writing anything back.
    void restoreTriggerControls(DockTriggerSection& section, double preTriggerShare);
    void rebindConnections(Workspace* ws);
    void refillProbeSetList();
    // Section changes the page makes itself: its own handlers of a
    // section's toggled() (overlay editing, pattern generator) ignore them.
    // Disabling a section collapses it.
    void setExpandedQuietly(Vel_widgets::Vel_toolbox* box, bool expanded);
    void setEnabledQuietly(Vel_widgets::Vel_toolbox* box, bool enabled);
    void setSectionState(Vel_widgets::Vel_toolbox* box, bool visible, bool enabled);
    void hideSection(Vel_widgets::Vel_toolbox* box);
    // Enabled state "unless locked".
    bool unlocked() const { return !locked_; }
    // An export or a file job reads the workspace: what a press on a
    // disabled control would change in it (the unlock and incoherence
    // questions) waits for its end.
    bool heldForJob() const { return exportLocked_ || fileJobHeld_; }

    // Trigger summaries and status-bar texts (dock_page_tools_summaries.cpp,
    // dock_page_tools_status.cpp).
    void updateTwoTriggerSummary(int type);
    // A's and B's records of a two-trigger family; null for another type.
    std::pair<trigger_info_str_t*, trigger_info_str_t*> twoTriggerRecords(int type);
    void storeTriggerSequence(int type, int index);
    // The slot (0 A, 1 B) and record the status bar's trigger text comes
    // from: the bound family's, its first set slot (A, then B), an armed
    // one before one that could not be armed.
    std::pair<int, const trigger_info_str_t*> statusTriggerRecord();

    // Binding and section states (dock_page_tools_binding.cpp).
    bool hasSamplesOnEveryChannel() const;
    QList<Vel_widgets::Vel_warningbutton*> warningButtons() const;
    void enableStartUnlessWarned();
    QList<QWidget*> patternGeneratorControls() const;
    void rememberMenuBeforeLock();
    bool isEditingOverlay() const;
    // The family's sections greyed and closed while the overlay is edited;
    // Annotations and Signal Overlay stay usable.
    void showEditingSections(const QList<Vel_widgets::Vel_toolbox*>& greyed);
    // The family's sections usable; Annotations (and Signal Overlay when
    // overlayToo) only with samples.
    void showWorkingSections(const QList<Vel_widgets::Vel_toolbox*>& usable, bool overlayToo);
    void uncheckOverlayTools();
    void showCenterOnTrigger(DockTriggerSection& section);
    // RM5x and PE6: the device section hides while the overlay is edited.
    void updateEditingHiddenFamily(Vel_widgets::Vel_toolbox* device, DockTriggerSection& trigger);

    // The script lists (dock_page_tools_lists.cpp).
    void connectScriptLists();
    void initializeScriptLists(Workspace* ws);
    void themeScriptLists();
    void removeDecoderFromList(script::id id);

    // Capture summaries and quick settings (dock_page_tools_family_info.cpp,
    // dock_page_tools_quick.cpp, dock_page_tools_kt.cpp). byUser: a change
    // the user made, which marks the workspace modified; a summary replacing
    // a stored value outside the lists does not.
    void storeTargetVoltage(int index, bool byUser);
    void storePA2Rate(int index, bool byUser);
    void applyKTRate(int value, bool byUser);
    // The trigger-position item from the stored counts: the tenths of the
    // capture before the trigger, rounded down; 1 without samples. Families
    // that round the pre-trigger count down to whole words pass that rounding
    // (up to `pre_rounding` samples short), so a count the item wrote shows
    // the position it came from.
    static void showTriggerPosition(DockTriggerSection& section, qint64 post, qint64 total,
                                    qint64 pre_rounding = 0);
    // Post-trigger samples for n samples at the item's position.
    static qint64 postTriggerAtPosition(const DockTriggerSection& section, qint64 n);
    void showTriggerMode(DockTriggerSection& section);
    void showSequence(DockTriggerSection& section, qint64 sequence);
    // Engineering notation of x with digits significant digits and a unit;
    // empty for a value that has none (an infinite period).
    static QString engineeringText(double x, int digits, const QString& unit);
    // The capture text of a stopped run: what the store holds.
    static QString keptCaptureText(Workspace_device& device, bool external);
    friend class DockPageSummaryProbe;

    // 1. Lock flag and 2. current workspace.
    bool locked_ = false;
    QPointer<Workspace> workspace_;

    // 3. Device summaries written by the family information updates, read
    //    by the status-bar texts.
    QString rmCaptureText_;
    QString rmSamplingText_;
    QString rmResolutionText_;
    QString ktCaptureText_;
    QString ktGeneratorText_;
    QString ktResolutionText_;
    QString rmxCaptureText_;
    QString rmxSamplingText_;
    QString rmxResolutionText_;
    QString vt7CaptureText_;
    QString vt7SamplingText_;
    QString vt7ResolutionText_;
    QString pa2CaptureText_;
    QString pa2SamplingText_;
    QString pa2ResolutionText_;
    QString rm5CaptureText_;
    QString rm5SamplingText_;
    QString rm5ResolutionText_;
    QString pe6CaptureText_;
    QString pe6SamplingText_;
    QString pe6ResolutionText_;
    // The nine trigger summaries: the single section's, then A and B of
    // the RMx, VT7G, RM5x and PE6 sections.
    trigger_info_str_t trigInfo_;
    trigger_info_str_t trigInfoRMxA_;
    trigger_info_str_t trigInfoRMxB_;
    trigger_info_str_t trigInfoVT7GA_;
    trigger_info_str_t trigInfoVT7GB_;
    trigger_info_str_t trigInfoRM5xA_;
    trigger_info_str_t trigInfoRM5xB_;
    trigger_info_str_t trigInfoPE6A_;
    trigger_info_str_t trigInfoPE6B_;

    // Where the page's style rules live.
    Vel_widgets::Style_rules styleRules_ = Vel_widgets::Style_rules::on_self;
    // Per family index: its popups and editors are built.
    std::array<bool, 7> familyBuilt_{};
    // A popup or trigger editor hidden at a theme change is re-coloured when
    // it is next shown: most are never opened between two changes, and each
    // restyles dozens of widgets.
    Vel_widgets::Vel_restyle_on_show restyleOnShow_;

    // 4.-8. Frame, start/stop, warnings, scroll area.
    QVBoxLayout* pageLayout_ = nullptr;
    QWidget* frame_ = nullptr;
    QVBoxLayout* frameLayout_ = nullptr;
    ButtonStartStop* serverButton_ = nullptr;
    ButtonStartStop* startStop_ = nullptr;
    Vel_widgets::Vel_warningbutton* warnTimings_ = nullptr;
    Vel_widgets::Vel_warningbutton* warnMemory_ = nullptr;
    Vel_widgets::Vel_warningbutton* warnBusses_ = nullptr;
    Vel_widgets::Vel_warningbutton* warnProtocols_ = nullptr;
    Vel_widgets::Vel_warningbutton* warnTrigger_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    Vel_widgets::Vel_scrollbar* scrollBar_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;

    // 9. The sections.
    // Workspace.
    Vel_widgets::Vel_toolbox* wsBox_ = nullptr;
    QVBoxLayout* wsLayout_ = nullptr;
    Vel_widgets::Vel_toolbutton* wsNew_ = nullptr;
    Vel_widgets::Vel_toolbutton* wsOpen_ = nullptr;
    Vel_widgets::Vel_toolbutton* wsSave_ = nullptr;
    Vel_widgets::Vel_toolbutton* wsSaveAs_ = nullptr;
    Vel_widgets::Vel_toolbutton* wsDuplicate_ = nullptr;
    Vel_widgets::Vel_separator* wsSeparator_ = nullptr;
    Vel_widgets::Vel_toolbutton* wsExport_ = nullptr;
    Vel_widgets::Vel_bubblebox* exportBubble_ = nullptr;
    ExportToCsvWidget* exportWidget_ = nullptr;

    // Device (KT).
    Vel_widgets::Vel_toolbox* ktBox_ = nullptr;
    QVBoxLayout* ktLayout_ = nullptr;
    Vel_widgets::Vel_toolbutton* ktMode_ = nullptr;
    Vel_widgets::Vel_bubblelist* ktModeList_ = nullptr;
    Vel_widgets::Vel_toolbutton* ktTargetVoltage_ = nullptr;
    Vel_widgets::Vel_bubblelist* ktTargetVoltageList_ = nullptr;
    Vel_widgets::Vel_bubbleinfo* ktTargetVoltageInfo_ = nullptr;
    Vel_widgets::Vel_toolbutton* ktSamplingRate_ = nullptr;
    Vel_widgets::Vel_bubbleslider* ktSamplingRateSlider_ = nullptr;
    Vel_widgets::Vel_toolbutton* ktMemory_ = nullptr;
    Vel_widgets::Vel_bubblebox* ktMemoryBubble_ = nullptr;
    DeviceMemoryWidget* ktMemoryWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* ktInOut_ = nullptr;
    Vel_widgets::Vel_bubblebox* ktInOutBubble_ = nullptr;
    KtInOutWidget* ktInOutWidget_ = nullptr;
    Vel_widgets::Vel_infobox* ktInfo_ = nullptr;

    // Device (Mirrow).
    Vel_widgets::Vel_toolbox* rmBox_ = nullptr;
    QVBoxLayout* rmLayout_ = nullptr;
    Vel_widgets::Vel_toolbutton* rmSamples_ = nullptr;
    Vel_widgets::Vel_bubbleslider_sample* rmSamplesSlider_ = nullptr;
    Vel_widgets::Vel_toolbutton* rmLogicLevel_ = nullptr;
    Vel_widgets::Vel_bubblebox* rmLogicLevelBubble_ = nullptr;
    Vel_widgets::Vel_toolbutton* rmInputs_ = nullptr;
    Vel_widgets::Vel_bubblebox* rmInputsBubble_ = nullptr;
    Vel_widgets::Vel_infobox* rmInfo_ = nullptr;

    // Device (RM3x).
    Vel_widgets::Vel_toolbox* rmxBox_ = nullptr;
    QVBoxLayout* rmxLayout_ = nullptr;
    Vel_widgets::Vel_toolbutton* rmxSamples_ = nullptr;
    Vel_widgets::Vel_bubbleslider_sample* rmxSamplesSlider_ = nullptr;
    Vel_widgets::Vel_toolbutton* rmxLogicLevel_ = nullptr;
    Vel_widgets::Vel_bubblebox* rmxLogicLevelBubble_ = nullptr;
    RmxLogicLevelWidget* rmxLogicLevelWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* rmxInputs_ = nullptr;
    Vel_widgets::Vel_bubblebox* rmxInputsBubble_ = nullptr;
    RmxInputWidget* rmxInputWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* rmxClock_ = nullptr;
    Vel_widgets::Vel_bubblelist* rmxClockList_ = nullptr;
    Vel_widgets::Vel_infobox* rmxInfo_ = nullptr;

    // Device (VT7G).
    Vel_widgets::Vel_toolbox* vt7Box_ = nullptr;
    QVBoxLayout* vt7Layout_ = nullptr;
    Vel_widgets::Vel_toolbutton* vt7Period_ = nullptr;
    Vel_widgets::Vel_bubblebox* vt7PeriodBubble_ = nullptr;
    VT7GCapturePeriodWidget* vt7PeriodWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* vt7Threshold_ = nullptr;
    Vel_widgets::Vel_bubblebox* vt7ThresholdBubble_ = nullptr;
    Vt7GLogicLevelWidget* vt7ThresholdWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* vt7Inputs_ = nullptr;
    Vel_widgets::Vel_bubblebox* vt7InputsBubble_ = nullptr;
    Vt7GInputWidget* vt7InputWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* vt7Clock_ = nullptr;
    Vel_widgets::Vel_bubblelist* vt7ClockList_ = nullptr;
    Vel_widgets::Vel_toolbutton* vt7SamplingRate_ = nullptr;
    Vel_widgets::Vel_bubblebox* vt7SamplingRateBubble_ = nullptr;
    VT7GSamplingRateWidget* vt7SamplingRateWidget_ = nullptr;
    Vel_widgets::Vel_infobox* vt7Info_ = nullptr;

    // Device (PA2).
    Vel_widgets::Vel_toolbox* pa2Box_ = nullptr;
    QVBoxLayout* pa2Layout_ = nullptr;
    Vel_widgets::Vel_toolbutton* pa2TargetVoltage_ = nullptr;
    Vel_widgets::Vel_bubblelist* pa2TargetVoltageList_ = nullptr;
    Vel_widgets::Vel_toolbutton* pa2SamplingRate_ = nullptr;
    Vel_widgets::Vel_bubblelist* pa2SamplingRateList_ = nullptr;
    Vel_widgets::Vel_toolbutton* pa2Samples_ = nullptr;
    Vel_widgets::Vel_bubblebox* pa2SamplesBubble_ = nullptr;
    PA2CapturePeriodWidget* pa2PeriodWidget_ = nullptr;
    Vel_widgets::Vel_infobox* pa2Info_ = nullptr;

    // Device (RM5x).
    Vel_widgets::Vel_toolbox* rm5Box_ = nullptr;
    QVBoxLayout* rm5Layout_ = nullptr;
    Vel_widgets::Vel_toolbutton* rm5Samples_ = nullptr;
    Vel_widgets::Vel_bubblebox* rm5SamplesBubble_ = nullptr;
    RM5xCapturePeriodWidget* rm5PeriodWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* rm5LogicLevel_ = nullptr;
    Vel_widgets::Vel_bubblebox* rm5LogicLevelBubble_ = nullptr;
    Rm5xLogicLevelWidget* rm5LogicLevelWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* rm5Inputs_ = nullptr;
    Vel_widgets::Vel_bubblebox* rm5InputsBubble_ = nullptr;
    Rm5xInputWidget* rm5InputWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* rm5Clock_ = nullptr;
    Vel_widgets::Vel_bubblelist* rm5ClockList_ = nullptr;
    Vel_widgets::Vel_toolbutton* rm5SamplingRate_ = nullptr;
    Vel_widgets::Vel_bubblebox* rm5SamplingRateBubble_ = nullptr;
    RM5xSamplingRateWidget* rm5SamplingRateWidget_ = nullptr;
    Vel_widgets::Vel_infobox* rm5Info_ = nullptr;

    // Device (PE6).
    Vel_widgets::Vel_toolbox* pe6Box_ = nullptr;
    QVBoxLayout* pe6Layout_ = nullptr;
    Vel_widgets::Vel_toolbutton* pe6Samples_ = nullptr;
    Vel_widgets::Vel_bubblebox* pe6SamplesBubble_ = nullptr;
    PE6CapturePeriodWidget* pe6PeriodWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* pe6LogicLevel_ = nullptr;
    Vel_widgets::Vel_bubblebox* pe6LogicLevelBubble_ = nullptr;
    PE6LogicLevelWidget* pe6LogicLevelWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* pe6SamplingRate_ = nullptr;
    Vel_widgets::Vel_bubblebox* pe6SamplingRateBubble_ = nullptr;
    PE6SamplingRateWidget* pe6SamplingRateWidget_ = nullptr;
    Vel_widgets::Vel_infobox* pe6Info_ = nullptr;

    // The five trigger sections.
    DockTriggerSection trigSingle_;
    DockTriggerSection trigRMx_;
    DockTriggerSection trigVT7G_;
    DockTriggerSection trigRM5x_;
    DockTriggerSection trigPE6_;

    // Protocols.
    Vel_widgets::Vel_toolbox* protoBox_ = nullptr;
    QVBoxLayout* protoLayout_ = nullptr;
    QWidget* decoderList_ = nullptr;
    Vel_widgets::Vel_toolbutton* protoAdd_ = nullptr;

    // Views.
    Vel_widgets::Vel_toolbox* viewBox_ = nullptr;
    QVBoxLayout* viewLayout_ = nullptr;
    Vel_widgets::Vel_toolbutton_editor* viewPacket_ = nullptr;
    Vel_widgets::Vel_separator* viewSeparator1_ = nullptr;
    Vel_widgets::Vel_toolbutton_editor* viewHex_ = nullptr;
    Vel_widgets::Vel_separator* viewSeparator2_ = nullptr;
    Vel_widgets::Vel_toolbutton_editor* viewRaw_ = nullptr;

    // Annotate.
    Vel_widgets::Vel_toolbox* annBox_ = nullptr;
    QVBoxLayout* annLayout_ = nullptr;
    Vel_widgets::Vel_toolbutton* annAddBus_ = nullptr;
    Vel_widgets::Vel_toolbutton* annAddMarker_ = nullptr;
    Vel_widgets::Vel_toolbutton* annStandardMeasure_ = nullptr;
    Vel_widgets::Vel_toolbutton* annCustomMeasure_ = nullptr;
    Vel_widgets::Vel_separator* annSeparator_ = nullptr;
    Vel_widgets::Vel_doublestatebutton* annShowHide_ = nullptr;
    Vel_widgets::Vel_toolbutton* annDeleteAll_ = nullptr;

    // Signal overlay.
    Vel_widgets::Vel_toolbox* ovlBox_ = nullptr;
    QVBoxLayout* ovlLayout_ = nullptr;
    Vel_widgets::Vel_toolbutton_editor* ovlDraw_ = nullptr;
    Vel_widgets::Vel_toolbutton_editor* ovlEdit_ = nullptr;
    Vel_widgets::Vel_toolbutton* ovlGrid_ = nullptr;
    Vel_widgets::Vel_bubblebox* ovlGridBubble_ = nullptr;
    GenDrawWidget* ovlGridWidget_ = nullptr;
    Vel_widgets::Vel_toolbutton* ovlUndo_ = nullptr;
    Vel_widgets::Vel_toolbutton* ovlRedo_ = nullptr;
    Vel_widgets::Vel_separator* ovlSeparator_ = nullptr;
    Vel_widgets::Vel_toolbutton* ovlApply_ = nullptr;
    Vel_widgets::Vel_toolbutton* ovlDiscard_ = nullptr;

    // Signal builder (KT).
    Vel_widgets::Vel_toolbox* sbBox_ = nullptr;
    QVBoxLayout* sbLayout_ = nullptr;
    QWidget* builderList_ = nullptr;
    Vel_widgets::Vel_toolbutton* sbAdd_ = nullptr;
    Vel_widgets::Vel_separator* sbSeparator_ = nullptr;
    Vel_widgets::Vel_toolbutton* sbClearSet_ = nullptr;
    Vel_widgets::Vel_bubblebox* sbClearSetBubble_ = nullptr;
    ClearSetChannelWidget* sbClearSetWidget_ = nullptr;

    // Pattern generator (VT7G).
    Vel_widgets::Vel_toolbox* pgBox_ = nullptr;
    QVBoxLayout* pgLayout_ = nullptr;
    QWidget* ociList_ = nullptr;
    Vel_widgets::Vel_toolbutton* pgAdd_ = nullptr;
    Vel_widgets::Vel_checkbox* pgGenerateOnTrigger_ = nullptr;
    Vel_widgets::Vel_toolbutton* pgExit_ = nullptr;
    Vel_widgets::Vel_toolbutton* pgResume_ = nullptr;

    // The connections of the bound workspace, dropped when it changes.
    QList<QMetaObject::Connection> wsConnections_;
    // The menu was locked by a running capture.
    bool menuLocked_ = false;
    // Above 0 while the page itself expands, collapses or disables sections.
    int quiet_ = 0;
    // While an export holds the page: the sections that were open before it.
    bool exportLocked_ = false;
    QList<Vel_widgets::Vel_toolbox*> openBeforeExport_;
    // A file job holds the page.
    bool fileJobHeld_ = false;
    // The device section hidden for overlay editing, and whether it was open.
    bool deviceHiddenWhileEditing_ = false;
    bool deviceOpenBeforeEditing_ = false;

    friend class DockPageToolsProbe;

    // Coherence warnings and output-signal commands
    // (dock_page_tools_checks.cpp, dock_page_tools_commands.cpp).
public:
    // A warning that forbids starting a run is shown: the start/stop button
    // must not offer Start while it is.
    bool hasBlockingWarning() const;

protected:
    // A Yes/No kit message box of that type (Vel_messagebox::Type), run
    // modally; true on Yes.
    virtual bool askQuestion(int type, const QString& title, const QString& text);

private:
    // Shows or hides one warning, then disables Start (and for the
    // generator group "Add builder") while a warning of the group or the
    // trigger warning shows; when the last one goes, the start/stop button
    // follows the device's status again.
    void showWarning(Vel_widgets::Vel_warningbutton* warning, bool shown, bool generatorGroup);
    // The bound device samples on an external clock.
    bool inStateMode() const;
    // The samples a KT plays: its capture count in mixed mode, else its
    // generator count.
    qint64 ktGeneratedSamples() const;
    // Asks the unlock question while the device is idle; true on Yes.
    bool askToUnlock(const QString& title);
    bool warningRefresh_ = false;

    friend class DockPageToolsChecksProbe;
};
