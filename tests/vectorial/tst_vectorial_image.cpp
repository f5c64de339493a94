// End-to-end check of the vectorial renderer: a scene drawn by a callback
// goes through OmbrexRun, the EPS file is rasterised by Ghostscript at the
// window's size, and the image is compared with the frame OpenGL renders on
// screen. A control scene drawn nearest first shows that the comparison
// catches unsorted output.
#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/optimizer.h>

#include "controlscene.h"
#include "ghostscript.h"
#include "glcontext.h" // Qt's OpenGL headers before <GL/gl.h>
#include "stdoutcatcher.h"

#include <imagecompare.h>

#include "../../bench/tori_scene.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace ombrex;
using imagecompare::Comparison;
using imagecompare::compareImages;

namespace {

// The unused pointer gives this the RenderCallback signature, so renderAndCompare() can call it
// directly for the screen frame and hand the same function to OmbrexRun for the EPS.
void drawTori(void*)
{
    toriscene::drawScene(toriscene::small);
}

const double pi = 3.14159265358979323846;

// White background, depth test, flat colours, the tori's view.
void beginCrossingScene()
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // With GL_LESS a fragment at exactly the depth already stored is rejected, so of two
    // coincident primitives the first drawn wins. drawMeshWithEdges() has to push its fill back
    // for this reason.
    glDepthFunc(GL_LESS);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    // All scenes share one context, so state left by another scene would still be set here.
    // drawMeshWithEdges() switches the offset on again after this call.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glShadeModel(GL_SMOOTH);
    toriscene::loadView();
}

// Segments along the three axes through the origin and a few points on and
// around them, all crossing the surfaces of the scenes.
void drawCrossingLinesAndPoints()
{
    // The two ends of each segment are opposite points, so all three segments meet at the origin,
    // inside or across the surfaces there. The small offsets tilt them slightly away from the
    // axes.
    glBegin(GL_LINES);
    glColor3f(0.8f, 0.1f, 0.1f);
    glVertex3f(-1.6f, 0.1f, 0.05f);
    glVertex3f(1.6f, -0.1f, -0.05f);
    glColor3f(0.1f, 0.6f, 0.1f);
    glVertex3f(0.05f, -1.6f, 0.1f);
    glVertex3f(-0.05f, 1.6f, -0.1f);
    glColor3f(0.1f, 0.1f, 0.8f);
    glVertex3f(0.1f, 0.05f, -1.4f);
    glVertex3f(-0.1f, -0.05f, 1.4f);
    glEnd();
    // The size has to be set outside glBegin/glEnd, where glPointSize is an error, and it is put
    // back to 1 afterwards because it would persist into the next scene.
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    for (int i = 0; i < 9; ++i) {
        const double a = 2.0 * pi * i / 9.0;
        glColor3f(0.0f, 0.0f, 0.0f);
        // The points lie on a circle of radius 0.55 seen along z, with heights that repeat every
        // three points: 3a is 0, 120 and 240 degrees for i = 0, 1, 2, giving z of 0, about 0.26
        // and about -0.26.
        glVertex3d(0.55 * std::cos(a), 0.55 * std::sin(a), 0.3 * std::sin(3.0 * a));
    }
    glEnd();
    glPointSize(1.0f);
}

// A box of half-sizes (a, b, c) around the origin, one colour per face
// (faces of a box differ by a shade).
void drawBox(double a, double b, double c, double r, double g, double bl)
{
    // Corner k + 4 lies straight above corner k, and both rings run counterclockwise seen from +z.
    // The face table below depends on this numbering.
    const double v[8][3] = {{-a, -b, -c}, {a, -b, -c}, {a, b, -c}, {-a, b, -c},
                            {-a, -b, c},  {a, -b, c},  {a, b, c},  {-a, b, c}};
    // Each face lists its corners counterclockwise seen from outside the box. Keep that order when
    // editing, although culling is off in these scenes and both sides are drawn.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        // The shade runs from 0.55 for face 0 to 1.0 for face 5, so a colour component of at most
        // 1 is never clamped and no two faces of a coloured box look the same.
        const double shade = 0.55 + 0.09 * f;
        glColor3d(r * shade, g * shade, bl * shade);
        for (int k : faces[f])
            glVertex3dv(v[k]);
    }
    glEnd();
}

