// End-to-end checks of PDF and SVG output: a scene drawn by a callback goes
// through OmbrexRun, the file is checked (qpdf, xmllint) and rasterised at
// the window's size by Ghostscript and poppler (PDF) and by librsvg and
// headless Chromium (SVG), and the image is compared with the frame OpenGL
// renders. Ghostscript and poppler draw without anti-aliasing here and get
// the plain comparison of the image tests; librsvg and Chromium
// anti-alias, and get the comparison that lets the blends along edges pass
// (blendcompare.h). The same scene drawn without sorting shows that each
// comparison catches a wrong drawing order. A smooth mesh shows no light
// seams between its shapes in the anti-aliased rasters, where the same
// shapes not grown show thousands.
#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/ombrex.h>

#include "glcontext.h" // Qt's OpenGL headers before <GL/gl.h>
#include "blendcompare.h"
#include "controlscene.h"
#include "meshscene.h"
#include "rasterisers.h"
#include "stagedexport.h"
#include "stdoutcatcher.h"

#include <imagecompare.h>

#include "../../bench/tori_scene.h"

#include <QtTest>

#include <memory>

using namespace ombrex;

namespace {

constexpr int width = toriscene::width;
constexpr int height = toriscene::height;

void drawTori(void*)
{
    toriscene::drawScene(toriscene::small);
}

void drawMesh(void*)
{
    meshscene::draw(width, height);
}

enum Reader { Ghostscript, Poppler, Librsvg, Chromium };

const char* program(Reader reader)
{
    switch (reader) {
    case Ghostscript: return "gs";
    case Poppler: return "pdftoppm";
    case Librsvg: return "rsvg-convert";
    default: return "chromium";
    }
}

QImage rasterise(Reader reader, const QString& path, QString* output)
{
    switch (reader) {
    case Ghostscript: return rasterisers::ghostscriptPdf(path, width, height, output);
    case Poppler: return rasterisers::popplerPdf(path, false, output);
    case Librsvg: return rasterisers::librsvgSvg(path, output);
    default: return rasterisers::chromiumSvg(path, width, height, output);
    }
}

bool readerInstalled(Reader reader)
{
    return reader == Chromium ? !rasterisers::chromium().isEmpty() : rasterisers::installed(program(reader));
}

} // namespace

Q_DECLARE_METATYPE(RenderCallback)

class tst_PdfSvgImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void looksLikeTheScreen_data();
    void looksLikeTheScreen();
    void noLightSeams_data();
    void noLightSeams();

private:
    QImage frame(RenderCallback draw);

    GLContext gl_;
    QTemporaryDir dir_;
};

void tst_PdfSvgImage::initTestCase()
{
    QVERIFY2(gl_.create(width, height), "no OpenGL context (is DISPLAY set?)");
}

QImage tst_PdfSvgImage::frame(RenderCallback draw)
{
    gl_.makeCurrent();
    draw(nullptr);
    return gl_.readPixels();
}

void tst_PdfSvgImage::looksLikeTheScreen_data()
{
    QTest::addColumn<RenderCallback>("draw");
    QTest::addColumn<int>("sortMethod");
    QTest::addColumn<int>("reader");
    QTest::addColumn<double>("limit"); // largest share of covered pixels wrong; negative: smallest
    const struct
    {
        const char* name;
        RenderCallback draw;
    } scenes[] = {{"squares", controlscene::draw}, {"tori", drawTori}};
    const struct
    {
        const char* name;
        Reader reader;
        // Limits. Measured: squares 0 to 0.013 %; tori 0.28 % (Ghostscript),
        // 0.59 % (poppler), 0.31 % (librsvg and Chromium, blends allowed),
        // where EPS in Ghostscript is 0.09 %: both readers paint a Gouraud
        // triangle on every pixel it touches, with the colour of a point
        // inside it, and flat pieces have the middle colour of their band, so
        // where the colour changes by more than 16/255 per pixel (the edges
        // seen edge-on) a pixel can take a colour OpenGL gives the pixel next
        // to it. Unsorted, 21 % and 64 % are wrong.
        double squares, tori;
    } readers[] = {{"PDF, Ghostscript", Ghostscript, 0.002, 0.005},
                   {"PDF, poppler", Poppler, 0.002, 0.01},
                   {"SVG, librsvg", Librsvg, 0.002, 0.005},
                   {"SVG, Chromium", Chromium, 0.002, 0.005}};
    for (const auto& s : scenes)
        for (const auto& r : readers) {
            const bool tori = s.draw == drawTori;
            QTest::newRow(qPrintable(QString("%1, %2").arg(s.name, r.name)))
                << s.draw << int(AdvancedTopologicalSort) << int(r.reader) << (tori ? r.tori : r.squares);
            QTest::newRow(qPrintable(QString("%1 unsorted, %2").arg(s.name, r.name)))
                << s.draw << int(NoSorting) << int(r.reader) << -0.05;
        }
}

