// Benchmark of the vectorial renderer on the interlocked-tori scene at its
// three sizes: for each sort method, with and without hidden-part removal,
// the time of each stage (capture in feedback mode, parsing, sorting, hidden
// part removal, EPS export), the primitives after each stage, the primitives
// written and the file size. The stages are run one by one with the
// renderer's own classes, in the order OmbrexRun runs them; one OmbrexRun per
// scene checks that it writes the same file.
//
// Usage: bench_vectorial [small] [medium] [large]   (default: all three)
// Needs a display with GLX (DISPLAY=:99 under Xvfb).
#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/feedbackparser.h>
#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/optimizer.h>
#include <korvane/vectorial/sortmethod.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <QTemporaryDir>

// After Qt's OpenGL headers, which must come before <GL/gl.h>.
#include "tori_scene.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace ombrex;

namespace {

struct Figures
{
    double captureMs = 0, parseMs = 0, sortMs = 0, visibilityMs = 0, exportMs = 0;
    int draws = 0;
    std::size_t parsed = 0, sorted = 0, written = 0;
    qint64 fileBytes = 0;
    double totalMs() const { return captureMs + parseMs + sortMs + visibilityMs + exportMs; }
};

toriscene::Size currentSize;

void drawCurrent(void*)
{
    toriscene::drawScene(currentSize);
}

double elapsedMs(QElapsedTimer& t)
{
    const double ms = t.nsecsElapsed() / 1e6;
    t.restart();
    return ms;
}

std::unique_ptr<SortMethod> makeSort(int method)
{
    if (method == NoSorting)
        return std::unique_ptr<SortMethod>(new DontSortMethod);
    if (method == BSPSort)
        return std::unique_ptr<SortMethod>(new BSPSortMethod);
    TopologicalSortMethod* t = new TopologicalSortMethod;
    t->setAdvanced(method == AdvancedTopologicalSort);
    return std::unique_ptr<SortMethod>(t);
}

// The stages of one render, timed one by one.
Figures runStages(int sortMethod, bool removeHidden, const QString& path)
{
    Figures f;
    QElapsedTimer timer;
    timer.start();

    // Capture, growing the buffer as the renderer does.
    static int size = 1000000;
    std::vector<float> buffer;
    GLint count = -1;
    while (count < 0) {
        buffer.assign(std::size_t(size), 0.0f);
        glFeedbackBuffer(size, GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        drawCurrent(nullptr);
        ++f.draws;
        count = glRenderMode(GL_RENDER);
        if (count < 0)
            size *= 2;
    }
    f.captureMs = elapsedMs(timer);

    OmbrexParams params;
    params.setFilename(path.toLocal8Bit().constData());
    PrimitiveList list;
    FeedbackParser parser;
    parser.parse(buffer.data(), count, list, params);
    f.parsed = list.size();
    f.parseMs = elapsedMs(timer);

    makeSort(sortMethod)->sort(list, params);
    f.sorted = list.size();
    f.sortMs = elapsedMs(timer);

    if (removeHidden) {
        VisibilityOptimizer visibility;
        visibility.optimize(list, params);
    }
    for (const Primitive* p : list)
        if (p)
            ++f.written;
    f.visibilityMs = elapsedMs(timer);

    GLfloat viewport[4];
    glGetFloatv(GL_VIEWPORT, viewport);
    EPSExporter exporter;
    exporter.setBoundingBox(viewport[0], viewport[1], viewport[0] + viewport[2], viewport[1] + viewport[3]);
    exporter.setBackgroundColor(1, 1, 1);
    exporter.exportFile(params.filename, list, params);
    f.exportMs = elapsedMs(timer);

    for (Primitive* p : list)
        delete p;
    f.fileBytes = QFileInfo(path).size();
    return f;
}

const char* sortName(int method)
{
    switch (method) {
    case NoSorting: return "no sorting";
    case BSPSort: return "BSP";
    case TopologicalSort: return "topological";
    default: return "adv. topological";
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);

    std::vector<std::pair<const char*, toriscene::Size>> sizes;
    const QStringList args = app.arguments().mid(1);
    for (const auto& s : {std::make_pair("small", toriscene::small), std::make_pair("medium", toriscene::medium),
                          std::make_pair("large", toriscene::large)})
        if (args.isEmpty() || args.contains(s.first))
            sizes.push_back(s);

    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "bench_vectorial: no OpenGL context (is DISPLAY set?)\n");
        return 1;
    }
    QOpenGLFramebufferObject fbo(toriscene::width, toriscene::height,
                                 QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo.bind();
    std::printf("OpenGL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    QTemporaryDir dir;
    for (const auto& s : sizes) {
        currentSize = s.second;
        // Warms up OpenGL, and grows the feedback buffer to the scene's size.
        const Figures warmUp = runStages(NoSorting, false, dir.filePath("warmup.eps"));
        if (warmUp.draws > 1)
            std::printf("(the feedback buffer grew: the first capture drew the scene %d times)\n",
                        warmUp.draws);
        std::printf("\nScene %s (k, nu, nv) = (%d, %d, %d): %d triangles, %d x %d\n", s.first, s.second.k,
                    s.second.nu, s.second.nv, toriscene::triangleCount(s.second), toriscene::width,
                    toriscene::height);
        std::printf("%-17s %-8s %9s %9s %10s %10s %9s %10s %8s %8s %8s %10s\n", "sort", "hidden", "capture",
                    "parse", "sort", "visibility", "export", "total", "parsed", "sorted", "written",
                    "file (kB)");
        for (int method : {NoSorting, BSPSort, TopologicalSort, AdvancedTopologicalSort}) {
            for (bool hidden : {false, true}) {
                const QString path = dir.filePath("bench.eps");
                const Figures f = runStages(method, hidden, path);
                std::printf("%-17s %-8s %6.1f ms %6.1f ms %7.1f ms %7.1f ms %6.1f ms %7.1f ms %8zu %8zu %8zu %10.0f\n",
                            sortName(method), hidden ? "removed" : "kept", f.captureMs, f.parseMs, f.sortMs,
                            f.visibilityMs, f.exportMs, f.totalMs(), f.parsed, f.sorted, f.written,
                            f.fileBytes / 1024.0);
                if (f.draws > 1)
                    std::printf("  (the feedback buffer grew: the scene was drawn %d times)\n", f.draws);
                std::fflush(stdout);
                QFile::remove(path);
            }
        }

        // The entry point itself on the default configuration (BSP, hidden
        // parts kept): same file, and its total time.
        const QString staged = dir.filePath("staged.eps"), direct = dir.filePath("direct.eps");
        runStages(BSPSort, false, staged);
        OmbrexParams params;
        params.setFilename(direct.toLocal8Bit().constData());
        QElapsedTimer timer;
        timer.start();
        OmbrexRun(drawCurrent, nullptr, params);
        const double ms = timer.nsecsElapsed() / 1e6;
        QFile a(staged), b(direct);
        a.open(QIODevice::ReadOnly);
        b.open(QIODevice::ReadOnly);
        std::printf("OmbrexRun (BSP, hidden kept): %.1f ms, %s file\n", ms,
                    a.readAll() == b.readAll() ? "same" : "DIFFERENT");
        QFile::remove(staged);
        QFile::remove(direct);
    }
    return 0;
}
