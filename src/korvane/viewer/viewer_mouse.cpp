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
constexpr int ButtonMask = 0x7;

// Stored modifier bits.
constexpr int ShiftBit = 0x100;
constexpr int ControlBit = 0x200;
constexpr int AltBit = 0x400;
constexpr int MetaBit = 0x800;
constexpr int ModifierMask = 0xF00;

struct ModifierForm {
    int stored;
    int accelerator;
    int qt;
};

constexpr ModifierForm modifierForms[] = {
    { ShiftBit, 0x200000, int(Qt::ShiftModifier) },
    { ControlBit, 0x400000, int(Qt::ControlModifier) },
    { AltBit, 0x800000, int(Qt::AltModifier) },
    { MetaBit, 0x100000, int(Qt::MetaModifier) },
};

} // namespace

// ---------------------------------------------------------------------------
// Encodings

int Korvane::toButtonStateForm(int state)
{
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
    return toButtonStateForm(int(modifiers)) & ModifierMask;
}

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

// For a press or a double click, the buttons held before the event are the
// buttons held after it without the one that changed.
Korvane::ClickBindingKey Korvane::clickKeyOf(const QMouseEvent* event, bool doubleClick)
{
    const int after = buttonsState(event->buttons()) | buttonsState(event->button());
    const int pressed = buttonsState(event->button());
    ClickBindingKey key;
    key.modifiers = modifiersState(event->modifiers());
    key.button = pressed;
    key.doubleClick = doubleClick;
    key.buttonsBefore = after & ~pressed;
    return key;
}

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
    return QString();
}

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
    if (handler == FRAME
        && (action == MOVE_FORWARD || action == MOVE_BACKWARD || action == ROLL
            || action == LOOK_AROUND || action == ZOOM_ON_REGION)) {
        warn(logViewer(), QStringLiteral("Cannot bind ") + mouseActionString(action) + QStringLiteral(" to FRAME"));
        return;
    }
    if ((state & ButtonMask) == 0) {
        warn(logViewer(), QStringLiteral("No mouse button specified in setMouseBinding"));
        return;
    }

    state = toButtonStateForm(state);
    MouseActionBinding binding;
    binding.handler = handler;
    binding.action = action;
    binding.withConstraint = withConstraint;
    mouseBinding_.insert(state, binding);

    ClickBindingKey key;
    key.modifiers = state & ModifierMask;
    key.button = state & ButtonMask;
    key.doubleClick = false;
    key.buttonsBefore = Qt::NoButton;
    clickBinding_.remove(key);
}

void Korvane::setMouseBinding(int state, ClickAction action, bool doubleClick, int buttonsBefore)
{
    buttonsBefore = buttonsState(Qt::MouseButtons(buttonsBefore));
    if (buttonsBefore != Qt::NoButton && !doubleClick) {
        warn(logViewer(), QStringLiteral("Button before is only meaningful when doubleClick is true in setMouseBinding()."));
        return;
    }
    if ((state & ButtonMask) == 0) {
        warn(logViewer(), QStringLiteral("No mouse button specified in setMouseBinding"));
        return;
    }

    state = toButtonStateForm(state);
    ClickBindingKey key;
    key.modifiers = state & ModifierMask;
    key.button = state & ButtonMask;
    key.doubleClick = doubleClick;
    key.buttonsBefore = buttonsBefore;
    clickBinding_.insert(key, action);

    if (!doubleClick && buttonsBefore == Qt::NoButton)
        mouseBinding_.remove(state);
}

