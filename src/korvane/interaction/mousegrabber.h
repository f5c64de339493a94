// MouseGrabber: an object of the scene that can take the mouse away from the
// camera, and the process-wide pool of such objects that viewers poll.
#ifndef KORVANE_INTERACTION_MOUSEGRABBER_H
#define KORVANE_INTERACTION_MOUSEGRABBER_H

#include <korvane/config.h>

#include <QList>

class QMouseEvent;
class QWheelEvent;
class Korvane;

namespace korvane {

class Camera;

/// An object of the scene that takes the mouse away from the camera while the
/// pointer is over it.
///
/// Derive from it, implement checkIfGrabsMouse() and the event handlers you
/// need. While the mouse moves with no button held (the viewer needs
/// Korvane::setMouseTracking(true)), the viewer asks every registered grabber
/// whether it grabs the mouse; the first that answers yes becomes the viewer's
/// Korvane::mouseGrabber() and receives the mouse events until it answers no.
/// \code
/// class Spot : public korvane::MouseGrabber {
/// public:
///     void checkIfGrabsMouse(int x, int y, const korvane::Camera* const camera) override
///     {
///         const korvane::Vec p = camera->projectedCoordinatesOf(position);
///         setGrabsMouse(std::fabs(x - p.x) < 10 && std::fabs(y - p.y) < 10);
///     }
///     korvane::Vec position;
/// };
/// \endcode
/// A grabber registers itself in the process-wide pool, which every viewer
/// walks while the mouse moves, when it is built and leaves it when it is
/// destroyed; the pool never owns it. ManipulatedFrame is a grabber.
class KORVANE_EXPORT MouseGrabber
{
    // The viewer hands its mouse events to the protected handlers below.
    friend class ::Korvane;

public:
    /// Registers the new grabber in the pool; it does not grab the mouse yet.
    MouseGrabber();
    /// Leaves the pool.
    virtual ~MouseGrabber();

    /// Decides whether the pointer at (x, y) (widget pixels, origin at the top
    /// left, y downwards) is over the object, and reports the answer with
    /// setGrabsMouse(). The viewer reads grabsMouse() right after the call.
    virtual void checkIfGrabsMouse(int x, int y, const Camera* const camera) = 0;

    /// The answer of the last checkIfGrabsMouse() call.
    bool grabsMouse() const;

    /// The pool, in order of registration.
    static const QList<MouseGrabber*>& MouseGrabberPool();

    /// Whether the viewers ask this grabber.
    bool isInMouseGrabberPool() const;
    /// Appends the grabber at the end of the pool unless it is already there.
    void addInMouseGrabberPool();
    /// Removes the grabber from the pool; no effect when it is not there.
    void removeFromMouseGrabberPool();
    /// Empties the whole pool (whichever grabber it is called on). With true,
    /// every grabber that was in the pool is deleted.
    void clearMouseGrabberPool(bool deleteMouseGrabbers = false);

protected:
    /// The answer of checkIfGrabsMouse().
    void setGrabsMouse(bool grabs);

    /// Event handlers, called by the viewer while this grabber is current.
    /// They do nothing by default.
    virtual void mousePressEvent(QMouseEvent* const event, Camera* const camera);
    virtual void mouseDoubleClickEvent(QMouseEvent* const event, Camera* const camera);
    virtual void mouseReleaseEvent(QMouseEvent* const event, Camera* const camera);
    virtual void mouseMoveEvent(QMouseEvent* const event, Camera* const camera);
    virtual void wheelEvent(QWheelEvent* const event, Camera* const camera);

protected:
    /// A copy is a new grabber: registered, not grabbing. Assignment leaves the
    /// target's pool membership and flag as they are.
    MouseGrabber(const MouseGrabber& other);
    MouseGrabber& operator=(const MouseGrabber& other);

private:
    bool grabsMouse_;
};

// ---------------------------------------------------------------------------
// Inline implementation

inline bool MouseGrabber::grabsMouse() const { return grabsMouse_; }

inline void MouseGrabber::setGrabsMouse(bool grabs) { grabsMouse_ = grabs; }

inline MouseGrabber::MouseGrabber(const MouseGrabber&) : MouseGrabber() {}

inline MouseGrabber& MouseGrabber::operator=(const MouseGrabber&) { return *this; }

inline void MouseGrabber::mousePressEvent(QMouseEvent* const, Camera* const) {}

inline void MouseGrabber::mouseDoubleClickEvent(QMouseEvent* const, Camera* const) {}

inline void MouseGrabber::mouseReleaseEvent(QMouseEvent* const, Camera* const) {}

inline void MouseGrabber::mouseMoveEvent(QMouseEvent* const, Camera* const) {}

inline void MouseGrabber::wheelEvent(QWheelEvent* const, Camera* const) {}

} // namespace korvane

#endif
