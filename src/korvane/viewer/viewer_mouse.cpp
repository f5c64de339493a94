// Mouse bindings and event dispatch of the Korvane viewer: the mouse, wheel
// and click binding tables with their defaults, setters, queries and
// warnings, the mouse grabber protocol, the click actions and the five Qt
// mouse and wheel handlers.
//
// Bindings are stored in the button-state form (buttons 0x1/0x2/0x4,
// modifiers 0x100/0x200/0x400/0x800), whose ordering the tables rely on; Qt
// events and Qt values given to the setters are converted at the boundary.
#include <korvane/base/logging_p.h>
#include <korvane/viewer/viewer.h>

#include <korvane/camera/camera.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>
#include <korvane/interaction/mousegrabber.h>
#include <korvane/interaction/mousegrabberwatch_p.h>

#include <QDebug>
#include <QMouseEvent>
#include <QWheelEvent>

#include <tuple>

using namespace korvane;

namespace {

// Stored button bits.
constexpr int LeftBit = 0x1;
constexpr int RightBit = 0x2;
constexpr int MiddleBit = 0x4;
// Covers the three button bits and overlaps no modifier bit, so a state can be joined with | and
// split again with the two masks.
constexpr int ButtonMask = 0x7;

// Stored modifier bits.
constexpr int ShiftBit = 0x100;
constexpr int ControlBit = 0x200;
constexpr int AltBit = 0x400;
constexpr int MetaBit = 0x800;
constexpr int ModifierMask = 0xF00;

// One keyboard modifier in the three encodings that a state passed to the viewer may use.
struct ModifierForm {
    int stored;
    int accelerator;
    int qt;
};

// The bits of the three forms do not overlap, so the conversions can test each form on its own,
// whatever mix a state contains.
constexpr ModifierForm modifierForms[] = {
    { ShiftBit, 0x200000, int(Qt::ShiftModifier) },
    { ControlBit, 0x400000, int(Qt::ControlModifier) },
    { AltBit, 0x800000, int(Qt::AltModifier) },
    { MetaBit, 0x100000, int(Qt::MetaModifier) },
};

// Queries shared by the mouse and the wheel tables, which map a stored state
// to a binding (handler, action, withConstraint).
template <typename Table>
Korvane::MouseAction actionOf(const Table& table, int state)
{
    const auto it = table.constFind(state);
    return it == table.cend() ? Korvane::NO_MOUSE_ACTION : it.value().action;
}

// Returns int rather than MouseHandler so that -1 can stand for an unbound state.
template <typename Table>
int handlerOf(const Table& table, int state)
{
    const auto it = table.constFind(state);
    return it == table.cend() ? -1 : int(it.value().handler);
}

// The lowest state bound to that action; `none` when there is none.
template <typename Table>
int stateOf(const Table& table, Korvane::MouseHandler handler, Korvane::MouseAction action,
            bool withConstraint, int none)
{
    // QMap iterates in ascending key order, so the first match is the lowest state.
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (it.value().handler == handler && it.value().action == action
            && it.value().withConstraint == withConstraint)
            return it.key();
    return none;
}

} // namespace

// ---------------------------------------------------------------------------
// Encodings

int Korvane::toButtonStateForm(int state)
{
    // The tests read `state` while the changes go to a copy. Button bits and bits already in
    // stored form pass through, so converting twice is harmless: setMouseBinding() converts, and
    // clickKeyOf() converts again. Qt::ControlModifier (0x04000000) with the left button gives
    // 0x201. Bits that are not in the table are kept, so callers that need only modifiers or
    // buttons must mask the result.
    int result = state;
    for (const ModifierForm& form : modifierForms) {
        if (state & form.accelerator) {
            result &= ~form.accelerator;
            result |= form.stored;
        }
        if (state & form.qt) {
            result &= ~form.qt;
            result |= form.stored;
        }
    }
    return result;
}

// Converts stored modifiers only: 0x201 becomes 0x400001. Button bits and modifiers in either of
// the other two forms are returned unchanged.
int Korvane::toAcceleratorForm(int state)
{
    int result = state;
    for (const ModifierForm& form : modifierForms) {
        if (state & form.stored) {
            result &= ~form.stored;
            result |= form.accelerator;
        }
    }
    return result;
}

int Korvane::modifiersState(Qt::KeyboardModifiers modifiers)
{
    // Without the mask, Qt flags outside the table, such as Qt::KeypadModifier, would stay in the
    // state and make the exact lookups in the binding tables fail.
    return toButtonStateForm(int(modifiers)) & ModifierMask;
}