void Korvane::setWheelBinding(QtKeyboardModifiers modifiers, MouseHandler handler,
                              MouseAction action, bool withConstraint)
{
    if (action != ZOOM && action != MOVE_FORWARD && action != MOVE_BACKWARD
        && action != NO_MOUSE_ACTION) {
        warn(logViewer(), QStringLiteral("Cannot bind ") + mouseActionString(action) + QStringLiteral(" to wheel"));
        return;
    }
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
    state = toButtonStateForm(state);
    ClickBindingKey key;
    key.modifiers = state & ModifierMask;
    key.button = state & ButtonMask;
    key.doubleClick = doubleClick;
    key.buttonsBefore = buttonsState(Qt::MouseButtons(buttonsBefore));

    if (description.isEmpty())
        mouseDescription_.remove(key);
    else
        mouseDescription_.insert(key, description);
}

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
    for (auto it = mouseBinding_.cbegin(); it != mouseBinding_.cend(); ++it)
        if (it.value().handler == handler && it.value().action != ZOOM_ON_REGION)
            newMouseBinding.insert(newModifiers | (it.key() & ButtonMask), it.value());

    for (auto it = wheelBinding_.cbegin(); it != wheelBinding_.cend(); ++it)
        if (it.value().handler != handler)
            newWheelBinding.insert(it.key(), it.value());
    for (auto it = wheelBinding_.cbegin(); it != wheelBinding_.cend(); ++it)
        if (it.value().handler == handler)
            newWheelBinding.insert(newModifiers, it.value());

    for (auto it = clickBinding_.cbegin(); it != clickBinding_.cend(); ++it) {
        const ClickAction action = it.value();
        const bool moves = handler == CAMERA ? (action == CENTER_SCENE || action == ALIGN_CAMERA)
                                             : (action == CENTER_FRAME || action == ALIGN_FRAME);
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
void Korvane::setHandlerStateKey(MouseHandler handler, int buttonState)
{
    warn(logViewer(), QStringLiteral("setHandlerStateKey has been renamed setHandlerKeyboardModifiers"));
    setHandlerKeyboardModifiers(handler, toButtonStateForm(buttonState) & ModifierMask);
}

void Korvane::setMouseStateKey(MouseHandler handler, int buttonState)
{
    warn(logViewer(), QStringLiteral("setMouseStateKey has been renamed setHandlerKeyboardModifiers."));
    setHandlerKeyboardModifiers(handler, toButtonStateForm(buttonState) & ModifierMask);
}
#endif

void Korvane::setDefaultMouseBindings()
{
    const int frameModifiers = ControlBit;

    mouseBinding_.clear();
    wheelBinding_.clear();
    clickBinding_.clear();

    for (int handler = CAMERA; handler <= FRAME; ++handler) {
        const MouseHandler mh = static_cast<MouseHandler>(handler);
        const int modifiers = mh == FRAME ? frameModifiers : 0;

        setMouseBinding(modifiers | LeftBit, mh, ROTATE);
        setMouseBinding(modifiers | MiddleBit, mh, ZOOM);
        setMouseBinding(modifiers | RightBit, mh, TRANSLATE);
        setMouseBinding(modifiers | LeftBit | MiddleBit, mh, SCREEN_ROTATE);
        setMouseBinding(modifiers | RightBit | MiddleBit, mh, SCREEN_TRANSLATE);

        setWheelBinding(modifiers, mh, ZOOM);
    }

    setMouseBinding(ShiftBit | MiddleBit, CAMERA, ZOOM_ON_REGION);

    setMouseBinding(ShiftBit | LeftBit, SELECT);

    setMouseBinding(LeftBit, ALIGN_CAMERA, true);
    setMouseBinding(MiddleBit, SHOW_ENTIRE_SCENE, true);
    setMouseBinding(RightBit, CENTER_SCENE, true);

    setMouseBinding(frameModifiers | LeftBit, ALIGN_FRAME, true);
    setMouseBinding(frameModifiers | RightBit, CENTER_FRAME, true);

    setMouseBinding(LeftBit, SET_REVOLVE_POINT, true, RightBit);
    setMouseBinding(RightBit, RESET_REVOLVE_POINT, true, LeftBit);
    setMouseBinding(LeftBit, ZOOM_ON_PIXEL, true, MiddleBit);
    setMouseBinding(RightBit, ZOOM_TO_FIT, true, MiddleBit);
}

// ---------------------------------------------------------------------------
// Binding queries

Korvane::MouseAction Korvane::mouseAction(int state) const
{
    const auto it = mouseBinding_.constFind(toButtonStateForm(state));
    return it == mouseBinding_.cend() ? NO_MOUSE_ACTION : it.value().action;
}

int Korvane::mouseHandler(int state) const
{
    const auto it = mouseBinding_.constFind(toButtonStateForm(state));
    return it == mouseBinding_.cend() ? -1 : int(it.value().handler);
}

int Korvane::mouseButtonState(MouseHandler handler, MouseAction action, bool withConstraint) const
{
    for (auto it = mouseBinding_.cbegin(); it != mouseBinding_.cend(); ++it)
        if (it.value().handler == handler && it.value().action == action
            && it.value().withConstraint == withConstraint)
            return it.key();
    return 0;
}

Korvane::MouseAction Korvane::wheelAction(QtKeyboardModifiers modifiers) const
{
    const auto it = wheelBinding_.constFind(toButtonStateForm(modifiers));
    return it == wheelBinding_.cend() ? NO_MOUSE_ACTION : it.value().action;
}

int Korvane::wheelHandler(QtKeyboardModifiers modifiers) const
{
    const auto it = wheelBinding_.constFind(toButtonStateForm(modifiers));
    return it == wheelBinding_.cend() ? -1 : int(it.value().handler);
}

int Korvane::wheelButtonState(MouseHandler handler, MouseAction action, bool withConstraint) const
{
    for (auto it = wheelBinding_.cbegin(); it != wheelBinding_.cend(); ++it)
        if (it.value().handler == handler && it.value().action == action
            && it.value().withConstraint == withConstraint)
            return it.key();
    return -1;
}

Korvane::ClickAction Korvane::clickAction(int state, bool doubleClick, int buttonsBefore) const
{
    state = toButtonStateForm(state);
    ClickBindingKey key;
    key.modifiers = state & ModifierMask;
    key.button = state & ButtonMask;
    key.doubleClick = doubleClick;
    key.buttonsBefore = buttonsState(Qt::MouseButtons(buttonsBefore));
    return clickBinding_.value(key, NO_CLICK_ACTION);
}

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
    state = Qt::NoButton;
}

