// The viewer widget Korvane: an OpenGL widget that an application subclasses
// to show its scene with a camera, mouse and keyboard control, decorations,
// selection, a state file and snapshots.
//
// Sections of the class (each implemented in its own viewer_*.cpp file):
//   lifecycle and paint pipeline   viewer_lifecycle.cpp
//   drawing helpers, visual hints  viewer_drawing.cpp
//   mouse bindings and dispatch    viewer_mouse.cpp
//   selection                      viewer_selection.cpp
//   keyboard and path keys         viewer_keyboard.cpp
//   state file                     viewer_state.cpp
//   snapshots                      viewer_snapshot.cpp
//   help window and about box      viewer_help.cpp
//   vectorial snapshots            viewer_vectorial.cpp
#ifndef KORVANE_VIEWER_VIEWER_H
#define KORVANE_VIEWER_VIEWER_H

#include <korvane/config.h>

#include <QtGlobal>

#include <utility>

// The widget the viewer derives from: QGLWidget with Qt 5, QOpenGLWidget
// (which renders into a framebuffer object that Qt composes) with Qt 6.
#if QT_VERSION_MAJOR >= 6
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#define KORVANE_GL_WIDGET QOpenGLWidget
#else
#include <QGLWidget>
#define KORVANE_GL_WIDGET QGLWidget
#endif

#include <korvane/camera/camera.h>
#include <korvane/geometry/vec.h>

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QTimer>

class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QTabWidget;
class QTimerEvent;
class QWheelEvent;

namespace korvane {
class ManipulatedFrame;
class MouseGrabber;
} // namespace korvane

/// A set of keyboard modifiers in the stored button-state form (Shift 0x100,
/// Control 0x200, Alt 0x400, Meta 0x800); Qt's modifier values and the
/// accelerator form are accepted wherever such a set is passed.
typedef int QtKeyboardModifiers;

/// A mouse binding written the Qt 5 way, `Qt::ControlModifier | Qt::LeftButton`,
/// matches two of Qt's own operators equally well (the compiler warns that the
/// call is ambiguous). These exact matches give the combined int the binding
/// setters expect.
constexpr int operator|(Qt::KeyboardModifier modifier, Qt::MouseButton button) noexcept
{
    return int(modifier) | int(button);
}
constexpr int operator|(Qt::MouseButton button, Qt::KeyboardModifier modifier) noexcept
{
    return int(modifier) | int(button);
}

