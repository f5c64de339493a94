// The depth sorts and the hidden-part removal give the same file whatever
// the number of threads of Qt's global pool: the occlusion graph is built
// region by region on several threads, and its edges must go into the lists
// in the order of the one-thread build, since that order decides the search
// and so the cuts and the order written; the removal walks screen tiles on
// several threads. Scenes of interlocked tori, where the advanced
// sort meets cycles and cuts primitives, through the whole OmbrexRun and
// through the sort alone on the same captured primitives.
#include <korvane/vectorial/feedbackparser.h>
#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/optimizer.h>
#include <korvane/vectorial/sortmethod.h>

#include "glcontext.h" // Qt's OpenGL headers before <GL/gl.h>
#include "stdoutcatcher.h"

#include "../../bench/tori_scene.h"

#include <QThreadPool>
#include <QtTest>

#include <vector>

using namespace ombrex;

namespace {

toriscene::Size currentSize;

void drawCurrent(void*)
{
    toriscene::drawScene(currentSize);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The primitives after the sort, as text: kind, vertices and colours.
QByteArray describe(const PrimitiveList& list)
{
    QByteArray out;
    for (const Primitive* p : list) {
        if (!p) {
            out += "-\n";
            continue;
        }
        out += QByteArray::number(p->vertexCount());
        for (int i = 0; i < p->vertexCount(); ++i) {
            const FeedbackVertex& v = p->colorVertex(i);
            out += ' ' + QByteArray::number(v.x(), 'g', 17) + ',' + QByteArray::number(v.y(), 'g', 17) + ','
                + QByteArray::number(v.z(), 'g', 17) + ',' + QByteArray::number(v.red(), 'g', 9);
        }
        out += '\n';
    }
    return out;
}

} // namespace

// Whether this test is built with ThreadSanitizer (gcc and clang spell it
// differently).
#if defined(__SANITIZE_THREAD__)
#define KORVANE_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVANE_UNDER_THREAD_SANITIZER 1
#endif
#endif
#ifndef KORVANE_UNDER_THREAD_SANITIZER
#define KORVANE_UNDER_THREAD_SANITIZER 0
#endif

class tst_SortThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameFile_data();
    void sameFile();
    void sameSortedList_data();
    void sameSortedList();
    void hiddenPartsByTiles_data();
    void hiddenPartsByTiles();

private:
    QByteArray render(int sortMethod, bool hidden, int threads, const QString& name);
    PrimitiveList capture();

    GLContext gl_;
    QTemporaryDir dir_;
    int defaultThreads_ = 1;
};

void tst_SortThreads::initTestCase()
{
    QVERIFY2(gl_.create(toriscene::width, toriscene::height), "no OpenGL context (is DISPLAY set?)");
    defaultThreads_ = QThreadPool::globalInstance()->maxThreadCount();
}

void tst_SortThreads::cleanupTestCase()
{
    QThreadPool::globalInstance()->setMaxThreadCount(defaultThreads_);
}

QByteArray tst_SortThreads::render(int sortMethod, bool hidden, int threads, const QString& name)
{
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    gl_.makeCurrent();
    const QString path = dir_.filePath(name + QString::number(threads) + ".eps");
    OmbrexParams params;
    params.setSortMethod(sortMethod);
    params.setFormat(EPS);
    params.setOption(RemoveHidden, hidden);
    params.setFilename(path.toLocal8Bit().constData());
    {
        StdoutCatcher quiet;
        OmbrexRun(drawCurrent, nullptr, params);
    }
    return readAll(path);
}

void tst_SortThreads::sameFile_data()
{
    QTest::addColumn<int>("nu");
    QTest::addColumn<int>("nv");
    QTest::addColumn<int>("sortMethod");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("small tori, advanced, hidden removed") << 32 << 16 << int(AdvancedTopologicalSort) << true;
    QTest::newRow("small tori, advanced, hidden kept") << 32 << 16 << int(AdvancedTopologicalSort) << false;
    QTest::newRow("small tori, topological") << 32 << 16 << int(TopologicalSort) << false;
    // Under ThreadSanitizer (a Debug build, every access checked) the
    // medium scene takes minutes for each thread count; the small one runs
    // the same parallel code with cycles and cuts.
#if !KORVANE_UNDER_THREAD_SANITIZER
    QTest::newRow("medium tori, advanced, hidden removed") << 64 << 32 << int(AdvancedTopologicalSort) << true;
#endif
}