// Buttons other than left, right and middle are dropped, so the result stays within ButtonMask and
// is 0 for an event that concerns only an extra button.
int Korvane::buttonsState(Qt::MouseButtons buttons)
{
    int result = 0;
    if (buttons & Qt::LeftButton)
        result |= LeftBit;
    if (buttons & Qt::RightButton)
        result |= RightBit;
    if (buttons & Qt::MiddleButton)
        result |= MiddleBit;
    return result;
}

// Qt's button values are also the stored button bits.
Korvane::ClickBindingKey Korvane::clickKeyOf(int state, bool doubleClick, int buttonsBefore)
{
    // Accepts any of the three modifier forms, since the split below works only on stored bits.
    state = toButtonStateForm(state);
    return ClickBindingKey{ state & ModifierMask, state & ButtonMask, doubleClick,
                            buttonsState(Qt::MouseButtons(buttonsBefore)) };
}

// For a press or a double click, the buttons held before the event are the
// buttons held after it without the one that changed.
Korvane::ClickBindingKey Korvane::clickKeyOf(const QMouseEvent* event, bool doubleClick)
{
    const int pressed = buttonsState(event->button());
    // Adding the changed button makes the result independent of whether buttons() already includes
    // it. With left held (0x1) and right pressed (0x2), `after` is 0x3, so the key gets button 0x2
    // and buttonsBefore 0x1.
    const int after = buttonsState(event->buttons()) | pressed;
    return clickKeyOf(modifiersState(event->modifiers()) | pressed, doubleClick, after & ~pressed);
}

// All four fields take part, because QMap treats two keys as the same when neither is less than
// the other. buttonsBefore comes first and doubleClick last, so iteration meets bindings with no
// button held before the others, and a single click before the double click that is otherwise
// equal. getClickButtonState() returns its first match in this order.
bool Korvane::ClickBindingKey::operator<(const ClickBindingKey& other) const
{
    return std::tie(buttonsBefore, modifiers, button, doubleClick)
           < std::tie(other.buttonsBefore, other.modifiers, other.button, other.doubleClick);
}

QString Korvane::mouseActionString(MouseAction action)
{
    switch (action) {
    case NO_MOUSE_ACTION: return QString();
    case ROTATE: return QStringLiteral("Rotates");
    case ZOOM: return QStringLiteral("Zooms");
    case TRANSLATE: return QStringLiteral("Translates");
    case MOVE_FORWARD: return QStringLiteral("Moves forward");
    case LOOK_AROUND: return QStringLiteral("Looks around");
    case MOVE_BACKWARD: return QStringLiteral("Moves backward");
    case SCREEN_ROTATE: return QStringLiteral("Screen rotates");
    case ROLL: return QStringLiteral("Rolls");
    case SCREEN_TRANSLATE: return QStringLiteral("Screen translates");
    case ZOOM_ON_REGION: return QStringLiteral("Zooms on region for");
    }
    // Reached only by a value that is none of the cases above. The switch has no default, which
    // lets compilers warn when an enumerator is added without its text.
    return QString();
}

