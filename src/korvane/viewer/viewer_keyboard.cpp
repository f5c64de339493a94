// Keyboard control of the Korvane viewer: the nineteen keyboard actions and
// their shortcuts, the application's key descriptions, the camera path keys
// (F1..F12 by default) with their play / add-key-frame / reset / delete
// protocol, the switch between the revolve-around and fly camera modes, and
// the older names of these operations.
//
// Key combinations are stored as the key code OR the button-state modifier
// bits (Shift 0x100, Control 0x200, Alt 0x400, Meta 0x800), with printable
// keys below 0x100 and special keys from 0x1000, so that the tables keep
// their ordering. Qt key events and Qt values given to the setters are
// converted at the boundary.
#include <korvane/base/logging_p.h>
#include <korvane/viewer/viewer.h>

#include <korvane/camera/camera.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QKeyEvent>

using namespace korvane;

namespace {

// The mask can split a stored combination without loss because no stored key code uses these bits:
// printable codes end at 0xFF and special ones run from 0x1000 to 0x10FF. Alt with code 0x1030 is
// 0x1430, and masking gives back 0x400 and 0x1030.
constexpr int ModifierMask = 0xF00;
constexpr int ShiftBit = 0x100;
constexpr int ControlBit = 0x200;
constexpr int AltBit = 0x400;
constexpr int MetaBit = 0x800;

// Mouse buttons sit below the modifier bits, so one int holds both: Control with the left button
// is 0x201.
constexpr int LeftBit = 0x1;
constexpr int RightBit = 0x2;
constexpr int MiddleBit = 0x4;

// Qt numbers its special keys from 0x01000000, the stored form from 0x1000;
// only the first 256 special keys have a stored form.
constexpr int QtSpecialKeyBase = 0x01000000;
constexpr int StoredSpecialKeyBase = 0x1000;
// A larger count would run into the modifier bits: the code after 0x10FF is 0x1100, which reads as
// Shift plus 0x1000.
constexpr int SpecialKeyCount = 0x100;

// Two presses of the same path key closer than this are a double press.
constexpr qint64 DoublePressDelay = 250;

// Measures the time between two path-key presses, for every viewer of the
// process: a press in one viewer and the next in another one are timed
// against each other. Invalid until the first press.
QElapsedTimer& pathKeyClock()
{
    static QElapsedTimer clock;
    return clock;
}

// The stored form of a Qt key code (no modifiers); 0 when it has none.
int storedKeyCode(int qtKey)
{
    // Printable codes are the same in both forms. Code 0 also passes here, and callers read it as
    // "no key".
    if (qtKey >= 0 && qtKey < 0x100)
        return qtKey;
    // The offset from the base is kept: 0x01000030 becomes 0x1030.
    if (qtKey >= QtSpecialKeyBase && qtKey < QtSpecialKeyBase + SpecialKeyCount)
        return StoredSpecialKeyBase + (qtKey - QtSpecialKeyBase);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Encodings

int Korvane::toStoredKeyCombination(int key)
{
    // Accelerator and Qt modifier bits become button-state bits; Qt's keypad
    // and group-switch flags have no stored form.
    int value = toButtonStateForm(key) & ~int(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // The modifiers are set aside before the key is converted. Left in, they would push a special
    // key out of the range storedKeyCode() accepts: 0x01000430 is 0x430 above the base, past the
    // limit of 0x100.
    const int modifiers = value & ModifierMask;
    int code = value & ~ModifierMask;
    // A key already in stored form, such as 0x1030, lacks the Qt special bit and passes unchanged,
    // so converting twice is harmless.
    if (code & QtSpecialKeyBase)
        code = storedKeyCode(code);
    // A special key without a stored form leaves key part 0 with its modifiers. Such a combination
    // matches no key press, since keyPressEvent() turns away key part 0 before it looks at the
    // bindings.
    return code | modifiers;
}

int Korvane::toQtKeyCombination(int key)
{
    // Going through the stored form first lets the argument be in any form that
    // toStoredKeyCombination() takes. Stored 0x1430 comes out as 0x01000030 with Qt::ALT.
    const int stored = toStoredKeyCombination(key);
    int code = stored & ~ModifierMask;
    if (code >= StoredSpecialKeyBase && code < StoredSpecialKeyBase + SpecialKeyCount)
        code = QtSpecialKeyBase + (code - StoredSpecialKeyBase);
    int result = code;
    if (stored & ShiftBit)
        result |= int(Qt::SHIFT);
    if (stored & ControlBit)
        result |= int(Qt::CTRL);
    if (stored & AltBit)
        result |= int(Qt::ALT);
    if (stored & MetaBit)
        result |= int(Qt::META);
    return result;
}

// Builds the value that keyPressEvent() compares with the stored bindings, so it must use the same
// bits as toStoredKeyCombination(). The keypad flag is not copied: plus on the keypad and plus on
// the main keys give the same code.
int Korvane::keyCombinationOf(const QKeyEvent* event)
{
    const int code = storedKeyCode(event->key());
    // The modifiers are dropped too, so the result is exactly 0 for a key that cannot be bound.
    if (code == 0)
        return 0;
    int modifiers = 0;
    const Qt::KeyboardModifiers m = event->modifiers();
    if (m & Qt::ShiftModifier)
        modifiers |= ShiftBit;
    if (m & Qt::ControlModifier)
        modifiers |= ControlBit;
    if (m & Qt::AltModifier)
        modifiers |= AltBit;
    if (m & Qt::MetaModifier)
        modifiers |= MetaBit;
    return code | modifiers;
}

// ---------------------------------------------------------------------------
// Shortcuts and key descriptions

void Korvane::setDefaultShortcuts()
{
    // One row per action. The description is plain Latin-1 text, decoded when the row is applied.
    struct Default {
        KeyboardAction action;
        int key;
        const char* description;
    };
    // Keys in the accelerator form.
    static const Default defaults[] = {
        { TOGGLE_WORLD_AXIS, 0x41, "Toggles the display of the world axis" },
        { TOGGLE_XY_GRID, 0x47, "Toggles the display of the XY grid" },
        { TOGGLE_FPS, 0x46, "Toggles the display of the FPS" },
        { TOGGLE_Z_BUFFER, 0x5A, "Toggles the display of the z-buffer" },
        { TOGGLE_TEXT, 0x20003F, "Toggles the display of the text" },
        { EXIT_PROGRAM, 0x1000, "Exits program" },
        { SAVE_SCREENSHOT, 0x400053, "Saves a screenshot" },
        { CHANGE_CAMERA_MODE, 0x20, "Changes camera mode (revolve or fly)" },
        { TOGGLE_FULL_SCREEN, 0x801004, "Toggles full screen display" },
        { TOGGLE_STEREO, 0x53, "Toggles stereo display" },
        { START_STOP_ANIMATION, 0x1004, "Starts/stops the animation" },
        { OPEN_HELP, 0x48, "Opens this help window" },
        { TOGGLE_CAMERA_PATHS, 0x43, "Toggles camera paths display" },
        { MOVE_CAMERA_LEFT, 0x1012, "Moves camera left" },
        { MOVE_CAMERA_RIGHT, 0x1014, "Moves camera right" },
        { MOVE_CAMERA_UP, 0x1013, "Moves camera up" },
        { MOVE_CAMERA_DOWN, 0x1015, "Moves camera down" },
        { INCREASE_FLY_SPEED, 0x2B, "Increases fly speed" },
        { DECREASE_FLY_SPEED, 0x2D, "Decreases fly speed" },
    };
    for (const Default& d : defaults) {
        setShortcut(d.action, d.key);
        // The text belongs to the action, not to the key, so a later setShortcut() changes the key
        // and keeps the description.
        keyboardActionDescription_[d.action] = QString::fromLatin1(d.description);
    }

    // Path indices start at 1: 0x1030 plays path 1 and 0x103B, the last, path 12.
    for (int i = 0; i < 12; ++i)
        setPathKey(0x1030 + i, i + 1);
    // The two sets must differ for both operations to be reachable. If they were equal,
    // handlePathKey() would take each press as play.
    setAddKeyFrameKeyboardModifiers(AltBit);
    setPlayPathKeyboardModifiers(0);
}

// An action has one combination, and a new one replaces it. Key 0 leaves the action without a
// shortcut, because no handled press has key part 0. Nothing stops two actions from sharing a
// combination; keyPressEvent() then runs the first one it finds.
void Korvane::setShortcut(KeyboardAction action, int key)
{
    keyboardBinding_[action] = toStoredKeyCombination(key);
}

int Korvane::shortcut(KeyboardAction action) const
{
    // value() returns 0 for an unbound action without inserting an entry, as operator[] would on a
    // non-const container.
    return toAcceleratorForm(keyboardBinding_.value(action, 0));
}

#ifndef KORVANE_DISABLE_DEPRECATED
void Korvane::setKeyboardAccelerator(KeyboardAction action, int key)
{
    warn(logViewer(), QStringLiteral("setKeyboardAccelerator is deprecated. Use setShortcut instead."));
    setShortcut(action, key);
}

int Korvane::keyboardAccelerator(KeyboardAction action) const
{
    warn(logViewer(), QStringLiteral("keyboardAccelerator is deprecated. Use shortcut instead."));
    return shortcut(action);
}
#endif

// Sets the application's own text for a key, apart from the descriptions of the built-in actions.
// An empty text removes the entry.
void Korvane::setKeyDescription(int key, QString description)
{
    // The lookup uses the stored form, so the same key given in accelerator or Qt form reaches the
    // same entry.
    const int stored = toStoredKeyCombination(key);
    if (description.isEmpty())
        keyDescription_.remove(stored);
    else
        keyDescription_[stored] = description;
}

// ---------------------------------------------------------------------------
// Path keys

void Korvane::setPathKey(int key, int index)
{
    // A path key carries no modifiers.
    if (key < 0)
        pathIndex_.remove(toStoredKeyCombination(-key) & ~ModifierMask);
    else
        pathIndex_[toStoredKeyCombination(key) & ~ModifierMask] = index;
}

// Searches by value, since the table maps keys to paths. Several keys may lead to one path, and
// the first one found is returned, in stored form without modifiers. The result is 0 when the path
// has no key.
int Korvane::pathKey(int index) const
{
    for (auto it = pathIndex_.constBegin(); it != pathIndex_.constEnd(); ++it)
        if (it.value() == index)
            return it.key();
    return 0;
}

QtKeyboardModifiers Korvane::playPathKeyboardModifiers() const
{
    return playPathKeyboardModifiers_;
}

QtKeyboardModifiers Korvane::addKeyFrameKeyboardModifiers() const
{
    return addKeyFrameKeyboardModifiers_;
}

// Kept as button-state bits so that handlePathKey() can compare them directly with those of the
// event. The comparison is exact: with Alt (0x400) set, Shift+Alt (0x500) does not match.
void Korvane::setPlayPathKeyboardModifiers(QtKeyboardModifiers modifiers)
{
    playPathKeyboardModifiers_ = toButtonStateForm(modifiers) & ModifierMask;
}

void Korvane::setAddKeyFrameKeyboardModifiers(QtKeyboardModifiers modifiers)
{
    addKeyFrameKeyboardModifiers_ = toButtonStateForm(modifiers) & ModifierMask;
}

// ---------------------------------------------------------------------------
// Older names of the path-key operations

#ifndef KORVANE_DISABLE_DEPRECATED
int Korvane::keyFrameKey(int index) const
{
    warn(logViewer(), QStringLiteral("keyFrameKey has been renamed pathKey."));
    return pathKey(index);
}

QtKeyboardModifiers Korvane::addKeyFrameStateKey() const
{
    warn(logViewer(), QStringLiteral("addKeyFrameStateKey has been renamed addKeyFrameKeyboardModifiers"));
    return addKeyFrameKeyboardModifiers();
}

QtKeyboardModifiers Korvane::playPathStateKey() const
{
    warn(logViewer(), QStringLiteral("playPathStateKey has been renamed playPathKeyboardModifiers"));
    return playPathKeyboardModifiers();
}

QtKeyboardModifiers Korvane::playKeyFramePathStateKey() const
{
    warn(logViewer(), QStringLiteral("playKeyFramePathStateKey has been renamed playPathKeyboardModifiers."));
    return playPathKeyboardModifiers();
}
#endif

#if KORVANE_BUILD_DEPRECATED
// The arguments are in the opposite order to setPathKey(). A negative key still removes the
// binding of that key, whatever the index.
void Korvane::setKeyFrameKey(int index, int key)
{
    warn(logViewer(), QStringLiteral("setKeyFrameKey is deprecated, use setPathKey instead, with swapped parameters."));
    setPathKey(key, index);
}

void Korvane::setAddKeyFrameStateKey(int buttonState)
{
    warn(logViewer(), QStringLiteral("setAddKeyFrameStateKey has been renamed setAddKeyFrameKeyboardModifiers"));
    // The mask drops any mouse-button bits from the old button state before the conversion: 0x401
    // gives 0x400.
    setAddKeyFrameKeyboardModifiers(buttonState & ModifierMask);
}

void Korvane::setPlayPathStateKey(int buttonState)
{
    warn(logViewer(), QStringLiteral("setPlayPathStateKey has been renamed setPlayPathKeyboardModifiers"));
    setPlayPathKeyboardModifiers(buttonState & ModifierMask);
}

void Korvane::setPlayKeyFramePathStateKey(int buttonState)
{
    warn(logViewer(), QStringLiteral("setPlayKeyFramePathStateKey has been renamed setPlayPathKeyboardModifiers."));
    setPlayPathKeyboardModifiers(buttonState & ModifierMask);
}
#endif

// ---------------------------------------------------------------------------
// Path-key presses

// The play modifiers are tested first, so they win when both sets are equal.
// Only presses that match one of the two sets restart the clock.
void Korvane::handlePathKey(int index, int modifiers)
{
    const bool play = modifiers == playPathKeyboardModifiers_;
    // Other modifiers leave the clock and previousPathId_ as they were, so such a press does not
    // break up a double press.
    if (!play && modifiers != addKeyFrameKeyboardModifiers_)
        return;

    QElapsedTimer& clock = pathKeyClock();
    // The test must come before the clock restarts, or the elapsed time would be near zero and any
    // repeat of the key would count as double. The clock does not record which modifiers were
    // used, so a play press and an add press of one key within the delay also count as a pair.
    const bool secondPress = clock.isValid() && clock.elapsed() < DoublePressDelay
                             && index == previousPathId_;
    // A double press restarts the clock as well. Play presses of one key at 0, 200 and 400 ms
    // therefore play, reset and reset again.
    clock.start();

    if (play) {
        if (secondPress) {
            camera()->resetPath(index);
        } else {
            if (index != previousPathId_) {
                // The previous path may have been deleted or may not exist, hence the null test.
                // Only a path still being interpolated is reset before the new one is played.
                KeyFrameInterpolator* previous = camera()->keyFrameInterpolator(previousPathId_);
                if (previous && previous->interpolationIsStarted())
                    previous->resetInterpolation();
            }
            camera()->playPath(index);
        }
    } else if (secondPress) {
        // The first press of the pair has already added a key frame, and this one removes the
        // whole path with it. After a deletion a third quick press finds no path and does nothing.
        if (KeyFrameInterpolator* path = camera()->keyFrameInterpolator(index)) {
            disconnect(path, &KeyFrameInterpolator::interpolated, this, &Korvane::updateGL);
            // The count is read before deletePath(), while the interpolator can still be used. One
            // key frame is reported as a position, more as a path.
            if (path->numberOfKeyFrames() > 1)
                displayMessage(QStringLiteral("Path %1 deleted").arg(index));
            else
                displayMessage(QStringLiteral("Position %1 deleted").arg(index));
            camera()->deletePath(index);
        }
    } else {
        // Must be read before the key frame is added, since adding the first one can create the
        // interpolator. A new interpolator has to be connected to updateGL() for its playback to
        // be drawn.
        const bool existed = camera()->keyFrameInterpolator(index) != nullptr;
        camera()->addKeyFrameToPath(index);
        if (KeyFrameInterpolator* path = camera()->keyFrameInterpolator(index)) {
            if (!existed)
                connect(path, &KeyFrameInterpolator::interpolated, this, &Korvane::updateGL,
                        Qt::UniqueConnection);
            // Counted after the addition, so the third key frame of path 2 reads "Path 2, position
            // 3 saved".
            const int n = path->numberOfKeyFrames();
            if (n == 1)
                displayMessage(QStringLiteral("Position %1 saved").arg(index));
            else
                displayMessage(QStringLiteral("Path %1, position %2 saved").arg(index).arg(n));
        }
    }
    // Set last, because the double-press test and the reset of the previous path both need the old
    // value.
    previousPathId_ = index;
}

// ---------------------------------------------------------------------------
// Key events and actions

void Korvane::keyPressEvent(QKeyEvent* event)
{
    // Tries the action shortcuts, then the path keys, then the base class. A shortcut on a path
    // key with the same modifiers therefore hides the path operation.
    const int combination = keyCombinationOf(event);
    const int key = combination & ~ModifierMask;
    // The base class gets keys that have no stored form; QWidget ignores unhandled key events,
    // which lets the parent widget receive them.
    if (key == 0) {
        KORVANE_GL_WIDGET::keyPressEvent(event);
        return;
    }

    for (auto it = keyboardBinding_.constBegin(); it != keyboardBinding_.constEnd(); ++it) {
        // Modifiers must match exactly: the plain key and the same key with Shift are different
        // shortcuts.
        if (it.value() == combination) {
            handleKeyboardAction(it.key());
            return;
        }
    }

    // Looked up without modifiers, as setPathKey() stores it; handlePathKey() decides what the
    // modifiers mean. A press whose modifiers fit neither set is still consumed here and does not
    // reach the base class.
    const auto path = pathIndex_.constFind(key);
    if (path != pathIndex_.constEnd()) {
        handlePathKey(path.value(), combination & ModifierMask);
        updateGL();
        return;
    }

    KORVANE_GL_WIDGET::keyPressEvent(event);
}

void Korvane::handleKeyboardAction(KeyboardAction action)
{
    ManipulatedCameraFrame* frame = camera()->frame();
    switch (action) {
    case TOGGLE_WORLD_AXIS:
        setAxisIsDrawn(!axisIsDrawn());
        break;
    case TOGGLE_XY_GRID:
        setGridIsDrawn(!gridIsDrawn());
        break;
    case TOGGLE_FPS:
        setFPSIsDisplayed(!FPSIsDisplayed());
        break;
    case TOGGLE_Z_BUFFER:
        setZBufferIsDisplayed(!zBufferIsDisplayed());
        break;
    case TOGGLE_TEXT:
        setTextIsEnabled(!textIsEnabled());
        break;
    case EXIT_PROGRAM:
        // States are saved first, while the viewers still exist; closing a window may destroy its
        // viewer and take it out of the pool.
        saveStateToFileForAllViewers();
        qApp->closeAllWindows();
        break;
    case SAVE_SCREENSHOT:
        saveSnapshot(false, false);
        break;
    case CHANGE_CAMERA_MODE:
        toggleCameraMode();
        // Asked after the switch, so the message names the new mode.
        displayMessage(cameraIsInRevolveMode() ? QStringLiteral("Camera in revolve around mode")
                                               : QStringLiteral("Camera in fly mode"),
                       2000);
        break;
    case TOGGLE_FULL_SCREEN:
        setFullScreen(!isFullScreen());
        break;
    case TOGGLE_STEREO:
        // Without left and right buffers, setStereoDisplay(true) shows a warning and leaves stereo
        // off.
        setStereoDisplay(!displaysInStereo());
        break;
    case START_STOP_ANIMATION:
        toggleAnimation();
        break;
    case OPEN_HELP:
        help();
        break;
    case TOGGLE_CAMERA_PATHS:
        setCameraIsEdited(!cameraIsEdited());
        break;
    case MOVE_CAMERA_LEFT:
        // The step is given along the camera's own axes and turned by inverseTransformOf() into
        // the coordinates translate() works in, so "left" follows the camera's orientation. Its
        // length grows with the fly speed: at 0.01 it is 0.1 scene units.
        frame->translate(frame->inverseTransformOf(Vec(-10.0f * frame->flySpeed(), 0.0f, 0.0f)));
        updateGL();
        break;
    case MOVE_CAMERA_RIGHT:
        frame->translate(frame->inverseTransformOf(Vec(10.0f * frame->flySpeed(), 0.0f, 0.0f)));
        updateGL();
        break;
    case MOVE_CAMERA_UP:
        frame->translate(frame->inverseTransformOf(Vec(0.0f, 10.0f * frame->flySpeed(), 0.0f)));
        updateGL();
        break;
    case MOVE_CAMERA_DOWN:
        frame->translate(frame->inverseTransformOf(Vec(0.0f, -10.0f * frame->flySpeed(), 0.0f)));
        updateGL();
        break;
    case INCREASE_FLY_SPEED:
        // The two speed keys undo each other apart from rounding: 0.02 goes up to 0.03 and back
        // down to 0.02. Neither sets a limit, and a speed of 0 stays 0, which also makes the four
        // move keys stand still.
        frame->setFlySpeed(frame->flySpeed() * 1.5f);
        break;
    case DECREASE_FLY_SPEED:
        frame->setFlySpeed(frame->flySpeed() * 2.0f / 3.0f);
        break;
    }
}

// ---------------------------------------------------------------------------
// Camera mode

bool Korvane::cameraIsInRevolveMode() const
{
    // No flag holds the mode; it is read from the mouse bindings. An application that unbinds the
    // camera's ROTATE action therefore also changes the answer.
    return mouseButtonState(CAMERA, ROTATE, true) != 0;
}

// The modifiers the camera currently uses are kept; the three plain double
// clicks are rewritten whatever they are.
void Korvane::toggleCameraMode()
{
    const bool revolve = cameraIsInRevolveMode();
    // Read before any binding is rewritten, from the action that marks the current mode. With
    // ROTATE on Control+Left (0x201) the modifiers are 0x200, and LOOK_AROUND then goes to 0x204.
    const int modifiers = mouseButtonState(CAMERA, revolve ? ROTATE : MOVE_FORWARD, true)
                          & ModifierMask;

    if (revolve) {
        camera()->frame()->updateFlyUpVector();
        // A spin still running from the revolve mode would otherwise keep turning the camera in
        // fly mode.
        camera()->frame()->stopSpinning();

        // Both branches bind the same five button combinations, so each mode takes over those of
        // the other. This one must replace ROTATE, or cameraIsInRevolveMode() would still report
        // the revolve mode.
        setMouseBinding(modifiers | LeftBit, CAMERA, MOVE_FORWARD);
        setMouseBinding(modifiers | MiddleBit, CAMERA, LOOK_AROUND);
        setMouseBinding(modifiers | RightBit, CAMERA, MOVE_BACKWARD);
        setMouseBinding(modifiers | LeftBit | MiddleBit, CAMERA, ROLL);
        setMouseBinding(modifiers | RightBit | MiddleBit, CAMERA, SCREEN_TRANSLATE);

        // The key starts with 0 rather than the camera's modifiers: the plain double clicks are
        // turned off even when the camera is moved with Control held.
        clickBinding_[ClickBindingKey{ 0, LeftBit, true, 0 }] = NO_CLICK_ACTION;
        clickBinding_[ClickBindingKey{ 0, MiddleBit, true, 0 }] = NO_CLICK_ACTION;
        clickBinding_[ClickBindingKey{ 0, RightBit, true, 0 }] = NO_CLICK_ACTION;

        setWheelBinding(modifiers, CAMERA, MOVE_FORWARD);
    } else {
        // Binding ROTATE again is what makes cameraIsInRevolveMode() true.
        setMouseBinding(modifiers | LeftBit, CAMERA, ROTATE);
        setMouseBinding(modifiers | MiddleBit, CAMERA, ZOOM);
        setMouseBinding(modifiers | RightBit, CAMERA, TRANSLATE);
        setMouseBinding(modifiers | LeftBit | MiddleBit, CAMERA, SCREEN_ROTATE);
        setMouseBinding(modifiers | RightBit | MiddleBit, CAMERA, SCREEN_TRANSLATE);

        // Restores fixed actions, not the ones in place before fly mode, so an application's own
        // choice for these double clicks is lost after switching there and back.
        clickBinding_[ClickBindingKey{ 0, LeftBit, true, 0 }] = ALIGN_CAMERA;
        clickBinding_[ClickBindingKey{ 0, MiddleBit, true, 0 }] = SHOW_ENTIRE_SCENE;
        clickBinding_[ClickBindingKey{ 0, RightBit, true, 0 }] = CENTER_SCENE;

        // The wheel uses the same modifiers as the buttons, so the whole camera control stays
        // under one modifier set.
        setWheelBinding(modifiers, CAMERA, ZOOM);
    }
}