// n thin boxes through the origin, each turned by its own angles.
void drawCrossingBoxes(int n)
{
    beginCrossingScene();
    for (int i = 0; i < n; ++i) {
        glPushMatrix();
        // OpenGL applies the last rotation first: the box is tilted about x, then turned about z.
        // With n = 4 the turns are 0, 45, 90 and 135 degrees and the tilts 0, 35, 70 and 105.
        glRotated(180.0 * i / n, 0.0, 0.0, 1.0);
        glRotated(35.0 * i, 1.0, 0.0, 0.0);
        // Each component is 0.3 or 1.0: i = 0 gives grey, 1 red, 2 cyan, 3 yellow, 4 grey again
        // and 5 magenta. Boxes that share a colour, 0 and 4, still differ in their angles.
        drawBox(1.5, 0.35, 0.07, 0.3 + 0.7 * (i % 2), 0.3 + 0.7 * ((i / 2) % 2), 0.3 + 0.7 * ((i + 1) % 3 == 0));
        glPopMatrix();
    }
    drawCrossingLinesAndPoints();
}

void drawFourBoxes(void*)
{
    drawCrossingBoxes(4);
}

// Six boxes are turned 30 degrees apart about z instead of 45, which puts more mutually
// intersecting faces around the origin than drawFourBoxes() does.
void drawSixBoxes(void*)
{
    drawCrossingBoxes(6);
}

// A sphere of radius rad around (cx, 0, 0), as latitude strips coloured by
// latitude and longitude.
void drawSphere(double cx, double rad, double r, double g, double b)
{
    const int slices = 24;
    const int stacks = 14;
    for (int i = 0; i < stacks; ++i) {
        glBegin(GL_TRIANGLE_STRIP);
        // The last column, j = slices, repeats the angle of the first and closes the strip around
        // the sphere.
        for (int j = 0; j <= slices; ++j) {
            const double u = 2.0 * pi * j / slices;
            for (int e = 1; e >= 0; --e) {
                // The latitude goes from -90 degrees at i = 0, e = 0 to +90 degrees at i = 13, e =
                // 1. At both poles the cosine vanishes and the ring shrinks to a point, so half
                // the triangles of the first and last strips have practically no area; the
                // renderer has to cope with them.
                const double v = pi * (i + e) / stacks - pi / 2.0;
                // The shade stays between 0.05 and 0.95, so no colour is clamped.
                const double shade = 0.5 + 0.25 * std::sin(v) + 0.2 * std::cos(u);
                glColor3d(r * shade, g * shade, b * shade);
                glVertex3d(cx + rad * std::cos(v) * std::cos(u), rad * std::cos(v) * std::sin(u),
                           rad * std::sin(v));
            }
        }
        glEnd();
    }
}

void drawTwoSpheres(void*)
{
    beginCrossingScene();
    // The centres are 1.0 apart and the radii add up to 1.75, so the spheres intersect in a
    // circle, near x = 0.18. Triangles of both spheres cross there and neither sphere can be drawn
    // wholly before the other.
    drawSphere(-0.45, 0.95, 1.0, 0.5, 0.2);
    drawSphere(0.55, 0.8, 0.2, 0.6, 1.0);
    drawCrossingLinesAndPoints();
}

