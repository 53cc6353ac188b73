// Linked into every test program. The sanitizer builds must not report what
// is not ours: fontconfig's process-long cache (leak checker), and Qt's own
// worker threads (image and font work in its thread pool), whose locking the
// thread checker cannot see because Debian's Qt is not built for it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Widgets.so\n"
           "race:libQt6Svg.so\n";
}
