#pragma once

#include "highlevel/mainwindow/logview/logview_closebutton.h"
#include "highlevel/mainwindow/logview/terminal_log.h"
#include "highlevel/workspace/workspace.h"
#include "vel_widgets/controls/vel_combobox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

class QSplitter;

// The "Script log" pane under the waveform view: shows the current
// workspace's log document through the terminal widget, chooses which
// message levels the document keeps, turns clicks on link and sample rows
// into jumps of the waveform view (a sample row also places the workspace's
// log marker), and opens or closes itself by sizing the splitter it sits
// in. Whether the pane is open and its share belong to each workspace.
class LogView : public QWidget
{
    Q_OBJECT

public:
    // Below this many pixels a visible pane is given 100 px (at most half).
    static constexpr int min_pane_px = 100;
    static constexpr int shown_handle_px = 15;

    LogView(QSplitter* splitter, QWidget* parent);

    void themeChanged();

    Workspace* workspace() const { return current; }
    TerminalLog& terminal() { return term; }
    Vel_widgets::Vel_combobox& verboseLevel() { return verboseCombo; }
    Logview_CloseButton& closeButton() { return closeBtn; }

public slots:
    void workspaceChanged(Workspace* from, Workspace* to);
    void onSplitterInit();
    void onSplitterMoved(int pos, int index);
    void onLinkClicked(QString link);
    void onSampleClicked(qlonglong sample);
    void onVerboseChanged(int index);
    void onClose();
    void onForceShow();

protected:
    void changeEvent(QEvent* e) override;

private:
    void buildUi();
    void retranslateUi();

    QPointer<Workspace> current;
    QSplitter* splitter;
    QVBoxLayout mainLayout;
    QHBoxLayout headerLayout;
    QLabel title;
    QLabel verboseLabel;
    Vel_widgets::Vel_combobox verboseCombo;
    Logview_CloseButton closeBtn;
    TerminalLog term;
    QMetaObject::Connection layoutConnection;
    QMetaObject::Connection forceShowConnection;
};
