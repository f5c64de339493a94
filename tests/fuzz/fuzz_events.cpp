// Fuzz target of the viewer's event handling: the input is decoded into a
// sequence of operations on a shown viewer, the way a user's hands and an
// application's code would mix them:
//   - mouse presses, moves, releases, double clicks and wheel steps, with any
//     buttons and modifiers, inside and outside the window (a release without
//     a press and a press without a release included), and whole drags;
//   - key presses of every default shortcut and path key, with modifiers,
//     double presses of a path key, keys pressed in the middle of a drag;
//   - time going by (spinning, flying, paths playing, the animation and the
//     delayed wheel notification all run on timers);
//   - API calls: the manipulated frame replaced, removed or deleted (during a
//     drag too), a mouse grabber deleted, cameras swapped, buttons and keys
//     rebound, the camera mode toggled, the state file saved and restored,
//     raster and vectorial snapshots, the animation started and stopped, the
//     window resized, a selection.
// The scene has four named objects, a manipulated frame under a constraint,
// two mouse grabbers of the pool (a plain one and a second frame) and two
// camera paths. After every operation the camera's position and orientation
// must be finite, the orientation a unit quaternion, and selectedName() one of
// the drawn names or -1; anything else aborts with a message.
//
// Every input gets a new viewer (so that an input replays alone as in the run
// that found it), at most kMaxOperations operations and about kBudgetMs of
// time: libFuzzer runs it with -timeout=1. Files are
// written in a temporary directory made once per process. Modal boxes are
// rejected by a ModalAnswerer; warnings are expected and dropped.
#include "modalanswerer.h"

#include <korvane/camera/camera.h>
#include <korvane/frames/constraint.h>
#include <korvane/interaction/manipulatedframe.h>
#include <korvane/interaction/mousegrabber.h>
#include <korvane/vectorial/vectorialoptions.h>
#include <korvane/viewer/viewer.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

using namespace korvane;

constexpr int kMaxOperations = 32;
// No operation starts once the input has run for this long, and the waits end
// there: the window, the first feedback render of a new context and the first
// dialog already take some 100 ms each in a sanitizer build. The delayed wheel
// notification (400 ms) is still reached by an early wait.
constexpr qint64 kBudgetMs = 450;
// The slow operations (a vectorial snapshot with the axis and grid shown takes
// 400 ms there, a dialog or the help window up to 150 ms) only start before
// this time; later they are decoded and skipped.
constexpr qint64 kSlowBeforeMs = 150;
// The names drawWithNames() gives its objects.
constexpr int kNames[] = { 3, 7, 11, 42 };

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_events: %s\n", what);
    std::abort();
}

