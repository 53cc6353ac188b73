// Linked into every test program. The sanitizer builds must not report what
// is not ours. Leak checker: fontconfig's process-long cache.
//
// Thread checker: Debian's Qt is not built for it, so it sees Qt only through
// the calls it intercepts (allocation, memcpy, ...) and never Qt's own locks.
// Qt's pool threads (image conversion and scaling, font work) then look as if
// they raced with the thread that gave them the work. Their frames carry no
// symbols in Debian's Qt, so no suppression could name them; instead the
// checker ignores the accesses of intercepted calls made from libraries that
// are not built for it. No report is dropped by name: a race between two
// accesses in our code, with Qt frames on its stacks or not, is reported. The
// hand-overs through Qt's event queue are annotated where we post
// (base/handoff.h), so they are not races.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
