// The umbrella header of libKorvane: includes the whole public API.
#ifndef KORVANE_KORVANE_H
#define KORVANE_KORVANE_H

#include <korvane/config.h>
// KORVANE-UMBRELLA-BEGIN (one include per public header, by subsystem)
// KORVANE-UMBRELLA-END

#endif
