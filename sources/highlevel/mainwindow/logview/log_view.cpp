/*
 * Shows the current workspace's log and turns input on the pane into changes of that workspace.
 * workspaceChanged binds the terminal and two signal connections to the new workspace, then
 * onSplitterInit sizes the pane from its visibility flag and stored share. Closing or forcing the
 * pane open changes only the workspace's flag; the sizing follows when Workspace_UI signals
 * splitterLogChanged. The handlers test the current pointer first, since there may be no
 * workspace.
 */
#include "highlevel/mainwindow/logview/log_view.h"

#include "features/annotations/markers.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/theme/vel_color.h"

#include <QEvent>
#include <QSplitter>
#include <QSplitterHandle>

#include <algorithm>

using Vel_widgets::Vel_color;

// The layouts and controls are value members: they are destroyed before the QWidget base and leave
// its child list, so Qt does not delete them again. buildUi comes first because retranslateUi
// fills the combo entries it adds.
LogView::LogView(QSplitter* splitter_, QWidget* parent)
    : QWidget(parent), splitter(splitter_), title(this), verboseLabel(this), verboseCombo(this),
      closeBtn(this), term(this)
{
    setAccessibleName(QStringLiteral("LogView"));
    buildUi();
    retranslateUi();
    themeChanged();
}

void LogView::buildUi()
{
    QFont titleFont(QStringLiteral("Segoe UI"));
    titleFont.setPixelSize(18);
    title.setFont(titleFont);
    QFont labelFont(QStringLiteral("Segoe UI"));
    labelFont.setPixelSize(14);
    verboseLabel.setFont(labelFont);
    QFont terminalFont(QStringLiteral("Courier New"));
    terminalFont.setPixelSize(14);
    term.setFont(terminalFont);

    setLayout(&mainLayout);
    mainLayout.setContentsMargins(0, 0, 0, 0);
    mainLayout.addLayout(&headerLayout);
    mainLayout.addWidget(&term, 1);
    headerLayout.setContentsMargins(0, 0, 0, 0);
    headerLayout.setSpacing(0);
    headerLayout.addWidget(&title);
    headerLayout.addStretch(1);
    headerLayout.addWidget(&verboseLabel);
    headerLayout.addWidget(&verboseCombo);
    headerLayout.addWidget(&closeBtn);

    // Three empty entries reserve the indexes that retranslateUi names. They are added before the
    // signal is connected, so filling the box does not reach onVerboseChanged.
    verboseCombo.addItems({QString(), QString(), QString()});
    verboseCombo.setCurrentIndex(0);

    connect(splitter, &QSplitter::splitterMoved, this, &LogView::onSplitterMoved);
    connect(&verboseCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &LogView::onVerboseChanged);
    connect(&closeBtn, &QPushButton::pressed, this, &LogView::onClose);
    connect(&term, &TerminalLog::linkClicked, this, &LogView::onLinkClicked);
    connect(&term, &TerminalLog::sampleClicked, this, &LogView::onSampleClicked);
}

void LogView::retranslateUi()
{
    title.setText(tr("Script log"));
    verboseLabel.setText(tr("Verbose level:"));
    // The texts are replaced in place, which keeps the chosen index. The index itself is the level
    // given to the document, so the order 0, 1, 2 must stay.
    verboseCombo.setItemText(0, tr("Log"));
    verboseCombo.setItemText(1, tr("Warning"));
    verboseCombo.setItemText(2, tr("Error"));
    closeBtn.setLogName(QStringLiteral("Mainwindow/LogView/Close"));
}

void LogView::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(e);
}

void LogView::themeChanged()
{
    // The placeholders do not follow the colour numbers: %3 takes colour 3 and %4 takes colour 2.
    setStyleSheet(
        QStringLiteral("QWidget {color: %2;}QMenu{background-color: %1;color: %2;border: 1px solid %3;}"
                       "QMenu::item:selected{background-color: %4;color: %1;}"
                       "QMenu::item:disabled{background-color: %1;color: %3;}")
            .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name(), Vel_color::getColor(3).name(),
                 Vel_color::getColor(2).name()));
    verboseCombo.updateColors();
    closeBtn.updateColors();
    term.updateColors();
}