void tst_SortThreads::sameFile()
{
    QFETCH(int, nu);
    QFETCH(int, nv);
    QFETCH(int, sortMethod);
    QFETCH(bool, hidden);
    currentSize = toriscene::Size{6, nu, nv};
    const QByteArray one = render(sortMethod, hidden, 1, "one");
    QVERIFY(one.size() > 1000);
    for (int threads : {2, 3, 4, 8, QThread::idealThreadCount()}) {
        const QByteArray many = render(sortMethod, hidden, threads, "many");
        QVERIFY2(many == one, qPrintable(QString("%1 threads wrote another file").arg(threads)));
    }
}

PrimitiveList tst_SortThreads::capture()
{
    gl_.makeCurrent();
    std::vector<GLfloat> buffer(std::size_t(1) << 23);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    drawCurrent(nullptr);
    const GLint count = glRenderMode(GL_RENDER);
    PrimitiveList list;
    if (count <= 0)
        return list;
    OmbrexParams params;
    FeedbackParser().parse(buffer.data(), count, list, params);
    return list;
}

void tst_SortThreads::sameSortedList_data()
{
    QTest::addColumn<int>("nu");
    QTest::addColumn<int>("nv");
    QTest::newRow("small tori") << 32 << 16;
#if !KORVANE_UNDER_THREAD_SANITIZER
    QTest::newRow("medium tori") << 64 << 32;
#endif
}

// The sort alone, with the cycles it met and broke: the same counts and the
// same list, cut parts included, for every number of threads.
void tst_SortThreads::sameSortedList()
{
    QFETCH(int, nu);
    QFETCH(int, nv);
    currentSize = toriscene::Size{6, nu, nv};
    const std::size_t triangles = std::size_t(toriscene::triangleCount(currentSize));
    QByteArray reference;
    TopologicalSortMethod::CycleCounts referenceCycles;
    for (int threads : {1, 2, 4, QThread::idealThreadCount()}) {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        PrimitiveList list = capture();
        QCOMPARE(list.size(), triangles);
        TopologicalSortMethod sort;
        sort.setAdvanced(true);
        OmbrexParams params;
        {
            StdoutCatcher quiet;
            sort.sort(list, params);
        }
        const QByteArray text = describe(list);
        const TopologicalSortMethod::CycleCounts cycles = sort.cycleCounts();
        const std::size_t sorted = list.size();
        for (Primitive* p : list)
            delete p;
        if (threads == 1) {
            // Cycles were met and broken by cuts, which added primitives.
            QVERIFY(cycles.met > 0);
            QVERIFY(cycles.brokenByFirstPlane > 0);
            QVERIFY(sorted > triangles);
            reference = text;
            referenceCycles = cycles;
            continue;
        }
        QCOMPARE(cycles.met, referenceCycles.met);
        QCOMPARE(cycles.brokenByFirstPlane, referenceCycles.brokenByFirstPlane);
        QCOMPARE(cycles.brokenByOtherPlane, referenceCycles.brokenByOtherPlane);
        QVERIFY2(text == reference, qPrintable(QString("%1 threads sorted otherwise").arg(threads)));
    }
}

void tst_SortThreads::hiddenPartsByTiles_data()
{
    QTest::addColumn<int>("polygonsPerTile");
    QTest::newRow("64 tiles") << 100;
    QTest::newRow("a tile per polygon") << 1;
}

// The hidden-part removal on tiles smaller than by default, whose borders
// many polygons cross: the same primitives kept on any number of threads.
// (How well the tiled removal matches the window is the image test's.)
void tst_SortThreads::hiddenPartsByTiles()
{
    QFETCH(int, polygonsPerTile);
    currentSize = toriscene::Size{6, 32, 16};
    QByteArray reference;
    for (int threads : {1, 4, QThread::idealThreadCount()}) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        PrimitiveList list = capture();
        TopologicalSortMethod sort;
        sort.setAdvanced(true);
        OmbrexParams params;
        {
            StdoutCatcher quiet;
            sort.sort(list, params);
        }
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        VisibilityOptimizer visibility;
        visibility.setPolygonsPerTile(std::size_t(polygonsPerTile));
        visibility.optimize(list, params);
        const QByteArray text = describe(list);
        for (Primitive* p : list)
            delete p;
        if (threads == 1) {
            QVERIFY(text.count("-\n") > 1000); // hidden primitives were removed
            reference = text;
        } else {
            QVERIFY2(text == reference, qPrintable(QString("%1 threads kept otherwise").arg(threads)));
        }
    }
}

QTEST_MAIN(tst_SortThreads)
#include "tst_sortthreads.moc"
