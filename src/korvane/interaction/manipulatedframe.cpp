// ManipulatedFrame: construction and copying, the action state, the mouse
// speed measurement, spinning and the XML element. The mouse handlers are in
// manipulatedframe_mouse.cpp.
#include "manipulatedframe.h"

#include "mouseaction_p.h"

#include <korvane/geometry/domutils_p.h>

#include <QMouseEvent>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace korvane {

using namespace MouseActions;

ManipulatedFrame::ManipulatedFrame()
    : Frame(), MouseGrabber(), action_(NO_MOUSE_ACTION), previousConstraint_(nullptr),
      rotSensitivity_(1.0f), transSensitivity_(1.0f), spinningSensitivity_(0.3f),
      wheelSensitivity_(1.0f), mouseSpeed_(0.0f), delay_(0), isSpinning_(false),
      dirIsFixed_(false), horiz_(false), keepsGrabbingMouse_(false)
{
    // The first speed measurement then counts from the frame's creation, a
    // long and therefore slow move, rather than from nothing.
    lastMoveTime_.start();
    connect(&spinningTimer_, &QTimer::timeout, this, &ManipulatedFrame::spinUpdate);
}

ManipulatedFrame::ManipulatedFrame(const ManipulatedFrame& other)
    : Frame(other), MouseGrabber(), action_(NO_MOUSE_ACTION), previousConstraint_(nullptr),
      rotSensitivity_(1.0f), transSensitivity_(1.0f), spinningSensitivity_(0.3f),
      wheelSensitivity_(1.0f), mouseSpeed_(0.0f), delay_(0), isSpinning_(false),
      dirIsFixed_(false), horiz_(false), keepsGrabbingMouse_(false)
{
    lastMoveTime_.start();
    connect(&spinningTimer_, &QTimer::timeout, this, &ManipulatedFrame::spinUpdate);
    *this = other;
}

ManipulatedFrame& ManipulatedFrame::operator=(const ManipulatedFrame& other)
{
    Frame::operator=(other);

    setRotationSensitivity(other.rotationSensitivity());
    setTranslationSensitivity(other.translationSensitivity());
    setSpinningSensitivity(other.spinningSensitivity());
    setWheelSensitivity(other.wheelSensitivity());

    mouseSpeed_ = 0.0f;
    dirIsFixed_ = false;
    keepsGrabbingMouse_ = false;
    return *this;
}

// The spinning timer is a member, destroyed before the bases: the Frame and
// the MouseGrabber (which leaves the pool).
ManipulatedFrame::~ManipulatedFrame() = default;

void ManipulatedFrame::startSpinning(int updateInterval)
{
    isSpinning_ = true;
    spinningTimer_.setSingleShot(false);
    spinningTimer_.start(updateInterval);
}

void ManipulatedFrame::stopSpinning()
{
    spinningTimer_.stop();
    isSpinning_ = false;
}

void ManipulatedFrame::spin() { rotate(spinningQuaternion()); }

void ManipulatedFrame::spinUpdate()
{
    spin();
    Q_EMIT spun();
}

void ManipulatedFrame::startAction(int action, bool withConstraint)
{
    // A new action started while another one still holds the constraint (a
    // chord of buttons) first gives it back, so that it is never lost.
    restoreConstraint();

    action_ = action;

    if (withConstraint) {
        previousConstraint_ = nullptr;
    } else {
        previousConstraint_ = constraint();
        setConstraint(nullptr);
    }

    switch (action_) {
    case ROTATE:
    case SCREEN_ROTATE:
        mouseSpeed_ = 0.0f;
        stopSpinning();
        break;
    case SCREEN_TRANSLATE:
        dirIsFixed_ = false;
        break;
    default:
        break;
    }
}

void ManipulatedFrame::restoreConstraint()
{
    // The pointer is cleared once given back: a later release or wheel step
    // that has no action of its own must not bring back a constraint that the
    // application has replaced or deleted in the meantime.
    if (previousConstraint_) {
        setConstraint(previousConstraint_);
        previousConstraint_ = nullptr;
    }
}

void ManipulatedFrame::computeMouseSpeed(const QMouseEvent* const event)
{
    const QPoint delta = event->pos() - prevPos_;
    const float dist = std::sqrt(static_cast<float>(delta.x() * delta.x() + delta.y() * delta.y()));
    delay_ = static_cast<int>(qMin<qint64>(lastMoveTime_.restart(), INT_MAX));
    mouseSpeed_ = delay_ == 0 ? dist : dist / static_cast<float>(delay_);
}

int ManipulatedFrame::mouseOriginalDirection(const QMouseEvent* const event)
{
    if (!dirIsFixed_) {
        const QPoint delta = event->pos() - pressPos_;
        dirIsFixed_ = std::abs(delta.x()) != std::abs(delta.y());
        horiz_ = std::abs(delta.x()) > std::abs(delta.y());
    }

    if (dirIsFixed_)
        return horiz_ ? 1 : -1;
    return 0;
}

QDomElement ManipulatedFrame::domElement(const QString& name, QDomDocument& document) const
{
    QDomElement e = Frame::domElement(name, document);
    QDomElement mp = document.createElement(QStringLiteral("ManipulatedParameters"));
    DomUtils::setFloatAttribute(mp, QStringLiteral("rotSens"), rotationSensitivity());
    DomUtils::setFloatAttribute(mp, QStringLiteral("transSens"), translationSensitivity());
    DomUtils::setFloatAttribute(mp, QStringLiteral("spinSens"), spinningSensitivity());
    DomUtils::setFloatAttribute(mp, QStringLiteral("wheelSens"), wheelSensitivity());
    e.appendChild(mp);
    return e;
}

void ManipulatedFrame::initFromDOMElement(const QDomElement& element)
{
    Frame::initFromDOMElement(element);

    stopSpinning();

    QDomElement child = element.firstChildElement();
    while (!child.isNull()) {
        if (child.tagName() == QLatin1String("ManipulatedParameters")) {
            setRotationSensitivity(DomUtils::floatAttribute(child, QStringLiteral("rotSens"), 1.0f));
            setTranslationSensitivity(
                DomUtils::floatAttribute(child, QStringLiteral("transSens"), 1.0f));
            setSpinningSensitivity(DomUtils::floatAttribute(child, QStringLiteral("spinSens"), 0.3f));
            setWheelSensitivity(DomUtils::floatAttribute(child, QStringLiteral("wheelSens"), 1.0f));
        }
        child = child.nextSiblingElement();
    }
}

} // namespace korvane