// NO_CLICK_ACTION and values outside the cases give a null string, so callers can test isNull() or
// isEmpty() to see that there is nothing to describe.
QString Korvane::clickActionString(ClickAction action)
{
    switch (action) {
    case NO_CLICK_ACTION: return QString();
    case ZOOM_ON_PIXEL: return QStringLiteral("Zooms on pixel");
    case ZOOM_TO_FIT: return QStringLiteral("Zooms to fit scene");
    case SELECT: return QStringLiteral("Selects");
    case SET_REVOLVE_POINT: return QStringLiteral("Sets revolve around point");
    case RESET_REVOLVE_POINT: return QStringLiteral("Resets revolve around point");
    case CENTER_FRAME: return QStringLiteral("Centers frame");
    case CENTER_SCENE: return QStringLiteral("Centers scene");
    case SHOW_ENTIRE_SCENE: return QStringLiteral("Shows entire scene");
    case ALIGN_FRAME: return QStringLiteral("Aligns frame");
    case ALIGN_CAMERA: return QStringLiteral("Aligns camera");
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Binding setters

void Korvane::setMouseBinding(int state, MouseHandler handler, MouseAction action,
                              bool withConstraint)
{
    // Refused bindings return before any table is touched, so whatever was bound to the state
    // stays in force.
    if (handler == FRAME
        && (action == MOVE_FORWARD || action == MOVE_BACKWARD || action == ROLL
            || action == LOOK_AROUND || action == ZOOM_ON_REGION)) {
        warn(logViewer(), QStringLiteral("Cannot bind ") + mouseActionString(action) + QStringLiteral(" to FRAME"));
        return;
    }
    // This can run before the conversion because the button bits are the same in every form. It
    // also keeps 0 free to mean "none" in mouseButtonState().
    if ((state & ButtonMask) == 0) {
        warn(logViewer(), QStringLiteral("No mouse button specified in setMouseBinding"));
        return;
    }

    state = toButtonStateForm(state);
    MouseActionBinding binding;
    binding.handler = handler;
    binding.action = action;
    binding.withConstraint = withConstraint;
    // Replaces any motion already bound to this state. NO_MOUSE_ACTION is stored like the others:
    // mouseAction() then answers as for an unbound state, but mouseHandler() returns the handler
    // and not -1.
    mouseBinding_.insert(state, binding);
    // mousePressEvent() looks in the click table first, so a single click left on the same state
    // would hide the new motion.
    clickBinding_.remove(clickKeyOf(state, false, Qt::NoButton));
}

void Korvane::setMouseBinding(int state, ClickAction action, bool doubleClick, int buttonsBefore)
{
    buttonsBefore = buttonsState(Qt::MouseButtons(buttonsBefore));
    // A press made while other buttons are held is looked up as a motion on all the buttons
    // together, so buttons before are kept for double clicks. Example: left held, then middle
    // pressed, is the motion state 0x5.
    if (buttonsBefore != Qt::NoButton && !doubleClick) {
        warn(logViewer(), QStringLiteral("Button before is only meaningful when doubleClick is true in setMouseBinding()."));
        return;
    }
    if ((state & ButtonMask) == 0) {
        warn(logViewer(), QStringLiteral("No mouse button specified in setMouseBinding"));
        return;
    }

    state = toButtonStateForm(state);
    clickBinding_.insert(clickKeyOf(state, doubleClick, buttonsBefore), action);

    // Only a plain single click competes with a motion for the same press. A double click can
    // share its state with one: by default the left button both rotates the camera and, on a
    // double click, aligns it.
    if (!doubleClick && buttonsBefore == Qt::NoButton)
        mouseBinding_.remove(state);
}

void Korvane::setWheelBinding(QtKeyboardModifiers modifiers, MouseHandler handler,
                              MouseAction action, bool withConstraint)
{
    // NO_MOUSE_ACTION passes both checks and is stored as a binding that names a handler but no
    // motion.
    if (action != ZOOM && action != MOVE_FORWARD && action != MOVE_BACKWARD
        && action != NO_MOUSE_ACTION) {
        warn(logViewer(), QStringLiteral("Cannot bind ") + mouseActionString(action) + QStringLiteral(" to wheel"));
        return;
    }
    // Of the three wheel motions, the camera accepts all and the frame only ZOOM.
    if (handler == FRAME && action != ZOOM && action != NO_MOUSE_ACTION) {
        warn(logViewer(), QStringLiteral("Cannot bind ") + mouseActionString(action)
                               + QStringLiteral(" to FRAME wheel"));
        return;
    }

    MouseActionBinding binding;
    binding.handler = handler;
    binding.action = action;
    binding.withConstraint = withConstraint;
    wheelBinding_.insert(toButtonStateForm(modifiers), binding);
}

void Korvane::setMouseBindingDescription(int state, QString description, bool doubleClick,
                                         int buttonsBefore)
{
    // Descriptions are stored by key and not by binding: no binding needs to exist for the key,
    // and a motion uses the key of a single click with no button before.
    const ClickBindingKey key = clickKeyOf(state, doubleClick, buttonsBefore);
    if (description.isEmpty())
        mouseDescription_.remove(key);
    else
        mouseDescription_.insert(key, description);
}

// Rebuilds the three tables so that the motions of `handler` answer to the new modifiers and keep
// their buttons. The old tables are only read until the new ones are complete.
void Korvane::setHandlerKeyboardModifiers(MouseHandler handler, QtKeyboardModifiers modifiers)
{
    const int newModifiers = toButtonStateForm(modifiers) & ModifierMask;

    QMap<int, MouseActionBinding> newMouseBinding;
    QMap<int, MouseActionBinding> newWheelBinding;
    QMap<ClickBindingKey, ClickAction> newClickBinding;

    // The zoom on region keeps its own modifiers: it is not a motion of the
    // handler's frame.
    for (auto it = mouseBinding_.cbegin(); it != mouseBinding_.cend(); ++it)
        if (it.value().handler != handler || it.value().action == ZOOM_ON_REGION)
            newMouseBinding.insert(it.key(), it.value());
    // Runs after the other bindings are copied, so a moved binding wins a clash. Giving FRAME no
    // modifiers turns its default 0x201 into 0x1, which replaces the camera's binding there. If
    // two bindings of the handler differ only in modifiers, they meet on one state and the one
    // with the higher old state remains.
    for (auto it = mouseBinding_.cbegin(); it != mouseBinding_.cend(); ++it)
        if (it.value().handler == handler && it.value().action != ZOOM_ON_REGION)
            newMouseBinding.insert(newModifiers | (it.key() & ButtonMask), it.value());

    for (auto it = wheelBinding_.cbegin(); it != wheelBinding_.cend(); ++it)
        if (it.value().handler != handler)
            newWheelBinding.insert(it.key(), it.value());
    // Every wheel binding of the handler lands on the same key, so at most one survives: the one
    // with the highest old state.
    for (auto it = wheelBinding_.cbegin(); it != wheelBinding_.cend(); ++it)
        if (it.value().handler == handler)
            newWheelBinding.insert(newModifiers, it.value());

    for (auto it = clickBinding_.cbegin(); it != clickBinding_.cend(); ++it) {
        const ClickAction action = it.value();
        // Only the clicks that centre or align the handler's own frame follow its modifiers.
        // Others, such as SELECT or SHOW_ENTIRE_SCENE, keep theirs for both handlers.
        const bool moves = handler == CAMERA ? (action == CENTER_SCENE || action == ALIGN_CAMERA)
                                             : (action == CENTER_FRAME || action == ALIGN_FRAME);
        // Works on a copy because map keys are constant; button, doubleClick and buttonsBefore are
        // carried over as they were.
        ClickBindingKey key = it.key();
        if (moves)
            key.modifiers = newModifiers;
        newClickBinding.insert(key, action);
    }

    mouseBinding_ = newMouseBinding;
    wheelBinding_ = newWheelBinding;
    clickBinding_ = newClickBinding;
}

#ifndef KORVANE_DISABLE_DEPRECATED
// Kept for old callers, who pass a full button state: its button bits are masked away and only the
// modifiers are forwarded.
void Korvane::setHandlerStateKey(MouseHandler handler, int buttonState)
{
    warn(logViewer(), QStringLiteral("setHandlerStateKey has been renamed setHandlerKeyboardModifiers"));
    setHandlerKeyboardModifiers(handler, toButtonStateForm(buttonState) & ModifierMask);
}

// Forwards in the same way as setHandlerStateKey(); only the warning text differs.
void Korvane::setMouseStateKey(MouseHandler handler, int buttonState)
{
    warn(logViewer(), QStringLiteral("setMouseStateKey has been renamed setHandlerKeyboardModifiers."));
    setHandlerKeyboardModifiers(handler, toButtonStateForm(buttonState) & ModifierMask);
}
#endif

void Korvane::setDefaultMouseBindings()
{
    const int frameModifiers = ControlBit;

    // Every binding set so far is dropped, including those on states that the defaults do not use.
    // Descriptions are kept in another map and stay.
    mouseBinding_.clear();
    wheelBinding_.clear();
    clickBinding_.clear();

    // Relies on CAMERA and FRAME being consecutive enumerators in that order, so that the loop
    // visits exactly these two handlers.
    for (int handler = CAMERA; handler <= FRAME; ++handler) {
        const MouseHandler mh = static_cast<MouseHandler>(handler);
        // Keeps the two sets of motions apart: left alone (0x1) rotates the camera, Control with
        // left (0x201) rotates the frame.
        const int modifiers = mh == FRAME ? frameModifiers : 0;

        setMouseBinding(modifiers | LeftBit, mh, ROTATE);
        setMouseBinding(modifiers | MiddleBit, mh, ZOOM);
        setMouseBinding(modifiers | RightBit, mh, TRANSLATE);
        // Two-button motions have both bits in the state, here 0x5 for the camera. They start when
        // the second button goes down, in whichever order the two are pressed.
        setMouseBinding(modifiers | LeftBit | MiddleBit, mh, SCREEN_ROTATE);
        setMouseBinding(modifiers | RightBit | MiddleBit, mh, SCREEN_TRANSLATE);

        setWheelBinding(modifiers, mh, ZOOM);
    }

    setMouseBinding(ShiftBit | MiddleBit, CAMERA, ZOOM_ON_REGION);

    // The type of the second argument selects the overload: a ClickAction goes to the click table,
    // a MouseHandler to the motions.
    setMouseBinding(ShiftBit | LeftBit, SELECT);

    // `true` asks for a double click, so the single-button motions set in the loop remain bound.
    setMouseBinding(LeftBit, ALIGN_CAMERA, true);
    setMouseBinding(MiddleBit, SHOW_ENTIRE_SCENE, true);
    setMouseBinding(RightBit, CENTER_SCENE, true);

    setMouseBinding(frameModifiers | LeftBit, ALIGN_FRAME, true);
    setMouseBinding(frameModifiers | RightBit, CENTER_FRAME, true);

    // The last argument is the button already held: this one is a left double click while the
    // right button is down.
    setMouseBinding(LeftBit, SET_REVOLVE_POINT, true, RightBit);
    setMouseBinding(RightBit, RESET_REVOLVE_POINT, true, LeftBit);
    setMouseBinding(LeftBit, ZOOM_ON_PIXEL, true, MiddleBit);
    setMouseBinding(RightBit, ZOOM_TO_FIT, true, MiddleBit);
}

// ---------------------------------------------------------------------------
// Binding queries

Korvane::MouseAction Korvane::mouseAction(int state) const
{
    // The match is exact: an extra modifier or button in `state` finds another binding or none.
    return actionOf(mouseBinding_, toButtonStateForm(state));
}

int Korvane::mouseHandler(int state) const
{
    return handlerOf(mouseBinding_, toButtonStateForm(state));
}

// A motion always has a button, so 0 means none; the wheel without modifiers
// is state 0, so -1 means none there.
int Korvane::mouseButtonState(MouseHandler handler, MouseAction action, bool withConstraint) const
{
    return stateOf(mouseBinding_, handler, action, withConstraint, 0);
}

Korvane::MouseAction Korvane::wheelAction(QtKeyboardModifiers modifiers) const
{
    return actionOf(wheelBinding_, toButtonStateForm(modifiers));
}

int Korvane::wheelHandler(QtKeyboardModifiers modifiers) const
{
    return handlerOf(wheelBinding_, toButtonStateForm(modifiers));
}

int Korvane::wheelButtonState(MouseHandler handler, MouseAction action, bool withConstraint) const
{
    return stateOf(wheelBinding_, handler, action, withConstraint, -1);
}

Korvane::ClickAction Korvane::clickAction(int state, bool doubleClick, int buttonsBefore) const
{
    // The result is the same for a key that is not bound and for one bound to NO_CLICK_ACTION.
    return clickBinding_.value(clickKeyOf(state, doubleClick, buttonsBefore), NO_CLICK_ACTION);
}

// Gives the first binding in key order when several have this action. For SELECT, the defaults
// give state 0x101, doubleClick false and buttonsBefore 0.
void Korvane::getClickButtonState(ClickAction action, int& state, bool& doubleClick,
                                  int& buttonsBefore) const
{
    for (auto it = clickBinding_.cbegin(); it != clickBinding_.cend(); ++it)
        if (it.value() == action) {
            state = it.key().modifiers | it.key().button;
            doubleClick = it.key().doubleClick;
            buttonsBefore = it.key().buttonsBefore;
            return;
        }
    // Only `state` is written when nothing matches; the other two keep the caller's values, so
    // test `state` first. A real binding cannot give 0, since the setter refuses a click without a
    // button.
    state = Qt::NoButton;
}

// ---------------------------------------------------------------------------
// Mouse grabber

// A grabber deleted while it is a viewer's current grabber (during a drag,
// say) must not receive the next events, and a disabled one must not leave its
// address behind for the next grabber allocated there.
void Korvane::forgetMouseGrabber(MouseGrabber* mouseGrabber)
{
    // Each viewer has its own current grabber and its own disabled set, so the address must be
    // removed from all of them. The pointer is only compared and looked up, never dereferenced, as
    // the object may already be partly destroyed.
    for (Korvane* viewer : KorvanePool_) {
        viewer->disabledMouseGrabbers_.remove(mouseGrabber);
        if (viewer->mouseGrabber_ == mouseGrabber) {
            viewer->mouseGrabber_ = nullptr;
            // The two flags describe mouseGrabber_ and are read along with it by the event
            // handlers, so they are reset with it, before slots run.
            viewer->mouseGrabberIsAManipulatedFrame_ = false;
            viewer->mouseGrabberIsAManipulatedCameraFrame_ = false;
            Q_EMIT viewer->mouseGrabberChanged(nullptr);
        }
    }
}

// Passing nullptr releases the mouse: the casts below then give null and both flags become false.
void Korvane::setMouseGrabber(MouseGrabber* mouseGrabber)
{
    watchMouseGrabberDestruction(&Korvane::forgetMouseGrabber);
    // A disabled grabber is refused silently and the current one stays, so a caller that needs to
    // know must compare mouseGrabber_ afterwards, as mouseMoveEvent() does.
    if (!mouseGrabberIsEnabled(mouseGrabber))
        return;

    mouseGrabber_ = mouseGrabber;

    ManipulatedFrame* const frame = dynamic_cast<ManipulatedFrame*>(mouseGrabber);
    mouseGrabberIsAManipulatedFrame_ = frame != nullptr;
    // The viewer's own camera frame is excluded so that, as a grabber, it still receives events
    // through its virtual handlers. The flag is what the event handlers pass as asPlainFrame.
    mouseGrabberIsAManipulatedCameraFrame_ =
        dynamic_cast<ManipulatedCameraFrame*>(mouseGrabber) != nullptr
        && mouseGrabber != static_cast<MouseGrabber*>(camera()->frame());

    Q_EMIT mouseGrabberChanged(mouseGrabber);
}

bool Korvane::mouseGrabberIsEnabled(const MouseGrabber* const mouseGrabber) const
{
    // The set holds the exceptions, so a grabber is enabled until it is disabled in this viewer;
    // other viewers are not affected.
    return !disabledMouseGrabbers_.contains(mouseGrabber);
}

// Acts on later calls of setMouseGrabber() only: disabling the current grabber does not release
// it.
void Korvane::setMouseGrabberIsEnabled(const MouseGrabber* const mouseGrabber, bool enabled)
{
    if (enabled)
        disabledMouseGrabbers_.remove(mouseGrabber);
    else
        disabledMouseGrabbers_.insert(mouseGrabber);
}

// ---------------------------------------------------------------------------
// Click actions

// The actions that read the depth buffer make this viewer's context current
// first: with several viewers, another one's may be current.
void Korvane::performClickAction(ClickAction action, const QMouseEvent* const event)
{
    const QPoint pixel = event->pos();
    switch (action) {
    // A click bound to NO_CLICK_ACTION still takes the event: the caller has found a binding, so
    // it neither ignores the event nor looks for a motion.
    case NO_CLICK_ACTION:
        break;
    case ZOOM_ON_PIXEL:
        makeCurrent();
        camera()->interpolateToZoomOnPixel(pixel);
        break;
    case ZOOM_TO_FIT:
        camera()->interpolateToFitScene();
        break;
    case SELECT:
        select(event);
        updateGL();
        break;
    case SET_REVOLVE_POINT:
        makeCurrent();
        // The hint and the redraw depend on the result, so a pixel that yields no point changes
        // nothing on screen.
        if (camera()->setRevolveAroundPointFromPixel(pixel)) {
            setVisualHintsMask(1, 2000);
            updateGL();
        }
        break;
    case RESET_REVOLVE_POINT:
        camera()->setRevolveAroundPoint(sceneCenter());
        setVisualHintsMask(1, 2000);
        updateGL();
        break;
    case CENTER_FRAME:
        // The viewer may have no manipulated frame, in which case the click does nothing.
        // ALIGN_FRAME below has the same guard.
        if (manipulatedFrame())
            manipulatedFrame()->projectOnLine(camera()->position(), camera()->viewDirection());
        break;
    case CENTER_SCENE:
        camera()->centerScene();
        break;
    case SHOW_ENTIRE_SCENE:
        camera()->showEntireScene();
        break;
    case ALIGN_FRAME:
        if (manipulatedFrame())
            manipulatedFrame()->alignWithFrame(camera()->frame(), false, 0.85f);
        break;
    case ALIGN_CAMERA:
        camera()->frame()->alignWithFrame(nullptr, true, 0.85f);
        break;
    }
}

// ---------------------------------------------------------------------------
// Event handlers

// A ManipulatedCameraFrame that is not this viewer's camera frame is moved
// like a plain ManipulatedFrame: with asPlainFrame, its ManipulatedFrame
// handlers are called without virtual dispatch.
class Korvane::EventTarget
{
public:
    // The cast gives null for a grabber that is not a ManipulatedFrame; such a target still
    // receives events but ignores startAction().
    EventTarget(MouseGrabber* grabber, bool asPlainFrame, Camera* camera)
        : EventTarget(grabber, dynamic_cast<ManipulatedFrame*>(grabber), asPlainFrame, camera)
    {
    }
    EventTarget(ManipulatedFrame* frame, bool asPlainFrame, Camera* camera)
        : EventTarget(frame, frame, asPlainFrame, camera)
    {
    }

    // The frame moved by the bindings of `handler`; invalid for FRAME when
    // the viewer has no manipulated frame.
    static EventTarget ofHandler(MouseHandler handler, Camera* camera,
                                 ManipulatedFrame* manipulatedFrame, bool frameIsACamera)
    {
        if (handler == CAMERA)
            return EventTarget(camera->frame(), false, camera);
        return EventTarget(manipulatedFrame, frameIsACamera, camera);
    }

    // Must be checked after ofHandler(): press(), move(), release() and wheel() dereference the
    // target without a test.
    bool isValid() const { return target_ != nullptr; }

    // Only a frame starts an action.
    void startAction(int action, bool withConstraint)
    {
        // plain_ is true only with a non-null frame_, so this branch needs no test of its own.
        if (plain_)
            frame_->ManipulatedFrame::startAction(action, withConstraint);
        else if (frame_)
            frame_->startAction(action, withConstraint);
    }
    void press(QMouseEvent* event)
    {
        if (plain_)
            frame_->ManipulatedFrame::mousePressEvent(event, camera_);
        else
            target_->mousePressEvent(event, camera_);
    }
    void move(QMouseEvent* event)
    {
        if (plain_)
            frame_->ManipulatedFrame::mouseMoveEvent(event, camera_);
        else
            target_->mouseMoveEvent(event, camera_);
    }
    void release(QMouseEvent* event)
    {
        if (plain_)
            frame_->ManipulatedFrame::mouseReleaseEvent(event, camera_);
        else
            target_->mouseReleaseEvent(event, camera_);
    }
    void wheel(QWheelEvent* event)
    {
        if (plain_)
            frame_->ManipulatedFrame::wheelEvent(event, camera_);
        else
            target_->wheelEvent(event, camera_);
    }

private:
    // Both pointers refer to the same object, or `frame` is null. Combining asPlainFrame with
    // `frame` keeps the qualified calls away from a null pointer.
    EventTarget(MouseGrabber* target, ManipulatedFrame* frame, bool asPlainFrame, Camera* camera)
        : target_(target), frame_(frame), plain_(asPlainFrame && frame), camera_(camera)
    {
    }

    // Not owned. An EventTarget lives on the stack for the handling of one event and must not be
    // kept longer, since the grabber may be deleted.
    MouseGrabber* target_;
    ManipulatedFrame* frame_;
    bool plain_;
    Camera* camera_;
};

void Korvane::mousePressEvent(QMouseEvent* event)
{
    // A current grabber takes the press before any binding is searched, so no click action and no
    // camera motion can start from it.
    if (mouseGrabber_) {
        EventTarget grabber(mouseGrabber_, mouseGrabberIsAManipulatedCameraFrame_, camera());
        if (mouseGrabberIsAManipulatedFrame_) {
            const int buttons = buttonsState(event->buttons()) | buttonsState(event->button());
            for (auto it = mouseBinding_.cbegin(); it != mouseBinding_.cend(); ++it) {
                // Only the buttons are compared, not the modifiers: a grabbed frame follows a
                // plain left drag although its default binding is Control with left (0x201). When
                // several FRAME bindings use these buttons, the lowest state wins; when none does,
                // the frame does not see the press.
                if (it.value().handler == FRAME && (it.key() & ButtonMask) == buttons) {
                    grabber.startAction(it.value().action, it.value().withConstraint);
                    grabber.press(event);
                    break;
                }
            }
        } else {
            grabber.press(event);
        }
        updateGL();
        return;
    }

    const ClickBindingKey key = clickKeyOf(event, false);
    const auto click = clickBinding_.constFind(key);
    if (click != clickBinding_.cend()) {
        performClickAction(click.value(), event);
        return;
    }

    // Joins the buttons held before with the new one, so pressing middle while left is held looks
    // up 0x5 and switches from ROTATE to SCREEN_ROTATE.
    const auto binding = mouseBinding_.constFind(key.modifiers | key.buttonsBefore | key.button);
    if (binding == mouseBinding_.cend()) {
        event->ignore();
        return;
    }

    const MouseAction action = binding.value().action;
    EventTarget target = EventTarget::ofHandler(binding.value().handler, camera(),
                                                manipulatedFrame(), manipulatedFrameIsACamera_);
    // A FRAME binding in a viewer without a manipulated frame does nothing, but the event stays
    // accepted and does not reach the parent widget.
    if (target.isValid()) {
        target.startAction(action, binding.value().withConstraint);
        target.press(event);
    }

    if (action == SCREEN_ROTATE)
        updateGL();
}

void Korvane::mouseMoveEvent(QMouseEvent* event)
{
    if (mouseGrabber_) {
        // Asked again on every move, so that a grabber can let go once its own condition no longer
        // holds.
        mouseGrabber_->checkIfGrabsMouse(event->pos().x(), event->pos().y(), camera());
        if (mouseGrabber_->grabsMouse())
            EventTarget(mouseGrabber_, mouseGrabberIsAManipulatedCameraFrame_, camera())
                .move(event);
        else
            setMouseGrabber(nullptr);
        updateGL();
        // Tests the member again because the grabber may just have been released. The same move
        // then goes on below and can reach a moving frame or find another grabber.
        if (mouseGrabber_)
            return;
    }

    if (camera()->frame()->isManipulated()) {
        camera()->frame()->mouseMoveEvent(event, camera());
        if (camera()->frame()->currentMouseAction() == ZOOM_ON_REGION)
            updateGL();
    } else if (manipulatedFrame() && manipulatedFrame()->isManipulated()) {
        EventTarget(manipulatedFrame(), manipulatedFrameIsACamera_, camera()).move(event);
    } else if (hasMouseTracking()) {
        // Without mouse tracking Qt sends moves only while a button is down, so grabbers are
        // searched for only when it is on.
        for (MouseGrabber* grabber : MouseGrabber::MouseGrabberPool()) {
            grabber->checkIfGrabsMouse(event->pos().x(), event->pos().y(), camera());
            if (grabber->grabsMouse()) {
                setMouseGrabber(grabber);
                // setMouseGrabber() may have refused a disabled grabber; the search then continues
                // with the next one in the pool.
                if (mouseGrabber_ == grabber) {
                    updateGL();
                    break;
                }
            }
        }
    }
}

void Korvane::mouseReleaseEvent(QMouseEvent* event)
{
    if (mouseGrabber_) {
        EventTarget(mouseGrabber_, mouseGrabberIsAManipulatedCameraFrame_, camera()).release(event);
        // Comes after the release has been delivered, so the grabber answers with its drag already
        // ended. If it no longer wants the mouse, the next move can go elsewhere.
        mouseGrabber_->checkIfGrabsMouse(event->pos().x(), event->pos().y(), camera());
        if (!mouseGrabber_->grabsMouse())
            setMouseGrabber(nullptr);
    } else if (camera()->frame()->isManipulated()) {
        camera()->frame()->mouseReleaseEvent(event, camera());
    } else if (manipulatedFrame() && manipulatedFrame()->isManipulated()) {
        EventTarget(manipulatedFrame(), manipulatedFrameIsACamera_, camera()).release(event);
    } else {
        event->ignore();
    }

    updateGL();
}

// Qt sends an ordinary press and release before the double click, so whatever is bound to the
// single press has already run. QWidget's own handler would forward to mousePressEvent(); this one
// does not, so an unbound double click starts no motion.
void Korvane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (mouseGrabber_) {
        mouseGrabber_->mouseDoubleClickEvent(event, camera());
        return;
    }

    const auto click = clickBinding_.constFind(clickKeyOf(event, true));
    if (click != clickBinding_.cend())
        performClickAction(click.value(), event);
    else
        event->ignore();
}

// Qt delivers wheel events ignored, and passes on to the parent widget those
// that stay ignored: a handled step is accepted explicitly.
void Korvane::wheelEvent(QWheelEvent* event)
{
    if (mouseGrabber_) {
        event->accept();
        EventTarget grabber(mouseGrabber_, mouseGrabberIsAManipulatedCameraFrame_, camera());
        if (mouseGrabberIsAManipulatedFrame_) {
            // Takes the first FRAME wheel binding whatever its modifiers, so the default one on
            // Control also serves a grabbed frame when no key is held. Without any such binding
            // the step is accepted but moves nothing.
            for (auto it = wheelBinding_.cbegin(); it != wheelBinding_.cend(); ++it) {
                if (it.value().handler == FRAME) {
                    grabber.startAction(it.value().action, it.value().withConstraint);
                    grabber.wheel(event);
                    break;
                }
            }
        } else {
            grabber.wheel(event);
        }
        updateGL();
        return;
    }

    // Held buttons are part of the state: with the default bindings, turning the wheel while the
    // left button is down matches nothing and the event is ignored.
    const int state = modifiersState(event->modifiers()) | buttonsState(event->buttons());
    const auto binding = wheelBinding_.constFind(state);
    if (binding == wheelBinding_.cend()) {
        event->ignore();
        return;
    }

    event->accept();
    EventTarget target = EventTarget::ofHandler(binding.value().handler, camera(),
                                                manipulatedFrame(), manipulatedFrameIsACamera_);
    if (target.isValid()) {
        target.startAction(binding.value().action, binding.value().withConstraint);
        target.wheel(event);
    }
}
