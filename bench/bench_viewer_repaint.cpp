// Benchmark of the viewer's paint pipeline: the repaint of an empty scene with
// every decoration on (grid, axes, frame rate, message, revolve-point hint,
// camera edited with a path, depth view) against the repaint of a bare
// widget of the same kind (QGLWidget with Qt 5, QOpenGLWidget with Qt 6) and
// size that only clears its buffers. Every widget repaints synchronously
// (updateGL() with QGLWidget, buffer swap included; with QOpenGLWidget, the
// draw into its framebuffer object and Qt's composition of the window, see
// repaint()), followed by glFinish().
//
// The widgets are shown side by side and measured in short interleaved
// batches (the order rotates from batch to batch), so that a disturbance from
// another process hits every case alike. Each batch gives the ratio of each
// case's time to the bare widget's time in that batch; the figure is the
// median of those ratios. The target is a ratio of at most 1.2.
//
// Usage: bench_viewer_repaint [batches [frames per batch]]   (default 300 10)
//        bench_viewer_repaint --profile CASE FRAMES
// The second form only repaints one case (bare, plain, decorated, depth)
// FRAMES times after a warm-up, for instruction counts under
// valgrind --tool=callgrind: the difference between two runs with different
// FRAMES, divided by the difference of FRAMES, is the cost of one repaint.
// Needs a display with GLX (DISPLAY=:99 under Xvfb).
#include <korvane/camera/camera.h>
#include <korvane/viewer/viewer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using korvane::Vec;

#define KORVANE_STRINGIFY(x) #x
#define KORVANE_NAME_OF(x) KORVANE_STRINGIFY(x)
#define KORVANE_GL_WIDGET_NAME KORVANE_NAME_OF(KORVANE_GL_WIDGET)

