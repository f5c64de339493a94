// End-to-end check of the vectorial renderer: a scene drawn by a callback
// goes through OmbrexRun, the EPS file is rasterised by Ghostscript at the
// window's size, and the image is compared with the frame OpenGL renders on
// screen. A control scene drawn nearest first shows that the comparison
// catches unsorted output.
#include <korvane/vectorial/ombrex.h>

#include "controlscene.h"
#include "ghostscript.h"
#include "glcontext.h" // Qt's OpenGL headers before <GL/gl.h>
#include "stdoutcatcher.h"

#include <imagecompare.h>

#include "../../bench/tori_scene.h"

#include <QtTest>

#include <algorithm>
#include <cstdlib>

using namespace ombrex;
using imagecompare::Comparison;
using imagecompare::compareImages;

namespace {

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
    const Comparison c = renderAndCompare(controlscene::draw, sortMethod,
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
