// The view's links to the decoded-data views: the packet or raw view shown
// and filtered to what is on screen or to the data after or before a marker,
// and the annotation show/hide toggle. The views read the filter texts; the
// view itself filters nothing.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/trs/manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

QString WorkspacePainter::timeSpanFilter(double first, double last)
{
    return QStringLiteral("[ ") + QString::number(first, 'f', 9) + QStringLiteral(" ; ") +
           QString::number(last, 'f', 9) + QStringLiteral(" ]");
}

void WorkspacePainter::showSpanIn(ws_splitter_page_t page)
{
    if (!_workspace) {
        return;
    }
    _workspace->get_ui()->setSplitter(page);
    // The span of the last background pass, not clamped to the capture: a
    // view scrolled left of sample 0 gives a negative first time.
    const double period = _workspace->get_device()->get_trs_manager().get_sampling_period();
    emit decItemClicked(timeSpanFilter(_first_sample_f * period, _last_sample_f * period));
}

void WorkspacePainter::showMarkerSpanIn(ws_splitter_page_t page, bool after)
{
    // Only a menu opened on a marker leads here.
    if (!_workspace || _menu_marker < 0) {
        return;
    }
    _workspace->get_ui()->setSplitter(page);
    const QString marker = QStringLiteral("M") + QString::number(_menu_marker);
    emit decItemClicked(after ? QStringLiteral("[ ") + marker + QStringLiteral(" ; end ]")
                              : QStringLiteral("[ start ; ") + marker + QStringLiteral(" ]"));
}

void WorkspacePainter::onShowInPV()
{
    showSpanIn(ws_splitter_page_t::packet);
}

void WorkspacePainter::onShowInRV()
{
    showSpanIn(ws_splitter_page_t::raw);
}

void WorkspacePainter::onShowInPV_aftermarker()
{
    showMarkerSpanIn(ws_splitter_page_t::packet, true);
}

void WorkspacePainter::onShowInPV_beforemarker()
{
    showMarkerSpanIn(ws_splitter_page_t::packet, false);
}

void WorkspacePainter::onShowInRV_aftermarker()
{
    showMarkerSpanIn(ws_splitter_page_t::raw, true);
}

void WorkspacePainter::onShowInRV_beforemarker()
{
    showMarkerSpanIn(ws_splitter_page_t::raw, false);
}

void WorkspacePainter::onAnnotationShowHide()
{
    if (!_workspace) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    _workspace->change_display([ui] { ui->set_annotation_mode(!ui->get_annotation_mode()); });
    refresh();
}

void WorkspacePainter::showAnnotations()
{
    Workspace_UI* ui = _workspace->get_ui();
    if (!ui->get_annotation_mode()) {
        _workspace->change_display([ui] { ui->set_annotation_mode(true); });
        emit ui->updateToolButtonState();
    }
}