// ---------------------------------------------------------------------------
// Mouse grabber

void Korvane::setMouseGrabber(MouseGrabber* mouseGrabber)
{
    if (!mouseGrabberIsEnabled(mouseGrabber))
        return;

    mouseGrabber_ = mouseGrabber;

    ManipulatedFrame* const frame = dynamic_cast<ManipulatedFrame*>(mouseGrabber);
    mouseGrabberIsAManipulatedFrame_ = frame != nullptr;
    mouseGrabberIsAManipulatedCameraFrame_ =
        dynamic_cast<ManipulatedCameraFrame*>(mouseGrabber) != nullptr
        && mouseGrabber != static_cast<MouseGrabber*>(camera()->frame());

    // A frame destroyed while it is the current grabber is dropped, instead
    // of being sent the next events.
    disconnect(mouseGrabberDestroyed_);
    if (frame)
        mouseGrabberDestroyed_ = connect(frame, &QObject::destroyed, this, [this, mouseGrabber]() {
            if (mouseGrabber_ != mouseGrabber)
                return;
            mouseGrabber_ = nullptr;
            mouseGrabberIsAManipulatedFrame_ = false;
            mouseGrabberIsAManipulatedCameraFrame_ = false;
            Q_EMIT mouseGrabberChanged(nullptr);
        });

    Q_EMIT mouseGrabberChanged(mouseGrabber);
}

bool Korvane::mouseGrabberIsEnabled(const MouseGrabber* const mouseGrabber) const
{
    return !disabledMouseGrabbers_.contains(mouseGrabber);
}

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
//
// A ManipulatedCameraFrame that is not this viewer's camera frame is moved
// like a plain ManipulatedFrame: its ManipulatedFrame handlers are called
// without virtual dispatch.

