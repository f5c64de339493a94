// The shared library's own translation unit: everything else comes from the
// static parts linked whole into it.
#include <korvane/config.h>

extern "C" KORVANE_EXPORT const char* korvaneVersion() { return KORVANE_VERSION_STRING; }