// A tilted plate (a grid of quads) cutting through a torus, with a cylinder
// through the plate.
void drawPlateTorusCylinder(void*)
{
    beginCrossingScene();
    toriscene::drawTorus(0, toriscene::Size{1, 32, 16});
    // Only the plate and the cylinder are tilted. The torus was drawn before the rotations and
    // stays in the plain view, so the plate cuts it at an angle.
    glPushMatrix();
    glRotated(55.0, 1.0, 0.0, 0.0);
    glRotated(20.0, 0.0, 1.0, 0.0);
    const int cells = 6;
    glBegin(GL_QUADS);
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            // The right edge of cell i and the left edge of cell i + 1 come from the same
            // expression with the same value, so neighbouring quads share exact coordinates and
            // leave no gap.
            const double x0 = -1.3 + 2.6 * i / cells, x1 = -1.3 + 2.6 * (i + 1) / cells;
            const double y0 = -1.3 + 2.6 * j / cells, y1 = -1.3 + 2.6 * (j + 1) / cells;
            const float shade = 0.6f + 0.3f * float((i + j) % 2);
            glColor3f(0.9f * shade, 0.9f * shade, 0.3f * shade);
            glVertex3d(x0, y0, 0.0);
            glVertex3d(x1, y0, 0.0);
            glVertex3d(x1, y1, 0.0);
            glVertex3d(x0, y1, 0.0);
        }
    glEnd();
    // The cylinder, along the plate's normal, off the centre.
    const int sides = 16;
    // The tube has no end caps, and with culling off its inside shows. It spans x from 0.25 to
    // 0.65 and z from -0.9 to 0.9, so it passes through the plate well within its border.
    glBegin(GL_QUAD_STRIP);
    for (int k = 0; k <= sides; ++k) {
        const double a = 2.0 * pi * k / sides;
        const double x = 0.45 + 0.2 * std::cos(a);
        const double y = 0.2 * std::sin(a);
        glColor3d(0.3 + 0.3 * std::cos(a), 0.3, 0.7 + 0.3 * std::sin(a));
        glVertex3d(x, y, -0.9);
        glVertex3d(x, y, 0.9);
    }
    glEnd();
    glPopMatrix();
    drawCrossingLinesAndPoints();
}

// A wavy height field, its fill pushed back with a polygon offset and its
// edges drawn over it in black.
void drawMeshWithEdges(void*)
{
    beginCrossingScene();
    const int n = 12;
    auto height = [](double x, double y) { return 0.25 * std::sin(2.5 * x) * std::cos(2.0 * y); };
    // The fill and the edges both take their vertices from this lambda, so an edge line lies
    // exactly on the surface it outlines.
    auto vertex = [&](int i, int j) {
        const double x = -1.2 + 2.4 * i / n;
        const double y = -1.2 + 2.4 * j / n;
        glVertex3d(x, y, height(x, y));
    };
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Moves the fill away from the viewer by an amount that grows with its slope. Without it the
    // edges, drawn later at the same depth, would lose the GL_LESS test in places and look broken.
    glPolygonOffset(1.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= n; ++j) {
            glColor3d(0.4 + 0.5 * i / n, 0.8 - 0.4 * j / n, 0.5);
            vertex(i, j);
            vertex(i + 1, j);
        }
        glEnd();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColor3f(0.0f, 0.0f, 0.0f);
    // One pass draws two polylines, row i with x fixed and row i with y fixed, so the 13 passes
    // give the whole wire grid.
    for (int i = 0; i <= n; ++i) {
        glBegin(GL_LINE_STRIP);
        for (int j = 0; j <= n; ++j)
            vertex(i, j);
        glEnd();
        glBegin(GL_LINE_STRIP);
        for (int j = 0; j <= n; ++j)
            vertex(j, i);
        glEnd();
    }
    drawCrossingLinesAndPoints();
}

// A row's index here is the "scene" column of crossingScene_data(), and its name becomes part of
// the test tag and of the EPS file name. Names must stay distinct; each entry adds four test rows.
const struct
{
    const char* name;
    RenderCallback draw;
} crossingScenes[] = {{"four boxes", drawFourBoxes},
                      {"six boxes", drawSixBoxes},
                      {"two spheres", drawTwoSpheres},
                      {"plate torus cylinder", drawPlateTorusCylinder},
                      {"mesh with edges", drawMeshWithEdges}};

} // namespace

