// The sanitizer build links this into every test program, so that the tests
// run the same from ctest, from scripts/test.sh or by hand, and so do the
// children they start. Variables of the environment still override these.
extern "C" {

const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1";
}

const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

// Leaks inside system libraries that Qt loads and keeps for the process's
// life; only code outside this project belongs here.
const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           // Qt 5.15's offscreen platform plugin never frees its screen and cursor.
           "leak:libqoffscreen.so\n";
}
}
