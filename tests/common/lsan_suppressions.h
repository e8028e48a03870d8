#pragma once

// Allocations that Qt's and the system's libraries keep for the whole process
// (the interpreter, the offscreen platform's screens, fonts, D-Bus). Built
// into every test program so they hold however it is started, test listing
// at build time included.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Script\n"
           "leak:libQt5Core\n"
           "leak:libQt5Gui\n"
           "leak:libQt5Widgets\n"
           "leak:libqoffscreen\n"
           "leak:libfontconfig\n"
           "leak:libdbus\n"
           "leak:libglib\n";
}
