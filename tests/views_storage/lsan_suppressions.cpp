// QtScript keeps a few allocations for the whole process; the leak check
// must not count them. Built into this program so that it holds however the
// test runner passes its environment.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Script\n";
}
