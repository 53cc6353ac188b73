// Holds the compiled-in skin archive (resource ":/zipres/IDR_ZIPRES"); the
// resource itself is added by the build.
