/*
 * Hands links found in scripts to the web page opener and tells links from missing tags. open()
 * reports a failure in a modal box and through its return value, so a caller has no error to show
 * itself.
 */
#include "highlevel/scripts/wizard/common/scriptlinks.h"

#include "features/scripting/descriptor.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCoreApplication>
#include <QUrl>

namespace script_links {

bool open(const QString& link, QWidget* parent)
{
    // Strict parsing leaves malformed text as an invalid QUrl, where the default tolerant mode
    // would try to correct it.
    if (script_dialogs::openWebPage(QUrl(link.trimmed(), QUrl::StrictMode)))
        return true;
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Error,
                                    QCoreApplication::translate("ScriptConfigForm", "Error"),
                                    QCoreApplication::translate("ScriptConfigForm",
                                                                "An error occured while trying to open the link."));
    // Passing the flags back keeps the box a window of its own; setParent() with the parent alone
    // would turn it into an embedded child.
    box.setParent(parent, box.windowFlags());
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check,
                                              QCoreApplication::translate("ScriptConfigForm", "Ok")),
                  QMessageBox::AcceptRole);
    box.exec();
    return false;
}

bool named(const QString& link)
{
    const QString text = link.trimmed();
    return !text.isEmpty() && text != script::descriptor::invalid_value;
}

} // namespace script_links