class tst_VectorialImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void controlScene_data();
    void controlScene();
    void toriScene_data();
    void toriScene();
    void crossingScene_data();
    void crossingScene();

private:
    Comparison renderAndCompare(RenderCallback draw, int sortMethod, const QString& name, int options = 0,
                                std::size_t polygonsPerTile = VisibilityOptimizer::defaultPolygonsPerTile);

    // Made current once per comparison and shared by all rows, so each scene must set the state it
    // depends on.
    GLContext gl_;
    QTemporaryDir dir_;
};

void tst_VectorialImage::initTestCase()
{
    QVERIFY2(gl_.create(toriscene::width, toriscene::height), "no OpenGL context (is DISPLAY set?)");
}

// Draws the scene twice, once to the window and once through OmbrexRun, and compares the results.
// A rasterising failure is logged and gives a default Comparison, since QVERIFY returns without a
// value and cannot be used in this function.
Comparison tst_VectorialImage::renderAndCompare(RenderCallback draw, int sortMethod, const QString& name,
                                                int options, std::size_t polygonsPerTile)
{
    gl_.makeCurrent();
    draw(nullptr);
    // The frame is read before OmbrexRun calls the scene's callback again.
    const QImage screen = gl_.readPixels();

    const QString path = dir_.filePath(name + ".eps");
    OmbrexParams params;
    params.setSortMethod(sortMethod);
    params.setFormat(EPS);
    params.setOption(options, true);
    params.polygonsPerTile = polygonsPerTile;
    params.setFilename(path.toLocal8Bit().constData());
    {
        // The block limits the catcher's life to the run, so it is gone before the results are
        // logged below.
        StdoutCatcher quiet; // the sorts' diagnostics are not under test here
        OmbrexRun(draw, nullptr, params);
    }
    QString output;
    const QImage vectorial = rasterisePostScript(path, toriscene::width, toriscene::height, true, &output);
    if (vectorial.isNull() || vectorial.size() != screen.size()) {
        qWarning().noquote() << "rasterising failed:" << output;
        return Comparison();
    }
    Comparison c = compareImages(screen, vectorial);

    // KORVANE_IMAGE_DUMP=<dir> keeps the three images for inspection.
    const QString dump = qEnvironmentVariable("KORVANE_IMAGE_DUMP");
    if (!dump.isEmpty()) {
        screen.save(dump + "/" + name + "-screen.png");
        vectorial.save(dump + "/" + name + "-eps.png");
        c.errors.save(dump + "/" + name + "-errors.png");
        // QFile::copy refuses to overwrite, so a dump left by an earlier run has to be removed
        // first.
        QFile::remove(dump + "/" + name + ".eps");
        QFile::copy(path, dump + "/" + name + ".eps");
    }
    qInfo().noquote() << name << ": covered" << c.covered << "wrong" << c.wrong
                      << QString::number(100.0 * c.fraction(), 'f', 3) + " %";
    return c;
}

void tst_VectorialImage::controlScene_data()
{
    QTest::addColumn<int>("sortMethod");
    QTest::addColumn<bool>("correct");
    QTest::newRow("no sorting") << NoSorting << false;
    QTest::newRow("BSP") << BSPSort << true;
    QTest::newRow("topological") << TopologicalSort << true;
    QTest::newRow("advanced topological") << AdvancedTopologicalSort << true;
}

void tst_VectorialImage::controlScene()
{
    QFETCH(int, sortMethod);
    QFETCH(bool, correct);
    const Comparison c = renderAndCompare(controlscene::draw, sortMethod,
                                          QString("control-%1").arg(sortMethod));
    // Checked before the error fraction, so a row cannot pass on a scene that hardly appears.
    QVERIFY(c.covered > 20000);
    // The limits leave a wide gap: at most 0.2 % wrong for a sorted scene, more than 5 % for the
    // unsorted one. A result of 1 % fails either kind of row.
    if (correct)
        QVERIFY2(c.fraction() <= 0.002, qPrintable(QString::number(c.fraction())));
    else
        QVERIFY2(c.fraction() > 0.05, qPrintable(QString::number(c.fraction())));
}

