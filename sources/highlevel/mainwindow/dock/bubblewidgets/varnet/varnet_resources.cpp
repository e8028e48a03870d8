#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_resources.h"

#include <QtGlobal>

#include <mutex>

// Outside any namespace, as Qt's resource initialiser requires.
static void init_varnet_resource_file()
{
    Q_INIT_RESOURCE(varnet);
}

void varnet::register_resources()
{
    static std::once_flag registered;
    std::call_once(registered, [] { init_varnet_resource_file(); });
}