void Korvane::mousePressEvent(QMouseEvent* event)
{
    if (mouseGrabber_) {
        if (mouseGrabberIsAManipulatedFrame_) {
            const int buttons = buttonsState(event->buttons()) | buttonsState(event->button());
            for (auto it = mouseBinding_.cbegin(); it != mouseBinding_.cend(); ++it) {
                if (it.value().handler != FRAME || (it.key() & ButtonMask) != buttons)
                    continue;
                ManipulatedFrame* mf = dynamic_cast<ManipulatedFrame*>(mouseGrabber_);
                if (mouseGrabberIsAManipulatedCameraFrame_) {
                    mf->ManipulatedFrame::startAction(it.value().action, it.value().withConstraint);
                    mf->ManipulatedFrame::mousePressEvent(event, camera());
                } else {
                    mf->startAction(it.value().action, it.value().withConstraint);
                    mf->mousePressEvent(event, camera());
                }
                break;
            }
        } else {
            mouseGrabber_->mousePressEvent(event, camera());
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

    const int state = key.modifiers | key.buttonsBefore | key.button;
    const auto binding = mouseBinding_.constFind(state);
    if (binding == mouseBinding_.cend()) {
        event->ignore();
        return;
    }

    const MouseAction action = binding.value().action;
    const bool withConstraint = binding.value().withConstraint;
    switch (binding.value().handler) {
    case CAMERA:
        camera()->frame()->startAction(action, withConstraint);
        camera()->frame()->mousePressEvent(event, camera());
        break;
    case FRAME:
        if (manipulatedFrame()) {
            if (manipulatedFrameIsACamera_) {
                manipulatedFrame()->ManipulatedFrame::startAction(action, withConstraint);
                manipulatedFrame()->ManipulatedFrame::mousePressEvent(event, camera());
            } else {
                manipulatedFrame()->startAction(action, withConstraint);
                manipulatedFrame()->mousePressEvent(event, camera());
            }
        }
        break;
    }

    if (action == SCREEN_ROTATE)
        updateGL();
}

void Korvane::mouseMoveEvent(QMouseEvent* event)
{
    if (mouseGrabber_) {
        mouseGrabber_->checkIfGrabsMouse(event->x(), event->y(), camera());
        if (mouseGrabber_->grabsMouse()) {
            if (mouseGrabberIsAManipulatedCameraFrame_)
                dynamic_cast<ManipulatedFrame*>(mouseGrabber_)
                    ->ManipulatedFrame::mouseMoveEvent(event, camera());
            else
                mouseGrabber_->mouseMoveEvent(event, camera());
        } else {
            setMouseGrabber(nullptr);
        }
        updateGL();
        if (mouseGrabber_)
            return;
    }

    if (camera()->frame()->isManipulated()) {
        camera()->frame()->mouseMoveEvent(event, camera());
        if (camera()->frame()->currentMouseAction() == ZOOM_ON_REGION)
            updateGL();
    } else if (manipulatedFrame() && manipulatedFrame()->isManipulated()) {
        if (manipulatedFrameIsACamera_)
            manipulatedFrame()->ManipulatedFrame::mouseMoveEvent(event, camera());
        else
            manipulatedFrame()->mouseMoveEvent(event, camera());
    } else if (hasMouseTracking()) {
        for (MouseGrabber* grabber : MouseGrabber::MouseGrabberPool()) {
            grabber->checkIfGrabsMouse(event->x(), event->y(), camera());
            if (grabber->grabsMouse()) {
                setMouseGrabber(grabber);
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
        if (mouseGrabberIsAManipulatedCameraFrame_)
            dynamic_cast<ManipulatedFrame*>(mouseGrabber_)
                ->ManipulatedFrame::mouseReleaseEvent(event, camera());
        else
            mouseGrabber_->mouseReleaseEvent(event, camera());
        mouseGrabber_->checkIfGrabsMouse(event->x(), event->y(), camera());
        if (!mouseGrabber_->grabsMouse())
            setMouseGrabber(nullptr);
    } else if (camera()->frame()->isManipulated()) {
        camera()->frame()->mouseReleaseEvent(event, camera());
    } else if (manipulatedFrame() && manipulatedFrame()->isManipulated()) {
        if (manipulatedFrameIsACamera_)
            manipulatedFrame()->ManipulatedFrame::mouseReleaseEvent(event, camera());
        else
            manipulatedFrame()->mouseReleaseEvent(event, camera());
    } else {
        event->ignore();
    }

    updateGL();
}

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
        if (mouseGrabberIsAManipulatedFrame_) {
            for (auto it = wheelBinding_.cbegin(); it != wheelBinding_.cend(); ++it) {
                if (it.value().handler != FRAME)
                    continue;
                ManipulatedFrame* mf = dynamic_cast<ManipulatedFrame*>(mouseGrabber_);
                if (mouseGrabberIsAManipulatedCameraFrame_) {
                    mf->ManipulatedFrame::startAction(it.value().action, it.value().withConstraint);
                    mf->ManipulatedFrame::wheelEvent(event, camera());
                } else {
                    mf->startAction(it.value().action, it.value().withConstraint);
                    mf->wheelEvent(event, camera());
                }
                break;
            }
        } else {
            mouseGrabber_->wheelEvent(event, camera());
        }
        updateGL();
        return;
    }

    const int state = modifiersState(event->modifiers()) | buttonsState(event->buttons());
    const auto binding = wheelBinding_.constFind(state);
    if (binding == wheelBinding_.cend()) {
        event->ignore();
        return;
    }

    event->accept();
    const MouseAction action = binding.value().action;
    const bool withConstraint = binding.value().withConstraint;
    switch (binding.value().handler) {
    case CAMERA:
        camera()->frame()->startAction(action, withConstraint);
        camera()->frame()->wheelEvent(event, camera());
        break;
    case FRAME:
        if (manipulatedFrame()) {
            if (manipulatedFrameIsACamera_) {
                manipulatedFrame()->ManipulatedFrame::startAction(action, withConstraint);
                manipulatedFrame()->ManipulatedFrame::wheelEvent(event, camera());
            } else {
                manipulatedFrame()->startAction(action, withConstraint);
                manipulatedFrame()->wheelEvent(event, camera());
            }
        }
        break;
    }
}
