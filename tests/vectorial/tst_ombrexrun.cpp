// OmbrexParams and OmbrexRun in a real OpenGL context: parameter record,
// feedback-buffer growth, the order of the stages and their progress reports,
// the output box and background, and the error path ("Render aborted: ").
#include <korvane/vectorial/ombrex.h>

#include "ghostscript.h"
#include "glcontext.h"
#include "stdoutcatcher.h"

#include <QtTest>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ombrex;

namespace {

// Kept outside the test class because recordProgress() receives no user argument through which it
// could reach a test object. init() empties the list before every test.
std::vector<std::pair<float, std::string>> progressCalls;
void recordProgress(float f, const std::string& label)
{
    progressCalls.emplace_back(f, label);
}

// The render callback calls the std::function behind its parameter and
// counts the calls.
struct Scene
{
    std::function<void()> draw;
    // Ends at 1 for a normal run and at 2 when the feedback buffer was too small and the scene had
    // to be drawn again, so draw must be repeatable.
    int calls = 0;
};

// param must point to a live Scene whose draw is set. The count goes up before drawing, so a draw
// that throws is counted too.
void renderScene(void* param)
{
    Scene* scene = static_cast<Scene*>(param);
    ++scene->calls;
    scene->draw();
}

// One unit equals one pixel of the 600 by 400 viewport, so the coordinates used in the scenes can
// be compared directly with those in the output file.
void loadPixelView()
{
    glViewport(0, 0, 600, 400);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 600, 0, 400, -1, 1); // window coordinates, z in [-1, 1]
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void clearWhite()
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A flat triangle in window coordinates at depth z (smaller z nearer).
void triangle(float x0, float y0, float x1, float y1, float x2, float y2, float z)
{
    glBegin(GL_TRIANGLES);
    // glOrtho with near -1 and far 1 flips the sign of z. Negating the depth here cancels that, so
    // a triangle at 0.2 ends up in front of one at 0.8.
    glVertex3f(x0, y0, -z);
    glVertex3f(x1, y1, -z);
    glVertex3f(x2, y2, -z);
    glEnd();
}

// A file that cannot be opened gives a null string, which errors() tests with isNull(). Latin-1
// maps every byte to one character, so the text keeps the file's exact length and content.
QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

} // namespace

// The tests share one OpenGL context and one temporary directory. Most of them describe a scene as
// a lambda, pass it to run(), which drives OmbrexRun, and then check the text or the rasterised
// image of the written file.
class tst_OmbrexRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void paramsDefaultsAndSetters();
    void filenameLength();
    void feedbackBufferGrows();
    void emptyScene();
    void formats_data();
    void formats();
    void progressOfEachStage();
    void polygonsOfOpenGLReachTheFile();
    void boundingBox();
    void colorBackgroundUsesClearColour();
    void cullingBeforeSortVisibilityAfter();
    void errors_data();
    void errors();
    void failingCallbackLeavesFeedbackMode();

private:
    QString run(Scene& scene, int sortMethod, int format, int options, QString* abortLine = nullptr,
                QString* error = nullptr);

    GLContext gl_;
    QTemporaryDir dir_;
    QString path_;
    // Raised by init() before use, so the names run from run1.out upwards and a test cannot read a
    // file left by an earlier one.
    int files_ = 0;
};

void tst_OmbrexRun::initTestCase()
{
    // Qt Test runs none of the test functions when initTestCase() fails, so a missing context
    // shows up as this one message.
    QVERIFY2(gl_.create(600, 400), "no OpenGL context (is DISPLAY set?)");
}

// Qt Test calls this before every test function and also before every data row, so each row of
// formats() and errors() starts with its own path and an empty progress list.
void tst_OmbrexRun::init()
{
    progressCalls.clear();
    gl_.makeCurrent();
    path_ = dir_.filePath(QString("run%1.out").arg(++files_));
}

