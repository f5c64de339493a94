// Check that mouse-driven camera motion allocates nothing per event: counts the
// heap allocations (operator new in every form, malloc, calloc, realloc and the
// aligned allocators) made on the GUI thread while a shown viewer handles
// synthetic mouse move events of ROTATE, TRANSLATE and ZOOM drags and wheel
// steps, each one repainting the viewer as the camera frame's manipulated()
// signal asks. Every case is warmed up first (shaders, caches, timers), then
// measured over many events.
//
// The drags are measured on a plain viewer and on one with every decoration
// but the frame rate (grid, axes, message, revolve-point hint, camera edited
// with a path, depth view): the frame-rate text changes every 20 frames, and
// a text never drawn before is painted into a new texture, which allocates.
//
// The events are sent straight to the widget with QApplication::sendEvent(),
// as the window system's events reach it after Qt's own queueing (which is
// Qt's affair, not the viewer's). Each allocation is told apart by its call
// stack: one made inside the OpenGL driver (Mesa, LLVM, the GL dispatch
// libraries, Xlib/xcb for the buffer swap) belongs to the GL calls of the
// repaint, which a bare QGLWidget's repaint shows too; every other one (the
// viewer's, the library's, Qt's) counts against the target.
//
// Usage: bench_viewer_alloc [events per case]   (default 400)
//        KORVANE_ALLOC_TRACE=N prints the call stacks of the first N
//        allocations outside the driver in each case.
// Prints the allocations per event of each case and exits with status 1 when
// one of them is outside the driver. Needs a display with GLX.
#include <korvane/camera/camera.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/viewer/viewer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>
#include <QMouseEvent>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Counting allocator. Only the thread that turned counting on is counted, so
// that the OpenGL driver's rasterizer threads do not blur the figure.

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<bool> counting{ false };
long allocations = 0;       // every allocation of the counted thread
long driverAllocations = 0; // those made inside the OpenGL driver or Xlib/xcb
thread_local bool countedThread = false;
thread_local bool inCount = false;
int traceBudget = 0;

// Whether a code address lies in the OpenGL driver, its dispatch libraries,
// LLVM (llvmpipe's compiler) or the X client libraries.
bool inDriver(void* address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return false;
    const char* const name = info.dli_fname;
    for (const char* lib : { "_dri.so", "libGLX", "libGL.so", "libGLdispatch", "libglapi",
                             "libOpenGL", "libLLVM", "libX11", "libxcb", "libgallium" })
        if (std::strstr(name, lib))
            return true;
    return false;
}

void countAllocation()
{
    inCount = true;
    ++allocations;
    void* frames[48];
    const int n = backtrace(frames, 48);
    bool driver = false;
    for (int i = 1; i < n && !driver; ++i)
        driver = inDriver(frames[i]);
    if (driver) {
        ++driverAllocations;
    } else if (traceBudget > 0) {
        --traceBudget;
        const char header[] = "--- allocation:\n";
        (void)!write(2, header, sizeof header - 1);
        backtrace_symbols_fd(frames, n, 2);
    }
    inCount = false;
}

inline void count()
{
    if (counting.load(std::memory_order_relaxed) && countedThread && !inCount)
        countAllocation();
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size)
{
    count();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    count();
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p)
{
    __libc_free(p);
}
}

