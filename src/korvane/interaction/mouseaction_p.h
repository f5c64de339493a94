// Internal helpers of the mouse interaction code: the numeric values of the
// viewer's MouseAction enumeration (Korvane::MouseAction, whose order is part
// of the binding tables and the state file), so that the frames can be built
// without the widget, the conversion of Qt 5 wheel events, and the screen to
// scene scaling of a mouse displacement shared by both frame kinds.
#ifndef KORVANE_INTERACTION_MOUSEACTION_P_H
#define KORVANE_INTERACTION_MOUSEACTION_P_H

#include <QWheelEvent>

#include <cstdlib>

namespace korvane {
namespace MouseActions {

// Same names and values as Korvane::MouseAction.
enum : int {
    NO_MOUSE_ACTION = 0,
    ROTATE = 1,
    ZOOM = 2,
    TRANSLATE = 3,
    MOVE_FORWARD = 4,
    LOOK_AROUND = 5,
    MOVE_BACKWARD = 6,
    SCREEN_ROTATE = 7,
    ROLL = 8,
    SCREEN_TRANSLATE = 9,
    ZOOM_ON_REGION = 10
};

// The wheel step of an event in eighths of a degree (120 per notch on common
// mice, positive when the wheel turns away from the user): the dominant
// component of the angle delta, as single-axis wheel events reported it.
inline int wheelDelta(const QWheelEvent* const event)
{
    const QPoint d = event->angleDelta();
    return std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
}

} // namespace MouseActions

class Camera;
class Vec;

// A screen displacement in pixels, turned into scene units at the depth
// (camera coordinates) of the point that must follow the pointer.
Vec screenToScene(Vec trans, float depth, const Camera* const camera);

} // namespace korvane

#endif