// Renders with fresh parameters into path_ and returns the file's text, or a null string if it
// cannot be opened. A std::exception never leaves this function: its message goes to error when
// that is given and is dropped otherwise, so a caller that expects a failure has to pass error.
QString tst_OmbrexRun::run(Scene& scene, int sortMethod, int format, int options, QString* abortLine,
                           QString* error)
{
    OmbrexParams params;
    params.setSortMethod(sortMethod);
    params.setFormat(format);
    params.setProgressFunction(recordProgress);
    params.options = options;
    // The byte array is a temporary that dies at the end of this statement. This works because
    // setFilename() keeps its own copy, which filenameLength() checks.
    params.setFilename(path_.toLocal8Bit().constData());
    // Has to exist before OmbrexRun starts, since the abort line is printed during that call and
    // read from here afterwards.
    StdoutCatcher out;
    try {
        OmbrexRun(renderScene, &scene, params);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    }
    if (abortLine)
        *abortLine = out.text();
    return readFile(path_);
}

void tst_OmbrexRun::paramsDefaultsAndSetters()
{
    OmbrexParams p;
    QCOMPARE(p.sortMethod, BSPSort);
    QCOMPARE(p.format, EPS);
    QVERIFY(p.progressFunction == nullptr);
    QCOMPARE(p.options, 0);
    QVERIFY(p.filename == nullptr);

    p.setOption(RemoveHidden | TightenBBox, true);
    // The two options are separate bits that add up to 33; clearing one below must leave the other
    // set.
    QCOMPARE(p.options, 33);
    QVERIFY(p.isEnabled(TightenBBox));
    QVERIFY(p.isEnabled(CullBackFaces | RemoveHidden)); // any bit of the mask
    p.setOption(RemoveHidden, false);
    QCOMPARE(p.options, TightenBBox);

    // Must do nothing, which is why the list holds a single call after the second progress().
    p.progress(0.5f, "ignored without a function");
    p.setProgressFunction(recordProgress);
    p.progress(0.25f, "step");
    QCOMPARE(int(progressCalls.size()), 1);
    QCOMPARE(progressCalls[0].first, 0.25f);
    QCOMPARE(progressCalls[0].second, std::string("step"));

    // Setting the current name again must not read freed memory.
    p.setFilename("first.eps");
    p.setFilename(p.filename);
    QCOMPARE(QString(p.filename), QString("first.eps"));
}

void tst_OmbrexRun::filenameLength()
{
    OmbrexParams p;
    // The longest name accepted is 10000 characters, not counting the terminating null; one more
    // is refused.
    const std::string ok(10000, 'a');
    p.setFilename(ok.c_str());
    QCOMPARE(std::strlen(p.filename), std::size_t(10000));
    QVERIFY(p.filename != ok.c_str());

    const std::string tooLong(10001, 'b');
    QString caught;
    StdoutCatcher out;
    try {
        p.setFilename(tooLong.c_str());
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    QCOMPARE(caught, QString("OmbrexRun: filename too long."));
    QCOMPARE(out.text(), QString()); // no "Render aborted" line
    // A refused name must leave the earlier one in place, so the length has to be checked before
    // the old copy is released.
    QCOMPARE(std::string(p.filename), ok);
}

void tst_OmbrexRun::feedbackBufferGrows()
{
    // The size belongs to the process, not to a single run, and does not shrink again. The first
    // half of the test needs the initial size to see the buffer grow.
    if (feedbackBufferSize() != 1000000)
        QSKIP("the feedback buffer already grew in this process");
    // 50,000 triangles take 50,000 * 23 words, more than 1,000,000.
    Scene scene;
    scene.draw = [] {
        clearWhite();
        loadPixelView();
        glColor3f(0.5f, 0.5f, 0.5f);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 50000; ++i) {
            // Gives 100 rows of 500 triangles. The last one, i = 49999, starts at x = 499, y = 396
            // and reaches 501 and 398, inside the viewport, so no triangle is clipped away and the
            // polygon count stays exact.
            const float x = float(i % 500), y = float((i / 500) % 100) * 4;
            glVertex2f(x, y);
            glVertex2f(x + 2, y);
            glVertex2f(x, y + 2);
        }
        glEnd();
    };
    QString fileText = run(scene, NoSorting, EPS, 0);
    // The scene needs 1,150,000 words: the first pass overflows 1,000,000, the second fits into
    // 2,000,000.
    QCOMPARE(scene.calls, 2);
    QCOMPARE(feedbackBufferSize(), 2000000);
    QCOMPARE(int(fileText.count("closepath fill\n\n")), 50000);

    // The second run finds the larger buffer already there, so one pass is enough. The new path
    // makes sure the polygons counted come from this run.
    scene.calls = 0;
    path_ = dir_.filePath("again.eps");
    fileText = run(scene, NoSorting, EPS, 0);
    QCOMPARE(scene.calls, 1);
    QCOMPARE(feedbackBufferSize(), 2000000);
    QCOMPARE(int(fileText.count("closepath fill\n\n")), 50000);
}