namespace {

// The reference: a widget whose repaint only clears colour and depth.
// KORVANE_GL_WIDGET is the viewer's own base class.
class BareWidget : public KORVANE_GL_WIDGET
{
protected:
    void initializeGL() override { glClearColor(0.2f, 0.2f, 0.2f, 1.0f); }
#if QT_VERSION_MAJOR < 6
    // QOpenGLWidget sets the viewport of its framebuffer object itself.
    void resizeGL(int w, int h) override { glViewport(0, 0, w, h); }
#endif
    void paintGL() override { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
};

void repaint(KORVANE_GL_WIDGET& widget, int frames)
{
    for (int i = 0; i < frames; ++i) {
#if QT_VERSION_MAJOR >= 6
        // One frame of a QOpenGLWidget: drawn into its framebuffer object
        // (by updateGL() for a viewer, by the paint event for the bare
        // widget), then composed into the window and swapped by the update
        // request. repaint() would not do: Qt 6 defers a repaint that comes
        // less than a display refresh after the last composition.
        if (Korvane* const viewer = dynamic_cast<Korvane*>(&widget))
            viewer->updateGL();
        else
            widget.update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
#else
        widget.updateGL();
#endif
        glFinish();
    }
}

// Milliseconds per frame over one batch of synchronous repaints.
double timeBatch(KORVANE_GL_WIDGET& widget, int frames)
{
    QElapsedTimer clock;
    clock.start();
    repaint(widget, frames);
    return double(clock.nsecsElapsed()) / 1e6 / frames;
}

bool showWidget(QWidget& widget, int x, int y)
{
    widget.resize(600, 400);
    widget.move(x, y);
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

// Every decoration the viewer has, except the depth view, which the caller
// chooses.
void decorate(Korvane& viewer, bool depthView)
{
    viewer.setGridIsDrawn(true);
    viewer.setAxisIsDrawn(true);
    viewer.setFPSIsDisplayed(true);
    viewer.setTextIsEnabled(true);
    viewer.displayMessage(QStringLiteral("A message shown during the whole benchmark"),
                          24 * 3600 * 1000);
    viewer.setVisualHintsMask(1, 24 * 3600 * 1000);

    // A camera path of four key frames around the scene, drawn while the
    // camera is edited.
    korvane::Camera* const camera = viewer.camera();
    const Vec positions[] = { Vec(0.7f, 0.5f, 0.3f), Vec(-0.7f, 0.5f, 0.3f),
                              Vec(-0.7f, -0.5f, 0.3f), Vec(0.7f, -0.5f, 0.3f) };
    for (const Vec& p : positions) {
        camera->setPosition(p);
        camera->lookAt(Vec(0.0f, 0.0f, 0.0f));
        camera->addKeyFrameToPath(1);
    }
    viewer.showEntireScene();
    camera->setViewDirection(Vec(0.0f, 0.0f, -1.0f));
    viewer.showEntireScene();
    viewer.setCameraIsEdited(true);

    viewer.setZBufferIsDisplayed(depthView);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

struct Case {
    const char* key;
    const char* name;
    KORVANE_GL_WIDGET* widget;
    std::vector<double> times;
    std::vector<double> ratios;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    BareWidget bare;
    Korvane plain;
    Korvane decorated;
    Korvane depth;
    std::vector<Case> cases = {
        { "bare", "bare " KORVANE_GL_WIDGET_NAME " (clear only)", &bare, {}, {} },
        { "plain", "viewer, no decoration", &plain, {}, {} },
        { "decorated", "viewer, every decoration but the depth view", &decorated, {}, {} },
        { "depth", "viewer, every decoration with the depth view", &depth, {}, {} },
    };

    const bool profile = argc > 1 && std::strcmp(argv[1], "--profile") == 0;
    if (profile && argc < 4) {
        std::fprintf(stderr, "Usage: %s --profile bare|plain|decorated|depth FRAMES\n", argv[0]);
        return 2;
    }

    // Side by side, so that no window covers another one.
    const int positions[][2] = { { 0, 0 }, { 620, 0 }, { 0, 440 }, { 620, 440 } };
    for (size_t i = 0; i < cases.size(); ++i) {
        if (profile && std::strcmp(cases[i].key, argv[2]) != 0)
            continue;
        if (!showWidget(*cases[i].widget, positions[i][0], positions[i][1])) {
            std::fprintf(stderr, "No window could be shown: a display with GLX is needed.\n");
            return 1;
        }
    }
    decorate(decorated, false);
    decorate(depth, true);

    if (profile) {
        for (Case& c : cases)
            if (std::strcmp(c.key, argv[2]) == 0) {
                repaint(*c.widget, 50); // warm-up: shaders, text textures
                repaint(*c.widget, std::max(0, atoi(argv[3])));
                return 0;
            }
        std::fprintf(stderr, "Unknown case %s\n", argv[2]);
        return 2;
    }

    const int batches = argc > 1 ? std::max(5, atoi(argv[1])) : 300;
    const int frames = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    for (Case& c : cases)
        repaint(*c.widget, 50);

    for (int b = 0; b < batches; ++b) {
        std::vector<double> times(cases.size());
        for (size_t k = 0; k < cases.size(); ++k) {
            const size_t i = (k + size_t(b)) % cases.size();
            times[i] = timeBatch(*cases[i].widget, frames);
        }
        for (size_t i = 0; i < cases.size(); ++i) {
            cases[i].times.push_back(times[i]);
            cases[i].ratios.push_back(times[i] / times[0]);
        }
    }

    std::printf("Repaint of a 600 x 400 window: %d interleaved batches of %d frames per case\n",
                batches, frames);
    std::printf("  %-46s %10s %8s %15s\n", "", "median", "ratio", "ratio quartiles");
    for (const Case& c : cases)
        std::printf("  %-46s %7.3f ms %8.3f %7.3f..%-7.3f\n", c.name, median(c.times),
                    median(c.ratios), quantile(c.ratios, 0.25), quantile(c.ratios, 0.75));
    const double withDepth = median(cases[3].ratios);
    const double withoutDepth = median(cases[2].ratios);
    std::printf("Ratio, every decoration on / bare widget: %.3f (target <= 1.2): %s\n", withDepth,
                withDepth <= 1.2 ? "met" : "NOT met");
    std::printf("Ratio, every decoration but the depth view / bare widget: %.3f (target <= 1.2): %s\n",
                withoutDepth, withoutDepth <= 1.2 ? "met" : "NOT met");
    return 0;
}