void LogView::workspaceChanged(Workspace* /*from*/, Workspace* to)
{
    // Only the workspace last announced is listened to.
    disconnect(layoutConnection);
    disconnect(forceShowConnection);
    current = to;
    if (to != nullptr) {
        TerminalLogDocument* doc = to->get_ui()->get_log();
        // The terminal has its new document before onSplitterInit below, which may call
        // term.onUpdate() and so read from it.
        term.setDocument(doc);
        layoutConnection =
            connect(to->get_ui(), &Workspace_UI::splitterLogChanged, this, &LogView::onSplitterInit);
        forceShowConnection = connect(doc, &TerminalLogDocument::forceShow, this, &LogView::onForceShow);
    } else {
        term.setDocument(nullptr);
    }
    onSplitterInit();
}

// Recomputes everything from the workspace, so it can be called at any time. With no workspace or
// a hidden log the share stays 0 and the pane collapses.
void LogView::onSplitterInit()
{
    const int height = splitter->height();
    const int available = height - (splitter->count() - 1) * splitter->handleWidth();
    double share = 0;
    bool showHandle = false;
    if (current != nullptr && current->get_ui()->is_log_visible()) {
        share = current->get_ui()->get_layout_set().log_share;
        // With 300 px, a handle still 0 px wide and a share of 0.3, the pane would get 90 px. The
        // share becomes 100 / 300, so the pane gets 100, the handle 15 and the waveforms 185. At
        // 150 px the limit of 0.5 gives 75. The test for available > 0 also guards the division.
        if (available > 0 && int(available * share) <= min_pane_px - 1)
            share = std::min(double(min_pane_px) / available, 0.5);
        // A splitter without room keeps the stored share within the bounds.
        share = std::clamp(share, 0.2, 0.5);
        showHandle = true;
        term.onUpdate();
    }
    // The handle first: the sizes then fill what it leaves, so the pane
    // gets its share of the height whole and the waveforms the rest.
    if (QSplitterHandle* handle = splitter->handle(1)) {
        handle->setEnabled(showHandle);
        handle->setCursor(showHandle ? Qt::SplitVCursor : Qt::ArrowCursor);
    }
    splitter->setHandleWidth(showHandle ? shown_handle_px : 0);
    // The epsilon keeps a share of 100 / A from truncating to 99 px.
    const int pane = int(height * share + 1e-6);
    const int handles = (splitter->count() - 1) * splitter->handleWidth();
    splitter->setSizes({std::max(height - handles - pane, 0), pane});
}

void LogView::onSplitterMoved(int, int)
{
    // Dragging the handle never changes the workspace's stored share.
}

void LogView::onLinkClicked(QString link)
{
    if (current == nullptr || link.isEmpty())
        return;
    bool ok = false;
    // A link counts as a decimal sample number: "120" centres on sample 120, while other text or a
    // number too large for int does nothing.
    const int sample = link.toInt(&ok, 10);
    if (ok)
        emit current->signalCenterAt(sample);
}

void LogView::onSampleClicked(qlonglong sample)
{
    // -1 is the mark for a row without a sample.
    if (current == nullptr || sample == -1)
        return;
    // One locked step finds or creates the log marker and moves it, so
    // capture threads changing the list meanwhile cannot pull it away.
    current->get_device()->get_annotations().get_markers().place_log_marker(sample);
    emit current->signalCenterAt(sample);
}

void LogView::onVerboseChanged(int index)
{
    if (current != nullptr)
        current->get_ui()->get_log()->set_verbose_level(index);
}

void LogView::onClose()
{
    if (current == nullptr)
        return;
    // The log marker goes with the pane, and it is removed before the flag changes.
    current->get_device()->get_annotations().get_markers().remove_log_marker();
    Workspace_UI* ui = current->get_ui();
    current->change_display([ui] { ui->set_log_visible(false); });
}

void LogView::onForceShow()
{
    // Repeated requests while the pane is open leave the flag untouched.
    if (current != nullptr && !current->get_ui()->is_log_visible())
        current->get_ui()->set_log_visible(true);
}