void tst_VectorialImage::toriScene_data()
{
    QTest::addColumn<int>("sortMethod");
    QTest::addColumn<bool>("correct");
    QTest::addColumn<bool>("removeHidden");
    QTest::addColumn<int>("polygonsPerTile");
    // 1 << 20 is 1048576 polygons for a single tile, used where the rows are meant to run untiled.
    const int oneTile = 1 << 20;
    QTest::newRow("no sorting") << NoSorting << false << false << oneTile;
    QTest::newRow("BSP") << BSPSort << true << false << oneTile;
    QTest::newRow("advanced topological") << AdvancedTopologicalSort << true << false << oneTile;
    // The hidden-part removal on one tile, on the default tiles (4 here),
    // and on tiles of about 64 polygons, whose borders most polygons cross.
    QTest::newRow("advanced topological, hidden removed, one tile")
        << AdvancedTopologicalSort << true << true << oneTile;
    QTest::newRow("advanced topological, hidden removed, default tiles")
        << AdvancedTopologicalSort << true << true << int(VisibilityOptimizer::defaultPolygonsPerTile);
    QTest::newRow("advanced topological, hidden removed, small tiles")
        << AdvancedTopologicalSort << true << true << 64;
}

void tst_VectorialImage::toriScene()
{
    QFETCH(int, sortMethod);
    QFETCH(bool, correct);
    QFETCH(bool, removeHidden);
    QFETCH(int, polygonsPerTile);
    // The tag becomes a file name: "advanced topological, hidden removed, one tile" turns into
    // "advanced-topological-hidden-removed-one-tile". Lowering the case first keeps "BSP" as
    // "bsp".
    const QString name = QString(QTest::currentDataTag()).toLower().replace(QRegularExpression("[^a-z0-9]+"), "-");
    const Comparison c = renderAndCompare(drawTori, sortMethod, "tori-" + name, removeHidden ? RemoveHidden : 0,
                                          std::size_t(polygonsPerTile));
    QVERIFY(c.covered > 30000);
    if (correct)
        QVERIFY2(c.fraction() <= 0.002, qPrintable(QString::number(c.fraction())));
    else
        QVERIFY2(c.fraction() > 0.05, qPrintable(QString::number(c.fraction())));
}

void tst_VectorialImage::crossingScene_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<int>("sortMethod");
    QTest::addColumn<bool>("removeHidden");
    // Five scenes, two sorts and two settings of the hidden-part removal give 20 rows.
    for (int scene = 0; scene < int(sizeof(crossingScenes) / sizeof(crossingScenes[0])); ++scene)
        for (int sort : {BSPSort, AdvancedTopologicalSort})
            for (bool hidden : {false, true})
                QTest::newRow(qPrintable(QString("%1, %2, hidden %3")
                                             .arg(crossingScenes[scene].name,
                                                  sort == BSPSort ? "BSP" : "advanced topological",
                                                  hidden ? "removed" : "kept")))
                    << scene << sort << hidden;
}

void tst_VectorialImage::crossingScene()
{
    QFETCH(int, scene);
    QFETCH(int, sortMethod);
    QFETCH(bool, removeHidden);
    // Capitals are replaced too: "four boxes, BSP, hidden kept" becomes "four-boxes-hidden-kept".
    // The names remain distinct because the other sort keeps its lower-case words in the name.
    const QString name = QString(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "-");
    const Comparison c = renderAndCompare(crossingScenes[scene].draw, sortMethod, name,
                                          removeHidden ? RemoveHidden : 0);
    QVERIFY(c.covered > 20000);
    // Unlike the other two tests there is no unsorted row here; every scene must match with both
    // sorts.
    QVERIFY2(c.fraction() <= 0.002, qPrintable(QString::number(c.fraction())));
}

// The class is declared in a .cpp file, so its moc output has to be included below for the
// meta-object and slots to be compiled in.
QTEST_MAIN(tst_VectorialImage)
#include "tst_vectorial_image.moc"