void tst_OmbrexRun::emptyScene()
{
    Scene scene;
    scene.draw = [] {
        clearWhite();
        loadPixelView();
    };
    const QString eps = run(scene, BSPSort, EPS, 0);
    QCOMPARE(scene.calls, 1);
    QVERIFY(eps.startsWith("%!PS-Adobe-2.0 EPSF-2.0\n%%BoundingBox: 0 0 600 400\n"));
    // Nothing stands between the last definition of the prologue and grestore: no polygon, and no
    // background rectangle because ColorBackground is off.
    QVERIFY2(eps.endsWith("} bd\ngrestore\n\n% uncomment next line to be able to print to a printer.\n"
                          "% showpage\n"),
             qPrintable(eps.right(200)));
}

// EPS and PS share their first line and differ at the end, where showpage is a comment in EPS and
// a live command in PS.
void tst_OmbrexRun::formats_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("EPS") << EPS << "%!PS-Adobe-2.0 EPSF-2.0\n" << "% showpage\n";
    QTest::newRow("PS") << PS << "%!PS-Adobe-2.0 EPSF-2.0\n" << "closepath fill\n\nshowpage\n";
    QTest::newRow("XFIG") << XFIG << "#FIG 3.2\nPortrait\n" << "\n";
}

void tst_OmbrexRun::formats()
{
    QFETCH(int, format);
    QFETCH(QString, start);
    QFETCH(QString, end);
    Scene scene;
    scene.draw = [] {
        clearWhite();
        loadPixelView();
        glColor3f(1, 0, 0);
        triangle(100, 100, 300, 100, 100, 300, 0);
    };
    const QString out = run(scene, TopologicalSort, format, 0);
    QVERIFY2(out.startsWith(start), qPrintable(out.left(100)));
    QVERIFY2(out.endsWith(end), qPrintable(out.right(100)));
    // Both axes scale by 17.5 and y points down in the figure. The vertex (100, 100) becomes 100 *
    // 17.5 = 1750 and (400 - 100) * 17.5 = 5250, and it is repeated at the end to close the
    // outline.
    if (format == XFIG) {
        // 600 x 400 viewport: 10500 x 7000 figure units.
        QVERIFY2(out.contains("\t 1750 5250 5250 5250 1750 1750 1750 5250\n"), qPrintable(out));
    } else {
        const GhostscriptResult r = checkPostScript(path_);
        QVERIFY2(r.ran && r.exitCode == 0 && r.output.isEmpty(), qPrintable(r.output));
    }
}