// Sorted and cleared of hidden parts, the file shows what the window shows;
// unsorted, it shows far more pixels wrong.
void tst_PdfSvgImage::looksLikeTheScreen()
{
    QFETCH(RenderCallback, draw);
    QFETCH(int, sortMethod);
    QFETCH(int, reader);
    QFETCH(double, limit);
    const Reader r = Reader(reader);
    if (!readerInstalled(r))
        QSKIP(qPrintable(QString(program(r)) + " is not installed"));
    const QImage screen = frame(draw);
    const bool pdf = r == Ghostscript || r == Poppler;
    const QString path = dir_.filePath(QString(QTest::currentDataTag()).replace(' ', '-').remove(',')
                                       + (pdf ? ".pdf" : ".svg"));
    OmbrexParams params;
    params.setSortMethod(sortMethod);
    params.setFormat(pdf ? PDF : SVG);
    params.setOption(RemoveHidden, true);
    params.setFilename(path.toLocal8Bit().constData());
    {
        StdoutCatcher quiet; // the sorts' diagnostics are not under test here
        OmbrexRun(draw, nullptr, params);
    }

    const rasterisers::ToolRun check = pdf ? rasterisers::checkPdf(path) : rasterisers::checkXml(path);
    if (check.ran)
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));

    QString output;
    const QImage raster = rasterise(r, path, &output);
    QVERIFY2(raster.size() == screen.size(), qPrintable(output));
    imagecompare::Comparison c = imagecompare::compareImages(screen, raster);
    if (r == Librsvg || r == Chromium)
        c.wrong = blendcompare::wrongBeyondBlends(screen, raster, c);

    // KORVANE_IMAGE_DUMP=<dir> keeps the images for inspection.
    const QString dump = qEnvironmentVariable("KORVANE_IMAGE_DUMP");
    if (!dump.isEmpty()) {
        const QString name = dump + "/" + QFileInfo(path).completeBaseName();
        screen.save(name + "-screen.png");
        raster.save(name + "-raster.png");
        c.errors.save(name + "-errors.png");
    }
    qInfo().noquote() << QTest::currentDataTag() << ": covered" << c.covered << "wrong" << c.wrong
                      << QString::number(100.0 * c.fraction(), 'f', 3) + " %";
    QVERIFY(c.covered > 20000);
    if (limit >= 0)
        QVERIFY2(c.fraction() <= limit, qPrintable(QString::number(c.fraction())));
    else
        QVERIFY2(c.fraction() > -limit, qPrintable(QString::number(c.fraction())));
}

void tst_PdfSvgImage::noLightSeams_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<bool>("pdf");
    QTest::newRow("SVG, librsvg") << int(Librsvg) << false;
    QTest::newRow("SVG, Chromium") << int(Chromium) << false;
    QTest::newRow("PDF, poppler anti-aliased") << int(Poppler) << true;
}

// Anti-aliased, the smooth mesh shows no pixel lighter than the frame
// around it. Without the growth of the filled shapes, the SVG shows the
// background between every two shapes; the PDF, one Gouraud mesh, needs no
// growth.
void tst_PdfSvgImage::noLightSeams()
{
    QFETCH(int, reader);
    QFETCH(bool, pdf);
    const Reader r = Reader(reader);
    if (!readerInstalled(r))
        QSKIP(qPrintable(QString(program(r)) + " is not installed"));
    const QImage screen = frame(drawMesh);
    for (double growth : {Exporter::defaultGrowth, 0.0}) {
        std::unique_ptr<Exporter> exporter(pdf ? static_cast<Exporter*>(new PDFExporter) : new SVGExporter);
        exporter->setGrowth(growth);
        const QString path = dir_.filePath(QString("mesh-%1-%2.%3").arg(reader).arg(growth).arg(pdf ? "pdf" : "svg"));
        QVERIFY(stagedexport::write(drawMesh, false, *exporter, path));
        QString output;
        const QImage raster = r == Poppler ? rasterisers::popplerPdf(path, true, &output) : rasterise(r, path, &output);
        QVERIFY2(raster.size() == screen.size(), qPrintable(output));
        const int seams = meshscene::lightSeamPixels(screen, raster);
        qInfo().noquote() << QTest::currentDataTag() << "grown by" << growth << ":" << seams << "light seam pixels";
        if (growth > 0.0 || pdf)
            QCOMPARE(seams, 0);
        else
            QVERIFY2(seams > 5000, qPrintable(QString::number(seams)));
    }
}

QTEST_MAIN(tst_PdfSvgImage)
#include "tst_pdfsvg_image.moc"
