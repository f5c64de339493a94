// The umbrella header of libKorvane: includes the whole public API.
#ifndef KORVANE_KORVANE_H
#define KORVANE_KORVANE_H

#include <korvane/config.h>
#include <korvane/geometry/vec.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/frames/constraint.h>
#include <korvane/frames/frame.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/mousegrabber.h>
#include <korvane/interaction/manipulatedframe.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/camera/camera.h>
#include <korvane/vectorial/vectorialoptions.h>
#include <korvane/viewer/viewer.h>

#endif