void tst_OmbrexRun::progressOfEachStage()
{
    // 2,000 triangles crossing a large one: every stage has work to report.
    Scene scene;
    scene.draw = [] {
        clearWhite();
        loadPixelView();
        glBegin(GL_TRIANGLES);
        // Fills 50 columns by 40 rows at one depth. The large triangle below slopes in x as z = x
        // / 300 - 1, so it meets that depth, z = -0.5, at x = 150 and lies behind the small ones
        // to the left and in front to the right.
        for (int i = 0; i < 2000; ++i) {
            const float x = float(i % 50) * 12, y = float(i / 50) * 10;
            glColor3f(float(i % 7) / 7, 0.5f, float(i % 3) / 3);
            glVertex3f(x, y, -0.5f);
            glVertex3f(x + 10, y, -0.5f);
            glVertex3f(x, y + 9, -0.5f);
        }
        glColor3f(0, 0, 1);
        glVertex3f(0, 0, -1);
        glVertex3f(600, 0, 1);
        glVertex3f(300, 400, 0);
        glEnd();
    };
    for (int method : {BSPSort, AdvancedTopologicalSort}) {
        // init() clears the list once per test function, so the second pass of this loop would
        // otherwise still hold the calls of the first.
        progressCalls.clear();
        const QString eps = run(scene, method, EPS, RemoveHidden);
        QVERIFY(!eps.isEmpty());
        const std::string sortLabel = method == BSPSort ? "BSP Construction" : "Advanced topological sort";
        const std::vector<std::string> order = {"Rendering", "Parsing feedback buffer.", sortLabel,
                                                "Visibility optimization",
                                                "Exporting to file " + path_.toStdString()};
        std::vector<std::string> seen;
        std::map<std::string, int> counts;
        float last = -1;
        for (const auto& call : progressCalls) {
            QVERIFY(call.first >= 0.0f && call.first <= 1.0f);
            // Consecutive calls with the same label collapse into one entry, which leaves the
            // order of the stages. The fraction starts afresh with each label, hence the reset of
            // last.
            if (seen.empty() || seen.back() != call.second) {
                seen.push_back(call.second);
                last = -1;
            }
            // Within a label the fraction only grows (the BSP walks twice).
            if (call.second != "BSP Construction")
                QVERIFY2(call.first >= last, call.second.c_str());
            last = call.first;
            ++counts[call.second];
        }
        if (method == BSPSort)
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        QCOMPARE(seen, order);
        // Reports are thinned out: 2,000 triangles may cause at most 201 calls per label, or twice
        // that for the BSP. The lower limits below make sure that thinning does not go too far.
        for (const auto& c : counts)
            QVERIFY2(c.second <= (c.first == "BSP Construction" ? 402 : 201),
                     qPrintable(QString("%1: %2").arg(c.first.c_str()).arg(c.second)));
        QVERIFY(counts["Parsing feedback buffer."] >= 100);
        QVERIFY(counts["Exporting to file " + path_.toStdString()] >= 100);
    }
}

void tst_OmbrexRun::polygonsOfOpenGLReachTheFile()
{
    // A quad and a five-sided polygon, however OpenGL hands them over, and a
    // triangle cut by the viewport: the file covers all of them.
    Scene scene;
    scene.draw = [] {
        clearWhite();
        loadPixelView();
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex2f(10, 10);
        glVertex2f(110, 10);
        glVertex2f(110, 110);
        glVertex2f(10, 110);
        glEnd();
        glColor3f(0, 1, 0);
        glBegin(GL_POLYGON);
        glVertex2f(200, 10);
        glVertex2f(300, 10);
        glVertex2f(330, 60);
        glVertex2f(300, 110);
        glVertex2f(200, 110);
        glEnd();
        glColor3f(0, 0, 1);
        // Reaches past x = 600 and y = 400. Its slanted edge runs along x + y = 1000 and just
        // touches the viewport corner (600, 400), so the visible part is the full rectangle from
        // (500, 200) to that corner.
        triangle(500, 200, 800, 200, 500, 500, 0);
    };
    run(scene, NoSorting, EPS, 0);
    const QImage image = rasterisePostScript(path_, 600, 400, true);
    QVERIFY(!image.isNull());
    // Image rows count from the top and window y from the bottom, so y = 20 is read from row 379.
    auto at = [&](int x, int y) { return QColor(image.pixel(x, 399 - y)); };
    // Samples near all four corners cover both halves if the quad arrives as two triangles.
    for (const QPoint& p : {QPoint(20, 20), QPoint(100, 100), QPoint(20, 100), QPoint(100, 20)})
        QCOMPARE(at(p.x(), p.y()), QColor(255, 0, 0));
    for (const QPoint& p : {QPoint(210, 20), QPoint(320, 60), QPoint(210, 100), QPoint(295, 100)})
        QCOMPARE(at(p.x(), p.y()), QColor(0, 255, 0));
    for (const QPoint& p : {QPoint(505, 205), QPoint(595, 205), QPoint(505, 395)})
        QCOMPARE(at(p.x(), p.y()), QColor(0, 0, 255));
}

