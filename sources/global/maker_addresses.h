#pragma once

#include <QUrl>

// The maker's web addresses the application opens or talks to, kept in one
// place so that a moved page is changed once.
namespace maker_addresses {

// The online logic-analyser guide opened by the main menu's "Online help".
QUrl online_guide();

} // namespace maker_addresses
