// Check that mouse-driven camera motion allocates nothing per event: counts the
// heap allocations (operator new in every form, malloc, calloc, realloc and the
// aligned allocators) made on the GUI thread while a shown viewer handles
// synthetic mouse move events of ROTATE, TRANSLATE and ZOOM drags and wheel
// steps, each one repainting the viewer as the camera frame's manipulated()
// signal asks. Every case is warmed up first (shaders, caches, timers), then
// measured over many events.
//
// The events are sent straight to the widget with QApplication::sendEvent(),
// as the window system's events reach it after Qt's own queueing (which is
// Qt's affair, not the viewer's). The repaint of a bare QGLWidget is counted
// too: what the OpenGL driver and the buffer swap allocate is not the
// viewer's, and is subtracted when it is not zero.
//
// Usage: bench_viewer_alloc [events per case]   (default 400)
//        KORVANE_ALLOC_TRACE=1 prints the call stack of the first few
//        allocations counted in each case.
// Prints the allocations per event of each case and exits with status 1 when
// one of the viewer's figures is not 0. Needs a display with GLX.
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
std::atomic<long> allocations{ 0 };
thread_local bool countedThread = false;
thread_local bool inTrace = false;
int traceBudget = 0;

void traceAllocation()
{
    if (traceBudget <= 0 || inTrace)
        return;
    inTrace = true;
    --traceBudget;
    void* frames[24];
    const int n = backtrace(frames, 24);
    const char header[] = "--- allocation:\n";
    (void)!write(2, header, sizeof header - 1);
    backtrace_symbols_fd(frames, n, 2);
    inTrace = false;
}

inline void count()
{
    if (counting.load(std::memory_order_relaxed) && countedThread && !inTrace) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        traceAllocation();
    }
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

// Allocations made on this thread by `events` calls of step(i), after
// `warmUp` calls that are not counted.
template <typename Step>
long countAllocations(int warmUp, int events, const char* name, Step step)
{
    for (int i = 0; i < warmUp; ++i)
        step(i);
    traceBudget = std::getenv("KORVANE_ALLOC_TRACE") ? 3 : 0;
    if (traceBudget)
        std::fprintf(stderr, "=== %s\n", name);
    allocations = 0;
    counting = true;
    for (int i = 0; i < events; ++i)
        step(warmUp + i);
    counting = false;
    return allocations.load();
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
    Korvane viewer;
    if (!showWidget(bare, 0) || !showWidget(viewer, 620)) {
        std::fprintf(stderr, "No window could be shown: a display with GLX is needed.\n");
        return 1;
    }
    // Spinning after a release would repaint behind the measurement's back.
    viewer.camera()->frame()->setSpinningSensitivity(1e9f);

    struct Result {
        const char* name;
        long count;
        bool viewer;
    };
    std::vector<Result> results;

    results.push_back({ "bare QGLWidget repaint (driver and swap)",
                        countAllocations(warmUp, events, "bare repaint",
                                         [&](int) { bare.updateGL(); }),
                        false });
    results.push_back({ "viewer repaint, no event",
                        countAllocations(warmUp, events, "viewer repaint",
                                         [&](int) { viewer.updateGL(); }),
                        true });

    const struct {
        const char* name;
        Qt::MouseButton button;
    } drags[] = {
        { "ROTATE drag (left button), per move", Qt::LeftButton },
        { "TRANSLATE drag (right button), per move", Qt::RightButton },
        { "ZOOM drag (middle button), per move", Qt::MiddleButton },
    };
    for (const auto& drag : drags) {
        sendMouse(viewer, QEvent::MouseButtonPress, pathPoint(0), drag.button, drag.button);
        const long n = countAllocations(warmUp, events, drag.name, [&](int i) {
            sendMouse(viewer, QEvent::MouseMove, pathPoint(i + 1), Qt::NoButton, drag.button);
        });
        sendMouse(viewer, QEvent::MouseButtonRelease, pathPoint(0), drag.button, Qt::NoButton);
        results.push_back({ drag.name, n, true });
        viewer.camera()->showEntireScene();
    }

    // Wheel steps go back and forth, so that the camera stays in place.
    results.push_back({ "ZOOM wheel step",
                        countAllocations(warmUp, events, "wheel",
                                         [&](int i) {
                                             sendWheel(viewer, QPoint(300, 200),
                                                       i % 2 ? 120 : -120);
                                         }),
                        true });

    const double driver = double(results[0].count) / events;
    std::printf("Heap allocations on the GUI thread per event, %d events per case after %d "
                "warm-up events\n",
                events, warmUp);
    bool ok = true;
    for (const Result& r : results) {
        const double perEvent = double(r.count) / events;
        if (r.viewer) {
            const double own = perEvent - driver;
            std::printf("  %-46s %8.3f  (viewer's own: %.3f)\n", r.name, perEvent, own);
            ok = ok && own <= 0.0;
        } else {
            std::printf("  %-46s %8.3f\n", r.name, perEvent);
        }
    }
    std::printf("Allocation-free mouse motion (target 0 per event): %s\n", ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