void tst_OmbrexRun::boundingBox()
{
    Scene scene;
    scene.draw = [] {
        clearWhite();
        loadPixelView();
        glColor3f(0, 0, 0);
        triangle(100.5f, 50.25f, 200, 50.25f, 150, 120.75f, 0);
    };
    QString eps = run(scene, BSPSort, EPS, TightenBBox);
    // The plain box holds the coordinates without their fractions, 120.75 becoming 120, while the
    // high-resolution line keeps them in full.
    QVERIFY2(eps.contains("%%BoundingBox: 100 50 200 120\n%%HiResBoundingBox: 100.5 50.25 200 120.75\n"),
             qPrintable(eps.left(200)));
    eps = run(scene, BSPSort, EPS, 0);
    QVERIFY(eps.contains("%%BoundingBox: 0 0 600 400\n%%HiResBoundingBox: 0 0 600 400\n"));
}

void tst_OmbrexRun::colorBackgroundUsesClearColour()
{
    Scene scene;
    scene.draw = [] {
        // Set inside the callback, so the run has to read the clear colour after drawing. The
        // three fractions are exact in binary and therefore print without rounding noise.
        glClearColor(0.25f, 0.5f, 0.75f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        loadPixelView();
    };
    const QString eps = run(scene, NoSorting, EPS, ColorBackground);
    QVERIFY(eps.contains("} bd\n0.25 0.5 0.75 setrgbcolor\n0 0 600 400 rectfill\n\ngrestore\n"));
}

void tst_OmbrexRun::cullingBeforeSortVisibilityAfter()
{
    // A clockwise triangle (culled), a far triangle hidden by a near one
    // drawn first (removed only once the sort has put it behind), and a
    // visible one.
    Scene scene;
    scene.draw = [] {
        clearWhite();
        loadPixelView();
        glColor3f(1, 0, 0);
        triangle(400, 300, 500, 390, 500, 300, 0.1f); // clockwise on screen
        glColor3f(0, 1, 0);
        triangle(0, 0, 300, 0, 0, 300, 0.2f);         // near, covers the next
        glColor3f(0, 0, 1);
        triangle(10, 10, 100, 10, 10, 100, 0.8f);     // far, hidden
        glColor3f(0, 0, 0);
        triangle(400, 10, 500, 10, 400, 100, 0.5f);
    };
    QString eps = run(scene, BSPSort, EPS, CullBackFaces | RemoveHidden);
    // Of four triangles the red one is culled and the blue one is hidden, which leaves two.
    // Without RemoveHidden the blue one stays, giving three, and without options all four are
    // written.
    QCOMPARE(int(eps.count("closepath fill\n\n")), 2);
    QVERIFY(!eps.contains("1 0 0 setrgbcolor"));
    QVERIFY(!eps.contains("0 0 1 setrgbcolor"));
    const int green = eps.indexOf("0 1 0 setrgbcolor");
    QVERIFY(green > 0);

    eps = run(scene, BSPSort, EPS, CullBackFaces);
    QCOMPARE(int(eps.count("closepath fill\n\n")), 3);
    // Green was drawn first but is nearer, so after the sort it must be written later in order to
    // paint over blue.
    QVERIFY(eps.indexOf("0 0 1 setrgbcolor") < eps.indexOf("0 1 0 setrgbcolor")); // sorted
    eps = run(scene, NoSorting, EPS, 0);
    QCOMPARE(int(eps.count("closepath fill\n\n")), 4);
}

// lastLabel shows how far a run gets before it fails. A bad sort method is noticed after parsing,
// a bad format only after the sort, and an unopenable file before any export progress is reported.
void tst_OmbrexRun::errors_data()
{
    QTest::addColumn<int>("sortMethod");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("badPath");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("lastLabel");
    QTest::newRow("sort method 7") << 7 << EPS << false << "Unknown sorting method." << "Parsing feedback buffer.";
    QTest::newRow("sort method -1") << -1 << EPS << false << "Unknown sorting method." << "Parsing feedback buffer.";
    QTest::newRow("format 3") << BSPSort << 3 << false
        << "Sorry, this output format is not handled now. Only EPS and PS are currently supported."
        << "BSP Construction";
    QTest::newRow("unopenable file") << NoSorting << EPS << true << "could not open file %1"
        << "Parsing feedback buffer.";
}

void tst_OmbrexRun::errors()
{
    QFETCH(int, sortMethod);
    QFETCH(int, format);
    QFETCH(bool, badPath);
    QFETCH(QString, message);
    QFETCH(QString, lastLabel);
    if (badPath) {
        // The parent directories do not exist, so opening the file for writing fails. The path is
        // known only here, which is why the table holds %1 in its place.
        path_ = dir_.filePath("no/such/dir/out.eps");
        message = message.arg(path_);
    }
    Scene scene;
    scene.draw = [] {
        clearWhite();
        loadPixelView();
        glColor3f(0, 0, 0);
        triangle(10, 10, 100, 10, 10, 100, 0);
    };
    QString stdoutText, error;
    const QString file = run(scene, sortMethod, format, 0, &stdoutText, &error);
    QCOMPARE(error, message);
    QCOMPARE(stdoutText, "Render aborted: " + message + "\n");
    QVERIFY(file.isNull());
    // A failed run must leave no file behind, not even an empty one, also when the cause is the
    // format.
    QVERIFY(!QFile::exists(path_));
    QCOMPARE(QString::fromStdString(progressCalls.back().second), lastLabel);
}

// The exception is thrown while OpenGL is collecting feedback. The run has to switch back to
// normal rendering before passing it on, or later drawing in this shared context would produce no
// pixels.
void tst_OmbrexRun::failingCallbackLeavesFeedbackMode()
{
    Scene scene;
    scene.draw = [] {
        clearWhite();
        loadPixelView();
        triangle(10, 10, 100, 10, 10, 100, 0);
        throw std::runtime_error("scene failed");
    };
    QString stdoutText, error;
    run(scene, BSPSort, EPS, 0, &stdoutText, &error);
    QCOMPARE(error, QString("scene failed"));
    QCOMPARE(stdoutText, QString("Render aborted: scene failed\n"));
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    QCOMPARE(mode, GLint(GL_RENDER));

    // A null callback is refused the same way.
    OmbrexParams params;
    params.setFilename(path_.toLocal8Bit().constData());
    StdoutCatcher out;
    QString caught;
    try {
        // Called directly because run() always passes renderScene. The refusal must still print
        // the abort line as well as throw.
        OmbrexRun(nullptr, nullptr, params);
    } catch (const std::exception& e) {
        caught = e.what();
    }
    QCOMPARE(caught, QString("No render callback."));
    QCOMPARE(out.text(), QString("Render aborted: No render callback.\n"));
}

QTEST_MAIN(tst_OmbrexRun)
#include "tst_ombrexrun.moc"
