// Qt keeps its offscreen screen objects past the application object once the
// network module is loaded. The suppressions the test runner passes cover
// that; the same ones are built in here for runs without them (the test
// listing at build time).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Gui\nleak:libQt5Core\nleak:libqoffscreen\n";
}
