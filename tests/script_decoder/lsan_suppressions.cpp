// The interpreter library keeps a few allocations for the whole process.
// Built into the test program so that the suppression holds however the
// program is started.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Script\n";
}