void* operator new(size_t size)
{
    count();
    if (void* p = __libc_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    count();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    count();
    if (void* p = __libc_memalign(size_t(alignment), size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }

// ---------------------------------------------------------------------------

namespace {

class BareWidget : public QGLWidget
{
protected:
    void paintGL() override { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
};

bool showWidget(QWidget& widget, int x)
{
    widget.resize(600, 400);
    widget.move(x, 0);
    widget.show();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        if (widget.windowHandle() && widget.windowHandle()->isExposed())
            return true;
        QThread::msleep(5);
    }
    return false;
}

void sendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(w.mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void sendWheel(QWidget& w, QPoint pos, int delta)
{
    QWheelEvent event(QPointF(pos), QPointF(w.mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}

// A pointer path that stays inside the window and never repeats a position
// twice in a row: a small circle around the centre.
QPoint pathPoint(int i)
{
    static const int dx[] = { 0, 3, 5, 6, 5, 3, 0, -3, -5, -6, -5, -3 };
    static const int dy[] = { 6, 5, 3, 0, -3, -5, -6, -5, -3, 0, 3, 5 };
    return QPoint(300 + 4 * dx[i % 12], 200 + 4 * dy[i % 12]);
}

struct Counts {
    long all;
    long driver;
};

// Allocations made on this thread by `events` calls of step(i), after
// `warmUp` calls that are not counted.
template <typename Step>
Counts countAllocations(int warmUp, int events, const char* name, Step step)
{
    for (int i = 0; i < warmUp; ++i)
        step(i);
    const char* const trace = std::getenv("KORVANE_ALLOC_TRACE");
    traceBudget = trace ? std::max(1, atoi(trace)) : 0;
    if (traceBudget)
        std::fprintf(stderr, "=== %s\n", name);
    allocations = 0;
    driverAllocations = 0;
    counting = true;
    for (int i = 0; i < events; ++i)
        step(warmUp + i);
    counting = false;
    return { allocations, driverAllocations };
}

} // namespace

int main(int argc, char** argv)
{
    countedThread = true;
    {
        // backtrace() loads its unwinder on first use.
        void* frame[1];
        backtrace(frame, 1);
    }

    QApplication app(argc, argv);
    const int events = argc > 1 ? std::max(10, atoi(argv[1])) : 400;
    const int warmUp = 50;

    BareWidget bare;
    Korvane plain;
    Korvane decorated;
    if (!showWidget(bare, 0) || !showWidget(plain, 620) || !showWidget(decorated, 1240)) {
        std::fprintf(stderr, "No window could be shown: a display with GLX is needed.\n");
        return 1;
    }
    decorated.setGridIsDrawn(true);
    decorated.setAxisIsDrawn(true);
    decorated.displayMessage(QStringLiteral("A message shown during the whole benchmark"),
                             24 * 3600 * 1000);
    decorated.setVisualHintsMask(1, 24 * 3600 * 1000);
    const korvane::Vec keys[] = { korvane::Vec(0.7f, 0.5f, 0.3f), korvane::Vec(-0.7f, 0.5f, 0.3f),
                                  korvane::Vec(-0.7f, -0.5f, 0.3f) };
    for (const korvane::Vec& p : keys) {
        decorated.camera()->setPosition(p);
        decorated.camera()->lookAt(korvane::Vec(0.0f, 0.0f, 0.0f));
        decorated.camera()->addKeyFrameToPath(1);
    }
    decorated.camera()->setViewDirection(korvane::Vec(0.0f, 0.0f, -1.0f));
    decorated.showEntireScene();
    decorated.setCameraIsEdited(true);
    decorated.setZBufferIsDisplayed(true);
    // Spinning after a release would repaint behind the measurement's back.
    plain.camera()->frame()->setSpinningSensitivity(1e9f);
    decorated.camera()->frame()->setSpinningSensitivity(1e9f);

    struct Result {
        const char* viewer;
        const char* name;
        Counts count;
    };
    std::vector<Result> results;

    results.push_back({ "bare QGLWidget", "repaint (driver and swap)",
                        countAllocations(warmUp, events, "bare repaint",
                                         [&](int) { bare.updateGL(); }) });
    const struct {
        const char* name;
        Korvane* viewer;
    } viewers[] = { { "plain viewer", &plain }, { "decorated viewer", &decorated } };
    const struct {
        const char* name;
        Qt::MouseButton button;
    } drags[] = {
        { "ROTATE drag (left button), per move", Qt::LeftButton },
        { "TRANSLATE drag (right button), per move", Qt::RightButton },
        { "ZOOM drag (middle button), per move", Qt::MiddleButton },
    };
    for (const auto& v : viewers) {
        Korvane& viewer = *v.viewer;
        results.push_back({ v.name, "repaint, no event",
                            countAllocations(warmUp, events, "viewer repaint",
                                             [&](int) { viewer.updateGL(); }) });
        for (const auto& drag : drags) {
            sendMouse(viewer, QEvent::MouseButtonPress, pathPoint(0), drag.button, drag.button);
            const Counts n = countAllocations(warmUp, events, drag.name, [&](int i) {
                sendMouse(viewer, QEvent::MouseMove, pathPoint(i + 1), Qt::NoButton, drag.button);
            });
            sendMouse(viewer, QEvent::MouseButtonRelease, pathPoint(0), drag.button, Qt::NoButton);
            results.push_back({ v.name, drag.name, n });
            viewer.camera()->setPosition(korvane::Vec(0.0f, 0.0f, 2.6f));
            viewer.camera()->setViewDirection(korvane::Vec(0.0f, 0.0f, -1.0f));
            viewer.camera()->setUpVector(korvane::Vec(0.0f, 1.0f, 0.0f));
            viewer.showEntireScene();
        }
        // Wheel steps go back and forth, so that the camera stays in place.
        results.push_back({ v.name, "ZOOM wheel step",
                            countAllocations(warmUp, events, "wheel",
                                             [&](int i) {
                                                 sendWheel(viewer, QPoint(300, 200),
                                                           i % 2 ? 120 : -120);
                                             }) });
    }

    std::printf("Heap allocations on the GUI thread per event, %d events per case after %d "
                "warm-up events\n",
                events, warmUp);
    std::printf("  %-17s %-40s %7s %7s %7s\n", "", "", "all", "driver", "others");
    bool ok = true;
    for (const Result& r : results) {
        const double all = double(r.count.all) / events;
        const double driver = double(r.count.driver) / events;
        std::printf("  %-17s %-40s %7.3f %7.3f %7.3f\n", r.viewer, r.name, all, driver,
                    all - driver);
        ok = ok && r.count.all == r.count.driver;
    }
    std::printf("(driver: made inside the OpenGL driver, LLVM or Xlib/xcb, for the GL calls "
                "of the repaint;\n others: the viewer's, the library's and Qt's)\n");
    std::printf("Allocation-free mouse motion, no allocation outside the driver (target 0 per "
                "event): %s\n",
                ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