// Reads the input byte by byte; 0 once it is exhausted.
class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return position_ >= size_; }
    int byte() { return position_ < size_ ? data_[position_++] : 0; }
    int below(int n) { return byte() % n; }
    bool flag() { return byte() & 1; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A plain grabber: a square of 12 pixels around the projection of a point.
class Spot : public MouseGrabber
{
public:
    explicit Spot(const Vec& position) : position_(position) {}
    void checkIfGrabsMouse(int x, int y, const Camera* const camera) override
    {
        const Vec p = camera->projectedCoordinatesOf(position_);
        setGrabsMouse(std::fabs(x - p.x) < 12.0f && std::fabs(y - p.y) < 12.0f);
    }

protected:
    void mouseMoveEvent(QMouseEvent* const event, Camera* const camera) override
    {
        // Drags the spot in the screen plane, as an application's handle would.
        const Vec p = camera->projectedCoordinatesOf(position_);
        position_ = camera->unprojectedCoordinatesOf(Vec(event->x(), event->y(), p.z));
    }
    void wheelEvent(QWheelEvent* const event, Camera* const) override
    {
        position_.z += 0.001f * event->angleDelta().y();
    }

private:
    Vec position_;
};

// The scene: four named objects (two triangles, a quad and a line), the
// manipulated frame's object drawn in its coordinates, and an animated angle.
class EventViewer : public Korvane
{
public:
    ManipulatedFrame* frame = nullptr;
    float angle = 0.0f;

protected:
    void draw() override { drawScene(false); }
    void drawWithNames() override { drawScene(true); }
    void animate() override { angle += 3.0f; }

private:
    void drawScene(bool names)
    {
        for (int i = 0; i < 4; ++i) {
            glPushMatrix();
            if (i == 3 && frame)
                glMultMatrixd(frame->matrix());
            glTranslatef(-0.9f + 0.6f * i, 0.0f, 0.1f * i);
            if (i == 0)
                glRotatef(angle, 0.0f, 0.0f, 1.0f);
            if (names)
                glPushName(GLuint(kNames[i]));
            glColor3f(0.2f * i, 1.0f - 0.2f * i, 0.5f);
            if (i == 2) {
                glBegin(GL_LINES);
                glVertex3f(-0.2f, -0.2f, 0.0f);
                glVertex3f(0.2f, 0.2f, 0.3f);
            } else {
                glBegin(i == 1 ? GL_QUADS : GL_TRIANGLES);
                glVertex3f(-0.25f, -0.25f, 0.0f);
                glVertex3f(0.25f, -0.25f, 0.0f);
                glVertex3f(0.25f, 0.25f, 0.1f);
                if (i == 1)
                    glVertex3f(-0.25f, 0.25f, 0.1f);
            }
            glEnd();
            if (names)
                glPopName();
            glPopMatrix();
        }
    }
};

void dropMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

QTemporaryDir* files = nullptr;

// The default shortcuts and path keys, in Qt's values.
const int kKeys[] = {
    Qt::Key_A, Qt::Key_G, Qt::Key_F, Qt::Key_Z, Qt::Key_Question, Qt::Key_Escape, Qt::Key_S,
    Qt::Key_Space, Qt::Key_Return, Qt::Key_H, Qt::Key_C, Qt::Key_Left, Qt::Key_Right,
    Qt::Key_Up, Qt::Key_Down, Qt::Key_Plus, Qt::Key_Minus, Qt::Key_F1, Qt::Key_F2, Qt::Key_F3,
    Qt::Key_F12, Qt::Key_X, Qt::Key_Enter,
};

const Qt::MouseButton kButtons[] = { Qt::LeftButton, Qt::MiddleButton, Qt::RightButton };

Qt::KeyboardModifiers modifiersOf(int bits)
{
    Qt::KeyboardModifiers m;
    if (bits & 1)
        m |= Qt::ShiftModifier;
    if (bits & 2)
        m |= Qt::ControlModifier;
    if (bits & 4)
        m |= Qt::AltModifier;
    if (bits & 8)
        m |= Qt::MetaModifier;
    return m;
}

// The state of one input: the viewer, what it points to, and the buttons the
// decoded events hold down.
class Session
{
public:
    explicit Session(Input& input) : in_(input)
    {
        viewer_ = new EventViewer();
        viewer_->setStateFileName(files->filePath(QStringLiteral("state.xml")));
        viewer_->setSnapshotFileName(files->filePath(QStringLiteral("snapshot")));
        ownCamera_ = viewer_->camera();
        spareCamera_ = new Camera();
        constraint_ = new WorldConstraint();
        constraint_->setTranslationConstraint(AxisPlaneConstraint::PLANE, Vec(0.0f, 0.0f, 1.0f));
        constraint_->setRotationConstraint(AxisPlaneConstraint::AXIS, Vec(0.0f, 0.0f, 1.0f));
        cameraConstraint_ = new CameraConstraint(ownCamera_);
        cameraConstraint_->setTranslationConstraint(AxisPlaneConstraint::AXIS, Vec(1.0f, 0.0f, 0.0f));
        replaceFrame();
        spot_ = new Spot(Vec(-0.3f, 0.3f, 0.0f));
        handle_ = new ManipulatedFrame();
        handle_->setPosition(Vec(0.6f, -0.4f, 0.0f));
        handle_->setConstraint(cameraConstraint_);

        // Two camera paths, of two and three key frames.
        for (int k = 0; k < 5; ++k) {
            ownCamera_->setPosition(Vec(0.5f * k, -1.0f, 2.5f + 0.2f * k));
            ownCamera_->lookAt(Vec(0.0f, 0.0f, 0.0f));
            ownCamera_->addKeyFrameToPath(k < 2 ? 1 : 2);
        }
        viewer_->showEntireScene();
        viewer_->setMouseTracking(true);
        viewer_->resize(96, 72);
        viewer_->show();
        QElapsedTimer clock;
        clock.start();
        while (!viewer_->isValid() || !viewer_->windowHandle()
               || !viewer_->windowHandle()->isExposed()) {
            if (clock.elapsed() > 10000)
                fail("the viewer window never showed (no display?)");
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    ~Session()
    {
        // The viewer deletes its current camera: it gets its own back.
        viewer_->setCamera(ownCamera_);
        delete viewer_;
        delete spareCamera_;
        delete frame_;
        delete spot_;
        delete handle_;
        delete constraint_;
        delete cameraConstraint_;
        // Deferred deletions (help window pages, message boxes) happen now.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void run()
    {
        clock_.start();
        for (int i = 0; i < kMaxOperations && !in_.atEnd() && clock_.elapsed() < kBudgetMs; ++i) {
            operation(in_.below(24));
            if (!viewer_->isVisible()) // the Escape key closes every window
                viewer_->show();
            // Painting the whole screen at every event would exceed the time
            // allowed for one input: full screen lasts one operation.
            if (viewer_->isFullScreen())
                viewer_->setFullScreen(false);
            check();
        }
        // Whatever is still held is let go, and the timers run once more.
        wait(10);
        check();
    }

private:
    // One of the keys, with modifiers.
    void typeKey()
    {
        const int code = kKeys[in_.below(int(std::size(kKeys)))];
        key(code, modifiersOf(in_.byte()));
    }

    // A position in widget pixels, from a quarter of a window outside it on
    // every side.
    QPoint position()
    {
        const int x = in_.byte() * viewer_->width() * 3 / (2 * 255) - viewer_->width() / 4;
        const int y = in_.byte() * viewer_->height() * 3 / (2 * 255) - viewer_->height() / 4;
        return QPoint(x, y);
    }

    void mouse(QEvent::Type type, Qt::MouseButton button, const QPoint& pos,
               Qt::KeyboardModifiers modifiers)
    {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            held_ |= button;
        else if (type == QEvent::MouseButtonRelease)
            held_ &= ~Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(pos), QPointF(viewer_->mapToGlobal(pos)), button, held_,
                          modifiers);
        QApplication::sendEvent(viewer_, &event);
    }

    // Whether a slow operation may still start.
    bool slowAllowed() const { return clock_.elapsed() < kSlowBeforeMs; }

    void key(int code, Qt::KeyboardModifiers modifiers)
    {
        // Stereo (a message box), the snapshot dialog, help, closing every
        // window, full screen.
        const bool slow = code == Qt::Key_S || code == Qt::Key_H || code == Qt::Key_Escape
                          || code == Qt::Key_Return;
        if (slow && !slowAllowed())
            return;
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(viewer_, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        QApplication::sendEvent(viewer_, &release);
    }

    void wheel(const QPoint& pos, int delta, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(pos), QPointF(viewer_->mapToGlobal(pos)), QPoint(),
                          QPoint(0, delta), held_, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer_, &event);
    }

    // Runs the timers for about `ms` milliseconds, within the input's budget.
    void wait(int ms)
    {
        ms = int(qMin(qint64(ms), kBudgetMs - clock_.elapsed()));
        if (ms <= 0) {
            QApplication::processEvents();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (clock.elapsed() < ms)
                QThread::msleep(1);
        } while (clock.elapsed() < ms);
    }

    Qt::MouseButton button() { return kButtons[in_.below(3)]; }

    void drag()
    {
        const Qt::MouseButton b = button();
        const Qt::KeyboardModifiers m = modifiersOf(in_.byte());
        mouse(QEvent::MouseButtonPress, b, position(), m);
        const int steps = 1 + in_.below(6);
        for (int s = 0; s < steps; ++s) {
            const int what = in_.below(8);
            if (what == 0)
                typeKey();
            else if (what == 1)
                wait(in_.below(30));
            mouse(QEvent::MouseMove, Qt::NoButton, position(), m);
        }
        if (in_.below(4) != 0)
            mouse(QEvent::MouseButtonRelease, b, position(), m);
    }

    void replaceFrame()
    {
        ManipulatedFrame* old = frame_;
        frame_ = new ManipulatedFrame();
        frame_->setPosition(Vec(0.3f, 0.2f, 0.0f));
        frame_->setConstraint(constraint_);
        viewer_->setManipulatedFrame(frame_);
        viewer_->frame = frame_;
        delete old;
    }

    void deleteFrame()
    {
        delete frame_;
        frame_ = nullptr;
        viewer_->frame = nullptr;
    }

    void rebindMouse()
    {
        // Any non-empty set of buttons.
        const int state = 1 + in_.below(7);
        const int modifiers = in_.below(16) << 8;
        const int kind = in_.below(4);
        const auto handler = Korvane::MouseHandler(in_.below(2));
        const int action = in_.below(11);
        const bool option = in_.flag();
        const Qt::KeyboardModifiers keys = modifiersOf(in_.byte());
        const int before = in_.flag() ? int(kButtons[in_.below(3)]) : 0;
        switch (kind) {
        case 0:
            viewer_->setMouseBinding(state | modifiers, handler, Korvane::MouseAction(action),
                                     option);
            break;
        case 1:
            viewer_->setMouseBinding(state | modifiers, Korvane::ClickAction(action), option,
                                     before);
            break;
        case 2:
            viewer_->setWheelBinding(keys, handler, Korvane::MouseAction(action), option);
            break;
        default:
            viewer_->setHandlerKeyboardModifiers(handler, keys);
            break;
        }
    }

    void rebindKey()
    {
        const int code = kKeys[in_.below(int(std::size(kKeys)))];
        const int modifiers = int(modifiersOf(in_.byte()));
        const int kind = in_.below(4);
        const int target = in_.below(19);
        switch (kind) {
        case 0:
            viewer_->setShortcut(Korvane::KeyboardAction(target), code | modifiers);
            break;
        case 1:
            viewer_->setPathKey((target & 1) ? -code : code, target % 4);
            break;
        case 2:
            viewer_->setPlayPathKeyboardModifiers(modifiersOf(in_.byte()));
            break;
        default:
            viewer_->setAddKeyFrameKeyboardModifiers(modifiersOf(in_.byte()));
            break;
        }
    }

    void operation(int code)
    {
        switch (code) {
        case 0:
        case 1:
        case 4: {
            const Qt::MouseButton b = button();
            const QPoint p = position();
            mouse(code == 4 ? QEvent::MouseButtonRelease : QEvent::MouseButtonPress, b, p,
                  modifiersOf(in_.byte()));
            break;
        }
        case 2:
        case 3: {
            const QPoint p = position();
            mouse(QEvent::MouseMove, Qt::NoButton, p, modifiersOf(in_.byte()));
            break;
        }
        case 5: {
            // A double click comes after a press and a release, as Qt sends it.
            const Qt::MouseButton b = button();
            const QPoint p = position();
            const Qt::KeyboardModifiers m = modifiersOf(in_.byte());
            if (in_.flag()) {
                mouse(QEvent::MouseButtonPress, b, p, m);
                mouse(QEvent::MouseButtonRelease, b, p, m);
            }
            mouse(QEvent::MouseButtonDblClick, b, p, m);
            mouse(QEvent::MouseButtonRelease, b, p, m);
            break;
        }
        case 6: {
            const int delta = (in_.byte() - 128) * 8;
            const QPoint p = position();
            wheel(p, delta, modifiersOf(in_.byte()));
            break;
        }
        case 7:
        case 8:
            typeKey();
            break;
        case 9: {
            // The double press of a path key.
            const int k = Qt::Key_F1 + in_.below(3);
            const Qt::KeyboardModifiers m = modifiersOf(in_.byte());
            key(k, m);
            key(k, m);
            break;
        }
        case 10:
        case 11:
            drag();
            break;
        case 12: {
            static const int delays[] = { 0, 2, 5, 10, 20, 40, 80, 420 };
            wait(delays[in_.below(8)]);
            break;
        }
        case 13:
            switch (in_.below(3)) {
            case 0: replaceFrame(); break;
            case 1: viewer_->setManipulatedFrame(in_.flag() ? nullptr : handle_); break;
            default: deleteFrame(); break;
            }
            break;
        case 14:
            if (in_.flag()) {
                delete spot_;
                spot_ = in_.flag() ? new Spot(Vec(0.2f, -0.2f, 0.1f)) : nullptr;
            } else {
                delete handle_;
                handle_ = nullptr;
                if (in_.flag()) {
                    handle_ = new ManipulatedFrame();
                    handle_->setConstraint(cameraConstraint_);
                }
            }
            break;
        case 15:
            viewer_->setCamera(viewer_->camera() == ownCamera_ ? spareCamera_ : ownCamera_);
            break;
        case 16:
            rebindMouse();
            break;
        case 17:
            rebindKey();
            break;
        case 18:
            viewer_->toggleCameraMode();
            break;
        case 19: {
            const bool save = in_.flag();
            if (!slowAllowed())
                break;
            if (save)
                viewer_->saveStateToFile();
            else
                viewer_->restoreStateFromFile();
            break;
        }
        case 20: {
            // Every byte is read first, so that a skipped snapshot decodes the
            // rest of the input the same way.
            static const char* const formats[] = { "EPS", "PS", "XFIG" };
            const bool raster = in_.flag();
            const bool png = in_.flag();
            const QString format = QString::fromLatin1(formats[in_.below(3)]);
            const int options = in_.byte() & 0x3D;
            const int sort = in_.below(4);
            if (!slowAllowed())
                break;
            if (raster) {
                viewer_->setSnapshotFormat(png ? QStringLiteral("PNG") : QStringLiteral("JPEG"));
                viewer_->saveSnapshot(true, true);
            } else {
                viewer_->exportVectorialSnapshot(files->filePath(QStringLiteral("vectorial")),
                                                 format, options, sort);
            }
            break;
        }
        case 21:
            if (viewer_->animationIsStarted())
                viewer_->stopAnimation();
            else
                viewer_->startAnimation();
            break;
        case 22:
        {
            const int w = 1 + in_.below(160);
            viewer_->resize(w, 1 + in_.below(120));
        }
            break;
        default:
            switch (in_.below(4)) {
            case 0: viewer_->select(position()); break;
            case 1: viewer_->setMouseTracking(!viewer_->hasMouseTracking()); break;
            case 2: viewer_->camera()->addKeyFrameToPath(1 + in_.below(3)); break;
            default: viewer_->camera()->playPath(1 + in_.below(3)); break;
            }
            break;
        }
    }

    void check() const
    {
        const Camera* camera = viewer_->camera();
        const Vec p = camera->position();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            fail("the camera position is not finite");
        const Quaternion q = camera->orientation();
        double norm = 0.0;
        for (int i = 0; i < 4; ++i) {
            if (!std::isfinite(q[i]))
                fail("the camera orientation is not finite");
            norm += q[i] * q[i];
        }
        if (std::fabs(std::sqrt(norm) - 1.0) > 1e-3)
            fail("the camera orientation is not a unit quaternion");
        const int name = viewer_->selectedName();
        bool known = name == -1;
        for (int n : kNames)
            known = known || n == name;
        if (!known)
            fail("selectedName() is not a drawn name");
    }

    Input& in_;
    EventViewer* viewer_ = nullptr;
    Camera* ownCamera_ = nullptr;
    Camera* spareCamera_ = nullptr;
    WorldConstraint* constraint_ = nullptr;
    CameraConstraint* cameraConstraint_ = nullptr;
    ManipulatedFrame* frame_ = nullptr;
    Spot* spot_ = nullptr;
    ManipulatedFrame* handle_ = nullptr;
    Qt::MouseButtons held_;
    QElapsedTimer clock_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_events";
    static char* argv[] = { name, nullptr };
    qputenv("QT_QPA_PLATFORM", "xcb");
    qInstallMessageHandler(dropMessages);
    // Both live as long as the process: the fuzzer never returns from its loop.
    new QApplication(argc, argv);
    files = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz_events-XXXXXX"));
    if (!files->isValid())
        fail("no temporary directory");
    std::atexit([] { delete files; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Rejects every dialog the input brings up: file dialogs, stereo refusal,
    // overwrite questions.
    ModalAnswerer dialogs;
    Input input(data, size);
    Session session(input);
    session.run();
    return 0;
}
