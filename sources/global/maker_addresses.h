#pragma once

#include <QUrl>

// The maker's web addresses the application opens or talks to, kept in one
// place so that a moved page is changed once.
namespace maker_addresses {

// The maker's web site; every address here lives under it.
inline constexpr const char* site = "https://www.velomar.example";

// The maker's home page, opened from the about box.
inline constexpr const char* home_page = "https://www.velomar.example/";

// The online logic-analyser guide opened by the main menu's "Online help".
QUrl online_guide();

} // namespace maker_addresses
