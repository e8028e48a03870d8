#pragma once

#include "common/wait_serving_events.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedlistview.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedthread.h"
#include "vel_widgets/custom/veltreeview.h"

#include <QStandardItemModel>
#include <QString>

namespace wizard_test {

// Selects the listed script whose file name ends with file, once the list's
// background scan has shown it; false when it never shows.
inline bool choose_script(ProtocolsSupportedListView* list, const QString& file)
{
    VelTreeView* view = list->treeView();
    return test_wait::until_serving_events([&] {
        QStandardItemModel* rows = view->shownModel();
        if (!rows)
            return false;
        for (int r = 0; r < rows->rowCount(); ++r) {
            if (rows->item(r, 0)->data(ProtocolsSupportedThread::path_role).toString().endsWith(file)) {
                view->setCurrentIndex(rows->index(r, 0));
                return true;
            }
        }
        return false;
    });
}

} // namespace wizard_test
