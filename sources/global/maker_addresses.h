#pragma once

#include <QUrl>

// The maker's web addresses, all in one place. Every service is reached over
// HTTPS; tests point the classes that use them at their own server through
// those classes' setters, not by changing these.
namespace maker_addresses {

// The root of the maker's web services, "https://www.velomar.example".
QUrl serviceRoot();
// The application version feed (XML).
QUrl updateFeed();
// The release notes page shown by the update dialog.
QUrl releasePage();
// The product page offered when a new version needs a new package.
QUrl productPage();
// The maker's home page.
QUrl homePage();
// The online logic-analyser guide opened by the main menu's "Online help".
QUrl onlineGuide();
// The problem report service; the upload adds its query.
QUrl reportUpload();

} // namespace maker_addresses
