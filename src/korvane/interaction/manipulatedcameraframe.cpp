// ManipulatedCameraFrame: construction and copying, the fly timer, spinning
// around the revolve-around point and the XML element. The mouse handlers are
// in manipulatedcameraframe_mouse.cpp.
#include "manipulatedcameraframe.h"

#include "mouseaction_p.h"

#include <korvane/geometry/domutils_p.h>

namespace korvane {

using namespace MouseActions;

ManipulatedCameraFrame::ManipulatedCameraFrame()
    : ManipulatedFrame(), flySpeed_(0.0f), flyUpVector_(0.0f, 1.0f, 0.0f),
      revolveAroundPoint_(0.0f, 0.0f, 0.0f)
{
    // The viewer moves its camera frame itself; it is not polled as a grabber.
    removeFromMouseGrabberPool();
    connect(&flyTimer_, &QTimer::timeout, this, &ManipulatedCameraFrame::flyUpdate);
}

ManipulatedCameraFrame::ManipulatedCameraFrame(const ManipulatedCameraFrame& other)
    : ManipulatedFrame(other), flySpeed_(0.0f), flyUpVector_(0.0f, 1.0f, 0.0f),
      revolveAroundPoint_(0.0f, 0.0f, 0.0f)
{
    // The base copy constructor builds a fresh MouseGrabber instead of copying the one in other,
    // so the copy has to leave the pool itself.
    removeFromMouseGrabberPool();
    // Connections belong to one object and are not copied; without this one the copy's fly timer
    // would tick with no effect.
    connect(&flyTimer_, &QTimer::timeout, this, &ManipulatedCameraFrame::flyUpdate);
    *this = other;
}

ManipulatedCameraFrame& ManipulatedCameraFrame::operator=(const ManipulatedCameraFrame& other)
{
    ManipulatedFrame::operator=(other);
    setFlySpeed(other.flySpeed());
    setFlyUpVector(other.flyUpVector());
    return *this;
}

ManipulatedCameraFrame::~ManipulatedCameraFrame() = default;

void ManipulatedCameraFrame::updateFlyUpVector()
{
    // This is a snapshot of the current orientation, so the roll and screen rotation handlers call
    // it again after each turn; otherwise the next yaw would use the old up direction.
    flyUpVector_ = inverseTransformOf(Vec(0.0f, 1.0f, 0.0f));
}

// Shared by the spinning timer and the rotation drags, which store their quaternion with
// setSpinningQuaternion() before calling it.
void ManipulatedCameraFrame::spin() { rotateAroundPoint(spinningQuaternion(), revolveAroundPoint()); }

void ManipulatedCameraFrame::flyUpdate()
{
    // The action is read afresh at each tick: wheelEvent() resets it to none, so its delayed call
    // moves nothing and just emits the signal.
    switch (action_) {
    case MOVE_FORWARD:
        // The camera looks along its own -Z, so a forward step is negative in frame coordinates.
        translate(localInverseTransformOf(Vec(0.0f, 0.0f, -flySpeed())));
        break;
    case MOVE_BACKWARD:
        translate(localInverseTransformOf(Vec(0.0f, 0.0f, flySpeed())));
        break;
    default:
        break;
    }

    // Also sent once, 400 ms after the last wheel step, while no action runs:
    // listeners then know that the camera has stopped moving.
    Q_EMIT manipulated();
}

void ManipulatedCameraFrame::startAction(int action, bool withConstraint)
{
    // Must come first: it sets action_, which the switch below reads, and gives back a constraint
    // still held by an earlier action.
    ManipulatedFrame::startAction(action, withConstraint);

    switch (action_) {
    case MOVE_FORWARD:
    case MOVE_BACKWARD:
        // wheelEvent() may have left the timer in single-shot mode, which would end the flight
        // after one step.
        flyTimer_.setSingleShot(false);
        flyTimer_.start(10);
        break;
    default:
        break;
    }
}

QDomElement ManipulatedCameraFrame::domElement(const QString& name, QDomDocument& document) const
{
    QDomElement e = ManipulatedFrame::domElement(name, document);
    QDomElement mcp = document.createElement(QStringLiteral("ManipulatedCameraParameters"));
    DomUtils::setFloatAttribute(mcp, QStringLiteral("flySpeed"), flySpeed());
    mcp.appendChild(flyUpVector().domElement(QStringLiteral("flyUpVector"), document));
    e.appendChild(mcp);
    return e;
}

void ManipulatedCameraFrame::initFromDOMElement(const QDomElement& element)
{
    ManipulatedFrame::initFromDOMElement(element);

    QDomElement child = element.firstChildElement();
    while (!child.isNull()) {
        if (child.tagName() == QLatin1String("ManipulatedCameraParameters")) {
            // The current speed is the fallback here, whereas the base class falls back to fixed
            // defaults for its sensitivities.
            setFlySpeed(DomUtils::floatAttribute(child, QStringLiteral("flySpeed"), flySpeed()));

            QDomElement schild = child.firstChildElement();
            while (!schild.isNull()) {
                if (schild.tagName() == QLatin1String("flyUpVector"))
                    setFlyUpVector(Vec(schild));
                schild = schild.nextSiblingElement();
            }
        }
        child = child.nextSiblingElement();
    }
}

} // namespace korvane