/// The 3D viewer widget: derive from it and draw your scene.
///
/// Override init() to set up OpenGL and the scene (its size, the camera, the
/// state file), draw() to issue the OpenGL calls of the scene in world
/// coordinates, and, as needed, fastDraw(), animate(), drawWithNames(),
/// postSelection() and helpString(). The viewer supplies the rest: a camera
/// (camera()) fitted to the scene sphere, mouse and keyboard navigation with
/// configurable bindings, a manipulated frame moved with Control + mouse
/// (setManipulatedFrame()), mouse grabbers, selection with Shift + click,
/// animation, decorations (axes, grid, frame rate, messages), the XML state
/// file, raster and vectorial snapshots, and a help window (H) listing the
/// current bindings.
/// \code
/// class Viewer : public Korvane {
/// protected:
///     void init() override { setSceneRadius(2.0f); if (!restoreStateFromFile()) showEntireScene(); }
///     void draw() override { /* OpenGL calls */ }
/// };
/// \endcode
/// Every paint runs preDraw() (clear, load the camera's matrices), draw() (or
/// fastDraw() while the camera moves) and postDraw() (the decorations). Setters
/// repaint the viewer unless they are called from inside the paint.
///
/// Older names of renamed operations are marked deprecated (see
/// <korvane/korvane_export.h>) and still work.
class KORVANE_EXPORT Korvane : public KORVANE_GL_WIDGET
{
    Q_OBJECT

public:
    /// \name Construction and the viewer pool
    /// @{
    /// Each constructor builds the OpenGL widget with its arguments and then
    /// installs every default (camera, bindings, display flags, snapshot and
    /// state-file settings). The object name is set with setObjectName().
#if QT_VERSION_MAJOR >= 6
    /// With Qt 6 the context is always desktop OpenGL with the compatibility
    /// profile (selection and vectorial snapshots need the fixed-function
    /// pipeline), whatever the format or the application's default format
    /// asks for. Viewers in one window share their OpenGL objects; viewers in
    /// different windows share them when the application sets
    /// Qt::AA_ShareOpenGLContexts before creating its QApplication.
    /// shareWidget is accepted for code written for Qt 5.
    explicit Korvane(QWidget* parent = nullptr, const QOpenGLWidget* shareWidget = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    explicit Korvane(const QSurfaceFormat& format, QWidget* parent = nullptr,
                     const QOpenGLWidget* shareWidget = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
#else
    explicit Korvane(QWidget* parent = nullptr, const QGLWidget* shareWidget = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    explicit Korvane(QGLContext* context, QWidget* parent = nullptr,
                     const QGLWidget* shareWidget = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    explicit Korvane(const QGLFormat& format, QWidget* parent = nullptr,
                     const QGLWidget* shareWidget = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
#endif
    ~Korvane() override;

    /// Every live viewer, in creation order, and the position of one in it
    /// (-1 when absent).
    static const QList<Korvane*>& KorvanePool();
    static int KorvaneIndex(const Korvane* const viewer);
    /// @}

    /// \name Camera, manipulated frame and scene
    /// @{
    /// The viewer's camera (owned by the viewer).
    korvane::Camera* camera() const;
    /// The frame moved by the FRAME mouse bindings, or null.
    korvane::ManipulatedFrame* manipulatedFrame() const;
    /// The scene sphere, as the camera holds it.
    float sceneRadius() const;
    korvane::Vec sceneCenter() const;
    /// @}

    /// \name Display flags and colours
    /// @{
    bool axisIsDrawn() const;
    bool gridIsDrawn() const;
    bool FPSIsDisplayed() const;
    bool textIsEnabled() const;
    bool zBufferIsDisplayed() const;
    bool cameraIsEdited() const;
    bool displaysInStereo() const;
    bool isFullScreen() const;

    QColor backgroundColor() const;
    QColor foregroundColor() const;
    /// @}

    /// \name Animation and frame rate
    /// @{
    bool animationIsStarted() const;
    int animationPeriod() const;
    /// The frame rate measured over the last block of 20 frames (0 before).
    float currentFPS();
    /// @}

    /// \name Widget size
    /// @{
    QSize sizeHint() const override;
    float aspectRatio() const;
    using KORVANE_GL_WIDGET::resize;
    /// @}

#if QT_VERSION_MAJOR >= 6
    /// \name What QGLWidget offered
    /// @{
    /// The frame in the widget's framebuffer object as it is now (nothing is
    /// drawn): inside a paint, what has been drawn so far. In device pixels,
    /// opaque unless withAlpha.
    QImage grabFrameBuffer(bool withAlpha = false);
    /// @}
#endif

    /// \name Drawing helpers
    /// @{
    /// Static glyphs, drawn at the origin of the current model-view matrix.
    static void drawArrow(float length = 1.0f, float radius = -1.0f, int nbSubdivisions = 12);
    static void drawArrow(const korvane::Vec& from, const korvane::Vec& to,
                          float radius = -1.0f, int nbSubdivisions = 12);
    static void drawAxis(float length = 1.0f);
    static void drawGrid(float size = 1.0f, int nbSubdivisions = 10);

    /// Screen-coordinates mode: one unit is one widget pixel, y downwards
    /// (or upwards when the argument is true); stop restores both matrices.
    virtual void startScreenCoordinatesSystem(bool upward = false) const;
    virtual void stopScreenCoordinatesSystem() const;

    /// Text in the current OpenGL colour, (x, y) being the left end of its
    /// base line in widget pixels; nothing while text is disabled.
    void drawText(int x, int y, const QString& text, const QFont& font = QFont());
    /// Shows a message in the lower left corner for `delay` milliseconds.
    void displayMessage(const QString& message, int delay = 2000);

    /// Visual hints of mouse actions. Bit 1 of the mask: the revolve-around
    /// point. The bits are cleared `delay` ms later by resetVisualHints().
    virtual void drawVisualHints();
    virtual void setVisualHintsMask(int mask, int delay = 2000);

    /// The texture that copyBufferToTexture() fills, and the texture
    /// coordinates of the window's far corner in it.
    GLuint bufferTextureId() const;
    float bufferTextureMaxU() const;
    float bufferTextureMaxV() const;
    /// @}

    /// \name Mouse bindings
    /// A mouse state is one int: the buttons (Left 0x1, Right 0x2, Middle
    /// 0x4) OR the modifiers (Shift 0x100, Control 0x200, Alt 0x400, Meta
    /// 0x800). Every operation below also accepts the modifiers in the
    /// accelerator form (Meta 0x100000, Shift 0x200000, Control 0x400000,
    /// Alt 0x800000) and Qt's own values (Qt::ShiftModifier ...,
    /// Qt::LeftButton ...), such as Qt::ControlModifier | Qt::LeftButton.
    /// @{
    // The enumerations have int as their underlying type, so that a value
    // out of range given by a caller is an ordinary (refused) value rather
    // than undefined behaviour.
    enum MouseHandler : int { CAMERA, FRAME };
    enum MouseAction : int { NO_MOUSE_ACTION, ROTATE, ZOOM, TRANSLATE, MOVE_FORWARD, LOOK_AROUND,
                       MOVE_BACKWARD, SCREEN_ROTATE, ROLL, SCREEN_TRANSLATE, ZOOM_ON_REGION };
    enum ClickAction : int { NO_CLICK_ACTION, ZOOM_ON_PIXEL, ZOOM_TO_FIT, SELECT, SET_REVOLVE_POINT,
                       RESET_REVOLVE_POINT, CENTER_FRAME, CENTER_SCENE, SHOW_ENTIRE_SCENE,
                       ALIGN_FRAME, ALIGN_CAMERA };

    /// Stored-form conversions of a state (buttons or keys with modifiers).
    /// toButtonStateForm turns accelerator and Qt modifier bits into the
    /// button-state bits; toAcceleratorForm turns button-state modifier bits
    /// into accelerator bits. Values without such bits are returned unchanged.
    static int toButtonStateForm(int state);
    static int toAcceleratorForm(int state);

    /// A click binding: (modifiers, button, double click, buttons held before).
    /// A state is bound either to a motion or to a single click, never both.
    void setMouseBinding(int state, ClickAction action, bool doubleClick = false,
                         int buttonsBefore = Qt::NoButton);
    /// The application's description of one of its own mouse bindings, shown
    /// first in the help window. An empty description removes it.
    void setMouseBindingDescription(int state, QString description, bool doubleClick = false,
                                    int buttonsBefore = Qt::NoButton);

    /// The action bound to a mouse state, NO_MOUSE_ACTION when none.
    MouseAction mouseAction(int state) const;
    /// The handler (CAMERA or FRAME) bound to a mouse state, -1 when none.
    int mouseHandler(int state) const;
    int mouseButtonState(MouseHandler handler, MouseAction action, bool withConstraint = true) const;
    MouseAction wheelAction(QtKeyboardModifiers modifiers) const;
    int wheelHandler(QtKeyboardModifiers modifiers) const;
    int wheelButtonState(MouseHandler handler, MouseAction action, bool withConstraint = true) const;
    ClickAction clickAction(int state, bool doubleClick = false,
                            int buttonsBefore = Qt::NoButton) const;
    void getClickButtonState(ClickAction action, int& state, bool& doubleClick,
                             int& buttonsBefore) const;
    /// @}

    /// \name Mouse grabbers
    /// @{
    korvane::MouseGrabber* mouseGrabber() const;
    /// A disabled grabber never becomes this viewer's current grabber.
    bool mouseGrabberIsEnabled(const korvane::MouseGrabber* const mouseGrabber) const;
    void setMouseGrabberIsEnabled(const korvane::MouseGrabber* const mouseGrabber,
                                  bool enabled = true);
    /// @}

    /// \name Selection
    /// @{
    /// The name of the object found by the last selection, -1 when none.
    int selectedName() const;
    int selectBufferSize() const;
    int selectRegionWidth() const;
    int selectRegionHeight() const;
    /// The hit records of the last selection, for an endSelection() of the
    /// application's own.
    GLuint* selectBuffer();
    /// @}

    /// \name Keyboard shortcuts and path keys
    /// A key combination is one int: the key code OR the modifier bits. Key
    /// codes are stored as printable characters below 0x100 (letters upper
    /// case) and special keys from 0x1000 (Escape 0x1000, Return 0x1004,
    /// Left 0x1012, Up 0x1013, Right 0x1014, Down 0x1015, F1 0x1030 ... F12
    /// 0x103B); modifiers in the button-state form of the mouse bindings. The
    /// setters also accept the accelerator form of the modifiers (Shift
    /// 0x200000, Control 0x400000, Alt 0x800000, Meta 0x100000) and Qt's own
    /// values, such as Qt::CTRL | Qt::Key_H or Qt::Key_F1.
    /// @{
    enum KeyboardAction : int { TOGGLE_WORLD_AXIS, TOGGLE_XY_GRID, TOGGLE_FPS, TOGGLE_Z_BUFFER,
                          TOGGLE_TEXT, EXIT_PROGRAM, SAVE_SCREENSHOT, CHANGE_CAMERA_MODE,
                          TOGGLE_FULL_SCREEN, TOGGLE_STEREO, START_STOP_ANIMATION, OPEN_HELP,
                          TOGGLE_CAMERA_PATHS, MOVE_CAMERA_LEFT, MOVE_CAMERA_RIGHT,
                          MOVE_CAMERA_UP, MOVE_CAMERA_DOWN, INCREASE_FLY_SPEED,
                          DECREASE_FLY_SPEED };

    /// The action's key combination in the accelerator form; 0 when unbound.
    int shortcut(KeyboardAction action) const;
    /// The first key code, in ascending order, bound to the camera path
    /// `index` (stored key code, F1 is 0x1030); 0 when none.
    int pathKey(int index) const;
    /// Modifiers that play a path or add a key frame to it when pressed with
    /// a path key (button-state form).
    QtKeyboardModifiers playPathKeyboardModifiers() const;
    QtKeyboardModifiers addKeyFrameKeyboardModifiers() const;

    /// Converts a key combination given in any accepted form to the stored
    /// form, and a stored combination to Qt's own values.
    static int toStoredKeyCombination(int key);
    static int toQtKeyCombination(int key);
#if QT_VERSION_MAJOR >= 6
    /// Qt 6 combines a modifier and a key (Qt::CTRL | Qt::Key_S) into a
    /// QKeyCombination, whose conversion to int is deprecated: these take it
    /// as it is.
    static int toStoredKeyCombination(QKeyCombination key);
    void setShortcut(KeyboardAction action, QKeyCombination key);
    void setKeyDescription(QKeyCombination key, QString description);
    void setPathKey(QKeyCombination key, int index = 0);
#endif

#ifndef KORVANE_DISABLE_DEPRECATED
    /// Older names of shortcut(), pathKey(), addKeyFrameKeyboardModifiers()
    /// and, the last two, playPathKeyboardModifiers().
    KORVANE_DEPRECATED("use shortcut()") int keyboardAccelerator(KeyboardAction action) const;
    KORVANE_DEPRECATED("use pathKey()") int keyFrameKey(int index) const;
    KORVANE_DEPRECATED("use addKeyFrameKeyboardModifiers()")
    QtKeyboardModifiers addKeyFrameStateKey() const;
    KORVANE_DEPRECATED("use playPathKeyboardModifiers()")
    QtKeyboardModifiers playPathStateKey() const;
    KORVANE_DEPRECATED("use playPathKeyboardModifiers()")
    QtKeyboardModifiers playKeyFramePathStateKey() const;
#endif
    /// @}

    /// \name State file
    /// @{
    /// The state file this viewer uses: the stored name, numbered after the
    /// first viewer of the pool (.korvane1.xml for the second viewer).
    QString stateFileName() const;
    /// The whole viewer state as one element of tag `name`.
    virtual QDomElement domElement(const QString& name, QDomDocument& document) const;
    /// saveStateToFile() of every live viewer, in pool order.
    static void saveStateToFileForAllViewers();
    /// @}

    /// \name Snapshots
    /// @{
    /// Snapshot settings: the file name (stored as an absolute path), the
    /// format name ("PNG", "JPEG", "EPS" ...), the counter of numbered
    /// snapshots (-1 disables numbering) and the quality given to the image
    /// writer.
    QString snapshotFileName() const;
    QString snapshotFormat() const;
    int snapshotCounter() const;
    int snapshotQuality();
#ifndef KORVANE_DISABLE_DEPRECATED
    /// Older name of snapshotFileName().
    KORVANE_DEPRECATED("use snapshotFileName()") QString snapshotFilename() const;
#endif

    /// Grabs the frame on screen and saves it. Unless `automatic` is true and
    /// a file name is set, a file dialog asks for the name and the format;
    /// automatic snapshots are numbered while the counter is not negative.
    void saveSnapshot(bool automatic = false, bool overwrite = false);
    /// Plain C strings would otherwise pick the (bool, bool) overload.
    void saveSnapshot(const char* fileName, bool overwrite = false);

    /// Renders the current scene into an EPS, PS, XFig, PDF or SVG file
    /// without any dialog. `format` is "EPS", "PS", "XFIG", "PDF" or "SVG"
    /// (in any case), `options` a
    /// set of korvane::Vectorial::Option bits and `sortMethod` a
    /// korvane::Vectorial::SortMethod (<korvane/vectorial/vectorialoptions.h>).
    /// Returns true when the file was written; otherwise returns false, leaves
    /// any existing file of that name untouched, and puts the reason in
    /// errorMessage when it is not null.
    bool exportVectorialSnapshot(const QString& fileName, const QString& format, int options,
                                 int sortMethod, QString* errorMessage = nullptr);
    /// @}

    /// \name Help window texts
    /// Texts of the help window's tabs: the application's help (override it,
    /// rich text allowed), and HTML tables of the current keys and mouse
    /// bindings.
    /// @{
    virtual QString helpString() const;
    virtual QString keyboardString() const;
    virtual QString mouseString() const;
#if KORVANE_BUILD_DEPRECATED
    /// Older names of keyboardString() and mouseString().
    KORVANE_DEPRECATED("use keyboardString()") virtual QString shortcutBindingsString() const;
    KORVANE_DEPRECATED("use mouseString()") virtual QString mouseBindingsString() const;
#endif
    /// @}

Q_SIGNALS:
    /// Emitted by the default init(), once the OpenGL context is ready.
    void viewerInitialized();
    /// Emitted by preDraw(): connect a drawing function instead of deriving.
    void drawNeeded();
    /// Emitted at the end of every paint.
    void drawFinished(bool automatic);
    /// Emitted by the default animate().
    void animateNeeded();
    /// Emitted when the help window is opened.
    void helpRequired();
    void axisIsDrawnChanged(bool drawn);
    void gridIsDrawnChanged(bool drawn);
    void FPSIsDisplayedChanged(bool displayed);
    void textIsEnabledChanged(bool enabled);
    void cameraIsEditedChanged(bool edited);
    void zBufferIsDisplayedChanged(bool displayed);
    void stereoChanged(bool on);
    /// Emitted by select(const QMouseEvent*) before the selection.
    void pointSelected(const QMouseEvent* event);
    /// Emitted whenever setMouseGrabber() is called (null: no grabber).
    void mouseGrabberChanged(korvane::MouseGrabber* mouseGrabber);

public Q_SLOTS:
#if QT_VERSION_MAJOR >= 6
    /// Repaints now: the frame is drawn before this returns (a visible,
    /// initialised widget only, as with QGLWidget).
    void updateGL();
#endif
    /// \name Display toggles
    /// Each setter emits its change signal and repaints.
    /// @{
    void setAxisIsDrawn(bool draw = true);
    void setGridIsDrawn(bool draw = true);
    void setFPSIsDisplayed(bool display = true);
    void setTextIsEnabled(bool enable = true);
    void setZBufferIsDisplayed(bool display = true);
    void setCameraIsEdited(bool edit = true);
    void toggleAxisIsDrawn();
    void toggleGridIsDrawn();
    void toggleFPSIsDisplayed();
    void toggleTextIsEnabled();
    void toggleZBufferIsDisplayed();
    void toggleCameraIsEdited();
    /// @}

    /// \name Colours
    /// The background colour is also made the OpenGL clear colour of the
    /// current context; the foreground colour is used by the decorations.
    /// @{
    virtual void setBackgroundColor(const QColor& color);
    void setForegroundColor(const QColor& color);
    /// @}

    /// \name The scene sphere
    /// Forwarded to the camera, whose near and far planes enclose the sphere.
    /// @{
    void setSceneRadius(float radius);
    void setSceneCenter(const korvane::Vec& center);
    void setSceneBoundingBox(const korvane::Vec& min, const korvane::Vec& max);
    /// Moves the camera so that the whole scene sphere is visible, then repaints.
    void showEntireScene();
    /// @}

    /// \name Camera, manipulated frame and mouse grabber
    /// @{
    /// The viewer owns the camera that is current when it is destroyed; a
    /// camera replaced here is neither deleted nor changed. A null camera is
    /// ignored.
    void setCamera(korvane::Camera* const camera);
    /// The manipulated frame is not owned; null is allowed.
    void setManipulatedFrame(korvane::ManipulatedFrame* frame);
    /// Makes a grabber current (null: none), unless it is disabled for this viewer.
    void setMouseGrabber(korvane::MouseGrabber* mouseGrabber);
    /// @}

    /// \name Full screen and stereo
    /// @{
    /// Full screen applies to the viewer's top-level window, which comes back
    /// to its former position when full screen is left. Before the first
    /// OpenGL initialisation only the flag is stored; the window goes full
    /// screen shortly after it.
    void setFullScreen(bool fullScreen = true);
    void setStereoDisplay(bool stereo = true);
    void toggleFullScreen();
    void toggleStereoDisplay();
    /// @}

    /// \name Widget operations
    /// The widget's own operations, offered as slots.
    /// @{
    void resize(int width, int height);
    void setMouseTracking(bool enable);
    /// @}

    /// \name Animation
    /// While the animation runs, animate() then a repaint happen every
    /// animationPeriod() milliseconds (40 by default).
    /// @{
    void setAnimationPeriod(int period);
    virtual void startAnimation();
    virtual void stopAnimation();
    /// Advances the scene by one step; the default emits animateNeeded().
    virtual void animate();
    void toggleAnimation();
    /// @}

    /// \name Drawing helpers
    /// @{
    virtual void resetVisualHints();
    /// Copies the current read buffer into a texture whose sides are powers of
    /// two; the texture stays bound to GL_TEXTURE_2D.
    void copyBufferToTexture(GLint internalFormat, GLenum format = GL_NONE);
    /// @}

    /// \name Mouse bindings
    /// @{
    /// Binds a drag (buttons held with modifiers) to an action of the camera
    /// or of the manipulated frame; with withConstraint false the moved
    /// frame's constraint is suspended during the action. Removes the single
    /// click binding of the same state. An action the handler cannot do is
    /// refused with a warning.
    void setMouseBinding(int state, MouseHandler handler, MouseAction action,
                         bool withConstraint = true);
    /// Binds the wheel with these modifiers (ZOOM, MOVE_FORWARD or
    /// MOVE_BACKWARD; only ZOOM for FRAME).
    void setWheelBinding(QtKeyboardModifiers modifiers, MouseHandler handler,
                         MouseAction action, bool withConstraint = true);
    /// Moves every binding of one handler to a new modifier set.
    void setHandlerKeyboardModifiers(MouseHandler handler, QtKeyboardModifiers modifiers);
#ifndef KORVANE_DISABLE_DEPRECATED
    /// Older names of setHandlerKeyboardModifiers().
    KORVANE_DEPRECATED("use setHandlerKeyboardModifiers()")
    void setHandlerStateKey(MouseHandler handler, int buttonState);
    KORVANE_DEPRECATED("use setHandlerKeyboardModifiers()")
    void setMouseStateKey(MouseHandler handler, int buttonState);
#endif
    /// @}

    /// \name Selection
    /// @{
    /// Emits pointSelected(event), then selects at the event's position.
    virtual void select(const QMouseEvent* event);
    /// beginSelection(), drawWithNames(), endSelection(), postSelection().
    virtual void select(const QPoint& point);
    void setSelectBufferSize(int size);
    void setSelectRegionWidth(int width);
    void setSelectRegionHeight(int height);
    void setSelectedName(int id);
    /// @}

    /// \name Keyboard shortcuts and path keys
    /// @{
    /// A stored 0 never matches a key and is not listed in the help window.
    void setShortcut(KeyboardAction action, int key);
    /// The application's description of one of its own keys, listed first in
    /// the help window; an empty description removes the entry.
    void setKeyDescription(int key, QString description);

    /// Binds a key (no modifiers) to the camera path `index`; a negative key
    /// removes the binding of the key -key. Several keys may share an index.
    virtual void setPathKey(int key, int index = 0);
    virtual void setPlayPathKeyboardModifiers(QtKeyboardModifiers modifiers);
    virtual void setAddKeyFrameKeyboardModifiers(QtKeyboardModifiers modifiers);

    /// Rebinds the camera's buttons, double clicks and wheel between the
    /// revolve-around mode and the fly mode.
    void toggleCameraMode();

#ifndef KORVANE_DISABLE_DEPRECATED
    /// Older name of setShortcut().
    KORVANE_DEPRECATED("use setShortcut()")
    void setKeyboardAccelerator(KeyboardAction action, int key);
#endif
#if KORVANE_BUILD_DEPRECATED
    /// Older names of setPathKey() (with its arguments swapped),
    /// setPlayPathKeyboardModifiers() and setAddKeyFrameKeyboardModifiers().
    KORVANE_DEPRECATED("use setPathKey(key, index)")
    virtual void setKeyFrameKey(int index, int key);
    KORVANE_DEPRECATED("use setPlayPathKeyboardModifiers()")
    virtual void setPlayKeyFramePathStateKey(int buttonState);
    KORVANE_DEPRECATED("use setPlayPathKeyboardModifiers()")
    virtual void setPlayPathStateKey(int buttonState);
    KORVANE_DEPRECATED("use setAddKeyFrameKeyboardModifiers()")
    virtual void setAddKeyFrameStateKey(int buttonState);
#endif
    /// @}

    /// \name State file
    /// @{
    /// An empty name disables saving and restoring.
    void setStateFileName(const QString& name);
    /// Writes the state file (also done when the viewer is closed).
    virtual void saveStateToFile();
    /// Reads the state file, usually from init(); true when a file was read.
    virtual bool restoreStateFromFile();
    /// Applies an element written by domElement().
    virtual void initFromDOMElement(const QDomElement& element);
#ifndef KORVANE_DISABLE_DEPRECATED
    /// Older names; a non-empty file name first becomes the state file name.
    KORVANE_DEPRECATED("use saveStateToFile()")
    void saveToFile(const QString& fileName = QString());
    KORVANE_DEPRECATED("use restoreStateFromFile()")
    bool restoreFromFile(const QString& fileName = QString());
#endif
    /// @}

    /// \name Snapshots
    /// @{
    void setSnapshotFileName(const QString& name);
    void setSnapshotFormat(const QString& format);
    void setSnapshotCounter(int counter);
    void setSnapshotQuality(int quality);
    /// Lets the user choose the snapshot format; true when accepted.
    bool openSnapshotFormatDialog();
    /// Saves exactly under fileName in the current format, without dialog or
    /// numbering.
    void saveSnapshot(const QString& fileName, bool overwrite = false);
#ifndef KORVANE_DISABLE_DEPRECATED
    /// Older name of setSnapshotFileName().
    KORVANE_DEPRECATED("use setSnapshotFileName()") void setSnapshotFilename(const QString& name);
#endif
    /// @}

    /// \name Help window
    /// @{
    /// Opens (creating it once) the help window with its three tabs.
    virtual void help();
    /// The library's about box.
    virtual void aboutKorvane();
    /// @}

protected:
    /// \name Paint pipeline
    /// @{
    /// Called once the OpenGL context is ready; the default emits
    /// viewerInitialized(). Applications set up their OpenGL state here.
    virtual void init();
    /// Clears the buffers and loads the camera's matrices.
    virtual void preDraw();
    /// Stereo variant of preDraw(): the right eye, in the back-right buffer,
    /// when the argument is true.
    virtual void preDrawStereo(bool rightEye = true);
    /// The application's scene; empty by default.
    virtual void draw();
    /// Simplified scene drawn while the camera moves; draw() by default.
    virtual void fastDraw();
    /// The viewer's decorations, drawn after the scene.
    virtual void postDraw();
    /// @}

    /// \name Drawing helpers
    /// @{
    /// Draws the position of one OpenGL light: a sphere for a point light, an
    /// arrow and a cone for a spot, an arrow for a directional light.
    virtual void drawLight(GLenum light, float scale = 1.0f) const;
    /// @}

    /// \name Selection
    /// @{
    /// Puts OpenGL in selection mode with a pick matrix around the point.
    virtual void beginSelection(const QPoint& point);
    /// Draws every selectable object under one name of its own; empty here.
    virtual void drawWithNames();
    /// Reads the hit records and keeps the nearest object's name (-1: none).
    virtual void endSelection(const QPoint& point);
    /// Called once selectedName() is known; empty here.
    virtual void postSelection(const QPoint& point);
    /// @}

    /// \name Help window
    /// @{
    /// The help window; null before the first help().
    QTabWidget* helpWidget();
    /// @}

    /// \name Widget and OpenGL events
    /// @{
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
#if QT_VERSION_MAJOR >= 6
    /// Leaves the frame drawn by updateGL() to Qt's composition instead of
    /// drawing it once more.
    void paintEvent(QPaintEvent* event) override;
#endif

    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    void keyPressEvent(QKeyEvent* event) override;
    /// @}

protected Q_SLOTS:
    /// With Qt 6 there is no buffer swap to hold back (Qt composes the
    /// widget's framebuffer object): the call has no effect.
    void setAutoBufferSwap(bool on);

private Q_SLOTS:
    void delayedFullScreen();
    void hideMessage();

private:
    // Lifecycle and paint pipeline.
    void defaultConstructor();
    /// False when the context has no fixed-function pipeline (a core
    /// profile or OpenGL ES), which selection and feedback need.
    bool hasFixedFunctionPipeline() const;
    void drawVectorial();
    /// Connects (or disconnects) the interpolated() signal of every camera
    /// path and of the camera's own move interpolator to updateGL().
    void connectAllCameraKFIInterpolatedSignals(bool connection = true);
    void measureFrameRate();
    /// The frame rate as shown on screen: one decimal below 10 Hz, none above.
    static QString frameRateText(float rate);

    // Drawing helpers.
    /// A text drawn once into a texture, reused while it does not change.
    struct TextTexture {
        GLuint id;
        QSize size;       ///< device pixels
        QPointF origin;   ///< top left corner relative to the text position, widget pixels
        QSizeF extent;    ///< widget pixels
        quint64 lastUse;
    };
    void displayFPS();
    void displayZBuffer() const;
    const TextTexture* textTexture(const QString& text, const QFont& font, const QColor& color);
    void releaseTextTextures();

    // Mouse bindings.
    struct MouseActionBinding {
        MouseHandler handler;
        MouseAction action;
        bool withConstraint;
    };
    /// Ordered by buttons before, modifiers, button, then single before double.
    struct ClickBindingKey {
        int modifiers;
        int button;
        bool doubleClick;
        int buttonsBefore;
        bool operator<(const ClickBindingKey& other) const;
    };
    static QString mouseActionString(MouseAction action);
    static QString clickActionString(ClickAction action);
    /// The stored modifier bits of a set of Qt modifiers.
    static int modifiersState(Qt::KeyboardModifiers modifiers);
    /// The stored button bits of a set of Qt buttons.
    static int buttonsState(Qt::MouseButtons buttons);
    /// The click key of a state in any accepted form, the buttons held
    /// before being given as Qt buttons; and that of a press or double click.
    static ClickBindingKey clickKeyOf(int state, bool doubleClick, int buttonsBefore);
    static ClickBindingKey clickKeyOf(const QMouseEvent* event, bool doubleClick);
    /// Where a mouse or wheel event goes: the mouse grabber, the camera frame
    /// or the manipulated frame (defined in viewer_mouse.cpp).
    class EventTarget;
    void setDefaultMouseBindings();
    void performClickAction(ClickAction action, const QMouseEvent* const event);

    // Keyboard shortcuts and path keys.
    /// Some mouse binding rotates the camera with its constraint.
    bool cameraIsInRevolveMode() const;
    void handleKeyboardAction(KeyboardAction action);
    /// Plays, resets, extends or deletes the camera path `index`.
    void handlePathKey(int index, int modifiers);
    void setDefaultShortcuts();
    /// The stored key combination of a key event; its key code is 0 when the
    /// key has no stored form.
    static int keyCombinationOf(const QKeyEvent* event);

    // Snapshots.
    void initializeSnapshotFormats();
    /// Completes or corrects the extension of a name chosen in the file
    /// dialog; false when the name is refused.
    bool checkSnapshotFileName(QString& fileName, const QString& format);
    /// Writes the grabbed frame with the current format and quality.
    void writeSnapshot(const QString& fileName);
    /// The vectorial path of saveSnapshot(): asks for the options in the
    /// process-wide options dialog and renders the viewer's scene into
    /// fileName (format "EPS", "PS" or "XFIG") with a progress dialog.
    /// Returns 0 when the file was written and -1 when the user cancelled the
    /// dialog; throws std::runtime_error with the reason when the render fails.
    static int saveVectorialSnapshot(const QString& fileName, Korvane* viewer,
                                     const QString& format);
    /// The render shared by both paths: fills the renderer's parameters and
    /// renders into a temporary file of fileName's directory, renamed to
    /// fileName once complete. The progress dialog, when asked for, is shown
    /// during the render. Throws std::runtime_error on failure.
    void renderVectorial(const QString& fileName, int format, int options, int sortMethod,
                         bool showProgressDialog);
    /// The renderer's render callback: drawVectorial() of the viewer `param`.
    static void drawVectorialCallback(void* param);

    // Help window.
    /// The path keys as a compressed list (F1..F12); null when there are none.
    QString cameraPathKeysString() const;
    static QString keyString(int key);

    /// Gives the library's tests read access to private state.
    friend struct KorvaneTestPeer;

    static QList<Korvane*> KorvanePool_;
    /// Drops a grabber being destroyed from every viewer of the pool.
    static void forgetMouseGrabber(korvane::MouseGrabber* mouseGrabber);

    /// Camera and manipulated frame.
    korvane::Camera* camera_ = nullptr;
    float previousCameraZClippingCoefficient_ = 0.0f;
    korvane::ManipulatedFrame* manipulatedFrame_ = nullptr;
    bool manipulatedFrameIsACamera_ = false;

    /// Display flags.
    bool axisIsDrawn_ = false;
    bool gridIsDrawn_ = false;
    bool FPSIsDisplayed_ = false;
    bool zBufferIsDisplayed_ = false;
    bool textIsEnabled_ = true;
    bool cameraIsEdited_ = false;
    bool stereo_ = false;
    bool fullScreen_ = false;

    QColor backgroundColor_;
    QColor foregroundColor_;
    /// Position of the top-level window before it went full screen.
    QPoint prevPos_;

    /// Animation.
    bool animationStarted_ = false;
    int animationPeriod_ = 40;
    int animationTimerId_ = 0;

    /// Frame rate.
    QElapsedTimer fpsTime_;
    int fpsCounter_ = 0;
    QString fpsString_;
    float f_p_s_ = 0.0f;

    /// Temporary message.
    QString message_;
    bool displayMessage_ = false;
    QTimer messageTimer_;

    /// Repaints asked by setters happen only while this is true: it is false
    /// until the first initializeGL() has finished and during each paintGL().
    bool updateGLOK_ = false;
#if QT_VERSION_MAJOR >= 6
    /// The framebuffer object holds a frame drawn by updateGL() that Qt has
    /// not composed yet.
    bool frameAwaitsComposition_ = false;
#endif

    /// Visual hints and the buffer texture.
    int visualHint_ = 0;
    GLuint bufferTextureId_ = 0;
    float bufferTextureMaxU_ = 0.0f;
    float bufferTextureMaxV_ = 0.0f;
    int bufferTextureWidth_ = 0;
    int bufferTextureHeight_ = 0;
    GLint previousBufferTextureInternalFormat_ = 0;
    GLenum previousBufferTextureFormat_ = 0;
    QHash<QString, TextTexture> textTextures_;
    quint64 textTextureUses_ = 0;

    /// Mouse grabber.
    korvane::MouseGrabber* mouseGrabber_ = nullptr;
    bool mouseGrabberIsAManipulatedFrame_ = false;
    bool mouseGrabberIsAManipulatedCameraFrame_ = false;
    QSet<const korvane::MouseGrabber*> disabledMouseGrabbers_;
    /// Forgets a manipulated frame, as manipulated frame, when it is
    /// destroyed (grabbers are forgotten by forgetMouseGrabber()).
    QMetaObject::Connection manipulatedFrameDestroyed_;

    /// Mouse, wheel and click binding tables (stored button-state form).
    QMap<int, MouseActionBinding> mouseBinding_;
    QMap<int, MouseActionBinding> wheelBinding_;
    QMap<ClickBindingKey, ClickAction> clickBinding_;
    QMap<ClickBindingKey, QString> mouseDescription_;

    /// Keyboard shortcuts (stored form) and their descriptions, the
    /// application's key descriptions, and the path keys: key code -> camera
    /// path index.
    QMap<KeyboardAction, int> keyboardBinding_;
    QMap<KeyboardAction, QString> keyboardActionDescription_;
    QMap<int, QString> keyDescription_;
    QMap<int, int> pathIndex_;
    QtKeyboardModifiers playPathKeyboardModifiers_ = 0;
    QtKeyboardModifiers addKeyFrameKeyboardModifiers_ = 0x400;
    int previousPathId_ = 0;

    /// Selection.
    GLuint* selectBuffer_ = nullptr;
    int selectBufferSize_ = 0;
    int selectRegionWidth_ = 3;
    int selectRegionHeight_ = 3;
    int selectedObjectId_ = -1;

    /// State file.
    QString stateFileName_;

    /// Snapshots.
    QString snapshotFileName_;
    QString snapshotFormat_;
    int snapshotCounter_ = 0;
    int snapshotQuality_ = 95;

    /// Help window.
    QTabWidget* helpWidget_ = nullptr;
};

inline korvane::Camera* Korvane::camera() const { return camera_; }
inline korvane::ManipulatedFrame* Korvane::manipulatedFrame() const { return manipulatedFrame_; }
inline bool Korvane::axisIsDrawn() const { return axisIsDrawn_; }
inline bool Korvane::gridIsDrawn() const { return gridIsDrawn_; }
inline bool Korvane::FPSIsDisplayed() const { return FPSIsDisplayed_; }
inline bool Korvane::textIsEnabled() const { return textIsEnabled_; }
inline bool Korvane::zBufferIsDisplayed() const { return zBufferIsDisplayed_; }
inline bool Korvane::cameraIsEdited() const { return cameraIsEdited_; }
inline bool Korvane::displaysInStereo() const { return stereo_; }
inline bool Korvane::isFullScreen() const { return fullScreen_; }
inline QColor Korvane::backgroundColor() const { return backgroundColor_; }
inline QColor Korvane::foregroundColor() const { return foregroundColor_; }
inline bool Korvane::animationIsStarted() const { return animationStarted_; }
inline int Korvane::animationPeriod() const { return animationPeriod_; }
inline float Korvane::currentFPS() { return f_p_s_; }
inline void Korvane::setForegroundColor(const QColor& color) { foregroundColor_ = color; }
inline void Korvane::setAnimationPeriod(int period) { animationPeriod_ = period; }
inline void Korvane::toggleAxisIsDrawn() { setAxisIsDrawn(!axisIsDrawn_); }
inline void Korvane::toggleGridIsDrawn() { setGridIsDrawn(!gridIsDrawn_); }
inline void Korvane::toggleFPSIsDisplayed() { setFPSIsDisplayed(!FPSIsDisplayed_); }
inline void Korvane::toggleTextIsEnabled() { setTextIsEnabled(!textIsEnabled_); }
inline void Korvane::toggleZBufferIsDisplayed() { setZBufferIsDisplayed(!zBufferIsDisplayed_); }
inline void Korvane::toggleCameraIsEdited() { setCameraIsEdited(!cameraIsEdited_); }
inline void Korvane::toggleFullScreen() { setFullScreen(!fullScreen_); }
inline void Korvane::toggleStereoDisplay() { setStereoDisplay(!stereo_); }
inline void Korvane::toggleAnimation()
{
    if (animationStarted_)
        stopAnimation();
    else
        startAnimation();
}
inline void Korvane::resize(int width, int height) { KORVANE_GL_WIDGET::resize(width, height); }
inline void Korvane::setMouseTracking(bool enable) { KORVANE_GL_WIDGET::setMouseTracking(enable); }
#if QT_VERSION_MAJOR >= 6
inline void Korvane::setAutoBufferSwap(bool) {}
#else
inline void Korvane::setAutoBufferSwap(bool on) { QGLWidget::setAutoBufferSwap(on); }
#endif

inline GLuint Korvane::bufferTextureId() const
{
    return (bufferTextureId_ != 0 && glIsTexture(bufferTextureId_)) ? bufferTextureId_ : 0;
}
inline float Korvane::bufferTextureMaxU() const { return bufferTextureMaxU_; }
inline float Korvane::bufferTextureMaxV() const { return bufferTextureMaxV_; }

#if QT_VERSION_MAJOR >= 6
inline int Korvane::toStoredKeyCombination(QKeyCombination key)
{
    return toStoredKeyCombination(key.toCombined());
}
inline void Korvane::setShortcut(KeyboardAction action, QKeyCombination key)
{
    setShortcut(action, key.toCombined());
}
inline void Korvane::setKeyDescription(QKeyCombination key, QString description)
{
    setKeyDescription(key.toCombined(), std::move(description));
}
inline void Korvane::setPathKey(QKeyCombination key, int index)
{
    setPathKey(key.toCombined(), index);
}
#endif

inline korvane::MouseGrabber* Korvane::mouseGrabber() const { return mouseGrabber_; }

inline int Korvane::selectedName() const { return selectedObjectId_; }
inline int Korvane::selectBufferSize() const { return selectBufferSize_; }
inline int Korvane::selectRegionWidth() const { return selectRegionWidth_; }
inline int Korvane::selectRegionHeight() const { return selectRegionHeight_; }
inline GLuint* Korvane::selectBuffer() { return selectBuffer_; }
inline void Korvane::setSelectRegionWidth(int width) { selectRegionWidth_ = width; }
inline void Korvane::setSelectRegionHeight(int height) { selectRegionHeight_ = height; }
inline void Korvane::setSelectedName(int id) { selectedObjectId_ = id; }

#endif
