// Test discovery runs this program without the suite's LSAN_OPTIONS, and the
// offscreen platform keeps its screen objects to the end of the process; the
// same Qt allocations are suppressed here as in tests/lsan.supp.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libQt5Gui\n"
           "leak:libQt5Widgets\n"
           "leak:libQt5Core\n"
           "leak:libqoffscreen\n"
           "leak:libdbus\n"
           "leak:libglib\n";
}
