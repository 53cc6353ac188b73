// Linked into every test program. The sanitizer builds must not report what
// is not ours: fontconfig's process-long cache (leak checker), and the work
// Qt runs on its own pool threads (image and font work), whose locking the
// thread checker cannot see because Debian's Qt is not built for it. Only
// frames of those threads are named: a race between one of our threads and
// the window thread, Qt frames on its stacks or not, is reported. The
// hand-overs through Qt's event queue are annotated where we post
// (base/handoff.h), so they are not races.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
    return "race:QThreadPoolThread::run\n";
}
