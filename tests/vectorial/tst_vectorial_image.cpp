// End-to-end check of the vectorial renderer: a scene drawn by a callback
// goes through OmbrexRun, the EPS file is rasterised by Ghostscript at the
// window's size, and the image is compared with the frame OpenGL renders on
// screen. A control scene drawn nearest first shows that the comparison
// catches unsorted output.
#include <korvane/vectorial/ombrex.h>

#include "ghostscript.h"
#include "glcontext.h" // Qt's OpenGL headers before <GL/gl.h>
#include "stdoutcatcher.h"

#include "../../bench/tori_scene.h"

#include <QtTest>

#include <algorithm>
#include <cstdlib>

using namespace ombrex;

namespace {

// Largest difference of a channel (0-255) for two colours to match. The
// PostScript Gouraud fill stops cutting a triangle once its vertex colours
// differ by less than 0.05 and fills each piece with their mean, so a shaded
// pixel may be off by up to about 0.033 (8.5 / 255), plus rounding on both
// sides.
constexpr int colourTolerance = 16;

bool close(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= colourTolerance && std::abs(qGreen(a) - qGreen(b)) <= colourTolerance
           && std::abs(qBlue(a) - qBlue(b)) <= colourTolerance;
}

bool isBackground(QRgb c)
{
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
}

// True when some pixel of image within one pixel of (x, y) is close to c.
bool matchesNear(const QImage& image, int x, int y, QRgb c)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height() && close(image.pixel(nx, ny), c))
                return true;
        }
    return false;
}

struct Comparison
{
    int covered = 0; // pixels not background in either image
    int wrong = 0;   // pixels of either image without a close pixel near it in the other
    QImage errors;   // wrong pixels in red, for inspection
    double fraction() const { return covered ? double(wrong) / covered : 0.0; }
};

Comparison compareImages(const QImage& a, const QImage& b)
{
    Comparison c;
    c.errors = QImage(a.size(), QImage::Format_RGB32);
    c.errors.fill(Qt::white);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            if (isBackground(pa) && isBackground(pb))
                continue;
            ++c.covered;
            if (!matchesNear(b, x, y, pa) || !matchesNear(a, x, y, pb)) {
                ++c.wrong;
                c.errors.setPixel(x, y, qRgb(255, 0, 0));
            } else {
                c.errors.setPixel(x, y, qRgb(200, 200, 200));
            }
        }
    return c;
}

// Three flat squares that do not intersect, drawn nearest first: only a
// sorted output shows the near ones in front.
void drawControlScene(void*)
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    toriscene::loadView();
    const struct
    {
        float x, y, z, angle, r, g, b;
    } squares[] = {{-0.4f, -0.1f, 1.5f, 10, 1, 0, 0}, {0.3f, 0.2f, 0.5f, -15, 0, 0.6f, 0},
                   {0.0f, -0.4f, -0.5f, 20, 0, 0, 1}};
    for (const auto& s : squares) {
        glPushMatrix();
        glTranslatef(s.x, s.y, s.z);
        glRotatef(s.angle, 0, 1, 0);
        glColor3f(s.r, s.g, s.b);
        glBegin(GL_QUADS);
        glVertex3f(-0.7f, -0.7f, 0);
        glVertex3f(0.7f, -0.7f, 0);
        glVertex3f(0.7f, 0.7f, 0);
        glVertex3f(-0.7f, 0.7f, 0);
        glEnd();
        glPopMatrix();
    }
}

void drawTori(void*)
{
    toriscene::drawScene(toriscene::small);
}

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

private:
    Comparison renderAndCompare(RenderCallback draw, int sortMethod, const QString& name);

    GLContext gl_;
    QTemporaryDir dir_;
};

void tst_VectorialImage::initTestCase()
{
    QVERIFY2(gl_.create(toriscene::width, toriscene::height), "no OpenGL context (is DISPLAY set?)");
}

Comparison tst_VectorialImage::renderAndCompare(RenderCallback draw, int sortMethod, const QString& name)
{
    gl_.makeCurrent();
    draw(nullptr);
    const QImage screen = gl_.readPixels();

    const QString path = dir_.filePath(name + ".eps");
    OmbrexParams params;
    params.setSortMethod(sortMethod);
    params.setFormat(EPS);
    params.setFilename(path.toLocal8Bit().constData());
    {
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
    const Comparison c = renderAndCompare(drawControlScene, sortMethod,
                                          QString("control-%1").arg(sortMethod));
    QVERIFY(c.covered > 20000);
    if (correct)
        QVERIFY2(c.fraction() <= 0.002, qPrintable(QString::number(c.fraction())));
    else
        QVERIFY2(c.fraction() > 0.05, qPrintable(QString::number(c.fraction())));
}

void tst_VectorialImage::toriScene_data()
{
    QTest::addColumn<int>("sortMethod");
    QTest::addColumn<bool>("correct");
    QTest::newRow("no sorting") << NoSorting << false;
    QTest::newRow("BSP") << BSPSort << true;
    QTest::newRow("advanced topological") << AdvancedTopologicalSort << true;
}

void tst_VectorialImage::toriScene()
{
    QFETCH(int, sortMethod);
    QFETCH(bool, correct);
    const Comparison c = renderAndCompare(drawTori, sortMethod, QString("tori-%1").arg(sortMethod));
    QVERIFY(c.covered > 30000);
    if (correct)
        QVERIFY2(c.fraction() <= 0.002, qPrintable(QString::number(c.fraction())));
    else
        QVERIFY2(c.fraction() > 0.05, qPrintable(QString::number(c.fraction())));
}

QTEST_MAIN(tst_VectorialImage)
#include "tst_vectorial_image.moc"
