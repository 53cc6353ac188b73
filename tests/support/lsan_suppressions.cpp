// Linked into every test program: the leak checker of the address build must
// not report the process-long caches of the desktop libraries (fontconfig's),
// which are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
