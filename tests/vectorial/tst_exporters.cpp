// The EPS, PS and XFig writers: exact output lines, the colour memory, shaded
// segments and polygons, black and white, XFig depths and coordinates, file
// errors, progress, the decimal point under a comma locale, and files that
// Ghostscript and fig2dev read without complaint.
#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/ombrex.h>

#include "ghostscript.h"

#include <QtTest>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace ombrex;

namespace {

// Exports short lists of primitives to files in a temporary directory and compares the text with
// the exact output expected, then has Ghostscript and fig2dev read some of it. A typical test
// fills a List and passes its items to write(), which sets up an exporter, exports and returns the
// file's text; body() then cuts out the primitives' part. write() leaves the path in lastPath_ for
// tests that hand the file to another program or read it again. Progress reports collect in a
// file-level vector that init() empties before each test.
FeedbackVertex fv(double x, double y, float r = 0, float g = 0, float b = 0, double z = 0)
{
    return FeedbackVertex(Vector3(x, y, z), r, g, b);
}

// A list that owns its primitives.
struct List
{
    PrimitiveList items;
    // Deletes the primitives when a test returns, also early on a failed check. Deleting a null
    // entry is harmless, so a test may push one.
    ~List()
    {
        for (Primitive* p : items)
            delete p;
    }
    List& point(const FeedbackVertex& v)
    {
        items.push_back(new Point(v));
        return *this;
    }
    List& segment(const FeedbackVertex& a, const FeedbackVertex& b)
    {
        items.push_back(new Segment(a, b));
        return *this;
    }
    List& polygon(const std::vector<FeedbackVertex>& vs)
    {
        items.push_back(new Polygone(vs));
        return *this;
    }
};

std::vector<std::pair<float, std::string>> progressCalls;
void recordProgress(float f, const std::string& label)
{
    progressCalls.emplace_back(f, label);
}

enum Format { Eps, Ps, Fig };

std::unique_ptr<Exporter> makeExporter(Format f)
{
    if (f == Eps)
        return std::unique_ptr<Exporter>(new EPSExporter);
    if (f == Ps)
        return std::unique_ptr<Exporter>(new PSExporter);
    return std::unique_ptr<Exporter>(new FIGExporter);
}

} // namespace

// QtTest runs each slot as a test except init() and those ending in _data, which supply the rows
// for the slot of the same name.
class tst_Exporters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void epsHeader();
    void colorBackground();
    void footers_data();
    void footers();
    void pointsShareColour();
    void segments();
    void polygons();
    void blackAndWhite();
    void nullEntriesSkipped();
    void unopenableFile();
    void fullDisk();
    void progress();
    void decimalPointUnderCommaLocale();
    void ghostscriptReadsOutput_data();
    void ghostscriptReadsOutput();
    void gouraudPrologueRasterises();

    void figHeaderAndObjects();
    void figDepths();
    void figCoordinates_data();
    void figCoordinates();
    void figReadByFig2dev();

private:
    QString write(Format format, const PrimitiveList& list, float x0 = 0, float y0 = 0,
                  float x1 = 600, float y1 = 400, bool bw = false, bool background = false);
    QString body(const QString& eps) const;

    QTemporaryDir dir_;
    int files_ = 0;
    QString lastPath_;
};

// QtTest calls this before every test function and every data row, so the count in progress()
// covers only its own export.
void tst_Exporters::init()
{
    progressCalls.clear();
}

// Exports the list to a newly numbered file with the given settings and returns the whole text. An
// exception from the exporter passes through to the caller, and a file that cannot be read gives
// an empty string.
QString tst_Exporters::write(Format format, const PrimitiveList& list, float x0, float y0, float x1,
                             float y1, bool bw, bool background)
{
    lastPath_ = dir_.filePath(QString("out%1.%2").arg(++files_).arg(format == Fig ? "fig" : "eps"));
    std::unique_ptr<Exporter> e = makeExporter(format);
    e->setBoundingBox(x0, y0, x1, y1);
    // The colour is set even when no background is asked for, so the tests show that the flag
    // alone decides whether it is painted.
    e->setBackgroundColor(0.2f, 0.3f, 0.4f);
    e->setBlackAndWhite(bw);
    e->setColorBackground(background);
    OmbrexParams params;
    params.setProgressFunction(recordProgress);
    e->exportFile(lastPath_.toLocal8Bit().constData(), list, params);
    QFile f(lastPath_);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(f.readAll());
}

// The part of an EPS file between the prologue and the footer.
QString tst_Exporters::body(const QString& eps) const
{
    // The last line of this form ends the prologue, so the text after it is what the primitives
    // produced. The cut also relies on the closing grestore, which the PS writer does not emit,
    // hence EPS input only.
    const QString end = "} bd\n";
    const int start = eps.lastIndexOf(end) + end.size();
    const int stop = eps.lastIndexOf("grestore\n");
    return eps.mid(start, stop - start);
}

void tst_Exporters::epsHeader()
{
    List list;
    // The integer box drops the fractions towards zero: 0.7 becomes 0, -1.5 becomes -1 and 599.9
    // becomes 599. The high-resolution line keeps the values.
    const QString eps = write(Eps, list.items, 0.7f, -1.5f, 599.9f, 400.25f);
    const QStringList lines = eps.split('\n');
    QCOMPARE(lines[0], QString("%!PS-Adobe-2.0 EPSF-2.0"));
    QCOMPARE(lines[1], QString("%%BoundingBox: 0 -1 599 400"));
    QCOMPARE(lines[2], QString("%%HiResBoundingBox: 0.7 -1.5 599.9 400.25"));
    QVERIFY(lines[3].startsWith("%%Creator: Ombrex library"));
    QVERIFY(lines[3].endsWith(" (using OpenGL feedback)"));
    QCOMPARE(lines.mid(4, 4), QStringList({"%%EndComments", "", "gsave", ""}));

    // The credit block: comment lines only, ending with "%" and a blank line.
    const int thresholdLine = lines.indexOf("/threshold 0.05 def");
    // indexOf() gives -1 for a missing line; stopping here keeps the indices computed below within
    // the list.
    QVERIFY(thresholdLine > 8);
    QCOMPARE(lines[thresholdLine - 1], QString());
    QCOMPARE(lines[thresholdLine - 2], QString("%"));
    QCOMPARE(lines.mid(8, 3), QStringList({"%", "% Contributors:", "%"}));
    for (int i = 8; i < thresholdLine - 1; ++i)
        QVERIFY2(lines[i].startsWith('%'), qPrintable(lines[i]));
    for (const char* credit : {"%        Gouraud triangle PostScript fragment", "%        BSP Sort,",
                               "%        Topological and advanced topological Sort,",
                               "%        Hidden surface removal,", "%        Xfig3.2 (and EPS) format"})
        QVERIFY2(lines.contains(credit), credit);

    // 27 prologue lines, then straight to the footer for an empty list.
    QCOMPARE(lines[thresholdLine + 1], QString("/bd {bind def} bind def"));
    QCOMPARE(lines[thresholdLine + 27], QString("} bd"));
    QCOMPARE(lines[thresholdLine + 28], QString("grestore"));
    for (const char* name : {"/triangle ", "/computediff1 ", "/computediff3 ", "/middlecolor ", "/gdt "})
        QVERIFY2(eps.contains(name), name);
}

void tst_Exporters::colorBackground()
{
    List list;
    QString eps = write(Eps, list.items, 10, 20, 300, 200, false, true);
    QVERIFY(eps.contains("} bd\n0.2 0.3 0.4 setrgbcolor\n10 20 300 200 rectfill\n\ngrestore\n"));
    eps = write(Eps, list.items, 10, 20, 300, 200, false, false);
    QVERIFY(!eps.contains("rectfill"));
    // XFig never paints the background.
    const QString fig = write(Fig, list.items, 0, 0, 600, 400, false, true);
    // With an empty list the file consists of its nine header lines alone, so a background object
    // would show up as extra text.
    QCOMPARE(fig, QString("#FIG 3.2\nPortrait\nCenter\nInches\nLetter\n100.00\nSingle\n0\n1200 2\n"));
}

void tst_Exporters::footers_data()
{
    // The table carries the format as an int, because Format is not registered with the meta-type
    // system.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ending");
    QTest::newRow("EPS") << int(Eps)
        << "} bd\ngrestore\n\n% uncomment next line to be able to print to a printer.\n% showpage\n";
    QTest::newRow("PS") << int(Ps) << "} bd\nshowpage\n";
}

void tst_Exporters::footers()
{
    QFETCH(int, format);
    QFETCH(QString, ending);
    List list;
    const QString out = write(Format(format), list.items);
    QVERIFY2(out.endsWith(ending), qPrintable(out.right(120)));
    if (format == Ps)
        QVERIFY(!out.contains("grestore"));
}

void tst_Exporters::pointsShareColour()
{
    List list;
    list.point(fv(10, 20, 1, 0, 0))
        .point(fv(30, 40.5, 1, 0, 0))
        .polygon({fv(0, 0, 1, 0, 0), fv(50, 0, 0, 1, 0), fv(0, 50, 0, 0, 1)})
        .point(fv(5, 5, 1, 0, 0));
    const QString b = body(write(Eps, list.items));
    // The colour is written only when it changes: the second red point has no setrgbcolor. After a
    // shaded triangle the remembered colour no longer counts, so the last point states red again.
    // gdt takes three x values, three y values, then one colour for each vertex.
    QCOMPARE(b, QString("1 0 0 setrgbcolor\n"
                        "10 20 0.5 0 360 arc fill\n\n"
                        "30 40.5 0.5 0 360 arc fill\n\n"
                        "[0 50 0 0 0 50] [1 0 0] [0 1 0] [0 0 1] gdt\n"
                        "1 0 0 setrgbcolor\n"
                        "5 5 0.5 0 360 arc fill\n\n"));
}

void tst_Exporters::segments()
{
    List list;
    list.segment(fv(0, 0, 0.5f, 0.5f, 0.5f), fv(30, 40, 0.5f, 0.5f, 0.5f))
        .segment(fv(0, 10, 0, 0, 0), fv(100, 10, 1, 1, 1));
    const QString b = body(write(Eps, list.items));
    // Same colour at both ends: one stroke. Black to white over 100 pixels:
    // d L 0.06 = 6 steps, drawn as 7 strokes with colours sampled at the step
    // centres.
    QString expected = "0.5 0.5 0.5 setrgbcolor\n0 0 moveto\n30 40 lineto stroke\n"
                       "0 0 0 setrgbcolor\n0 10 moveto\n";
    // Each round ends the running stroke at x and starts the next one there in the colour of that
    // step. For j = 1, f = 0.5 / 6 gives x = 8.33333 and grey 0.0833333; for j = 6, x = 91.6667
    // and grey 0.916667.
    for (int j = 1; j <= 6; ++j) {
        const double f = (j - 0.5) / 6.0;
        const QString x = QString::asprintf("%g", 100 * f);
        const QString c = QString::asprintf("%g", f);
        expected += x + " 10 lineto stroke\n" + c + " " + c + " " + c + " setrgbcolor\n" + x + " 10 moveto\n";
    }
    // The last stroke runs to the end point still in grey 0.916667; the pure white of that end is
    // never written.
    expected += "100 10 lineto stroke\n";
    QCOMPARE(b, expected);
}

void tst_Exporters::polygons()
{
    List list;
    // Differences of at most 0.01 leave a polygon flat.
    list.polygon({fv(0, 0, 0.25f, 0.5f, 0.5f), fv(10, 0, 0.26f, 0.5f, 0.5f), fv(0, 10, 0.25f, 0.5f, 0.5f)})
        .polygon({fv(0, 0, 0.5f, 0.5f, 0.5f), fv(10, 0, 0.5f, 0.5f, 0.5f), fv(0, 10, 0.5f, 0.5f, 0.52f)})
        .polygon({fv(0, 0, 0, 0, 0), fv(10, 0, 0, 0, 0), fv(10, 10, 0, 0, 0), fv(0, 10, 0, 0, 1)});
    const QString b = body(write(Eps, list.items));
    // The flat polygon takes the colour of its first vertex, 0.25 rather than 0.26. A blue
    // difference of 0.02 is enough for shading. The quadrilateral becomes a fan around vertex 0,
    // triangles 0-1-2 and 0-2-3, and the first is shaded too although its three corners are black,
    // because the decision is made for the whole polygon.
    QCOMPARE(b, QString("newpath\n0.25 0.5 0.5 setrgbcolor\n0 0 moveto\n10 0 lineto\n0 10 lineto\n"
                        "closepath fill\n\n"
                        "[0 10 0 0 0 10] [0.5 0.5 0.5] [0.5 0.5 0.5] [0.5 0.5 0.52] gdt\n"
                        "[0 10 10 0 0 10] [0 0 0] [0 0 0] [0 0 0] gdt\n"
                        "[0 10 0 0 10 10] [0 0 0] [0 0 0] [0 0 1] gdt\n"));
}

void tst_Exporters::blackAndWhite()
{
    List list;
    list.point(fv(1, 2, 1, 0, 0))
        .segment(fv(0, 0, 1, 0, 0), fv(100, 0, 0, 0, 1))
        .polygon({fv(0, 0, 1, 0, 0), fv(10, 0, 0, 1, 0), fv(0, 10, 0, 0, 1)});
    const QString b = body(write(Eps, list.items, 0, 0, 600, 400, true));
    // Black and white ignores the vertex colours: points and lines are black, polygons white. The
    // segment from red to blue is one stroke, and it needs no setrgbcolor because the point before
    // it already set black.
    QCOMPARE(b, QString("0 0 0 setrgbcolor\n1 2 0.5 0 360 arc fill\n\n"
                        "0 0 moveto\n100 0 lineto stroke\n"
                        "newpath\n1 1 1 setrgbcolor\n0 0 moveto\n10 0 lineto\n0 10 lineto\n"
                        "closepath fill\n\n"));
    QVERIFY(!b.contains("gdt"));

    const QString fig = write(Fig, list.items, 0, 0, 600, 400, true);
    // White gives (0.3 + 0.6 + 0.1) * 20 = 20 in the fill field, and 997 is the depth of the third
    // object.
    QVERIFY(fig.contains("2 3 0 0 0 7 997 0 20 0.000 0 0 -1 0 0 4\n"));
}

void tst_Exporters::nullEntriesSkipped()
{
    List list;
    list.point(fv(1, 2));
    list.items.push_back(nullptr);
    list.point(fv(3, 4));
    // The null entry neither writes anything nor disturbs the colour memory, so the second point
    // needs no colour line.
    QCOMPARE(body(write(Eps, list.items)),
             QString("0 0 0 setrgbcolor\n1 2 0.5 0 360 arc fill\n\n3 4 0.5 0 360 arc fill\n\n"));
    const QString fig = write(Fig, list.items);
    // The second point has depth 998, so the null entry used up none. At 10500 / 600 = 17.5 units
    // per pixel, (3, 4) becomes x = 52.5, rounded to 53, and y = 7000 - 70 = 6930, since XFig
    // counts y downwards.
    QVERIFY(fig.endsWith("2 1 0 5 0 7 998 0 -1 0.000 0 1 -1 0 0 1\n\t 53 6930\n"));
}

void tst_Exporters::unopenableFile()
{
    List list;
    list.point(fv(1, 2));
    // The parent directories do not exist, so opening has to fail for each of the three writers.
    const QByteArray name = dir_.filePath("missing/dir/out.eps").toLocal8Bit();
    for (Format format : {Eps, Ps, Fig}) {
        std::unique_ptr<Exporter> e = makeExporter(format);
        OmbrexParams params;
        QString caught;
        try {
            e->exportFile(name.constData(), list.items, params);
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        QCOMPARE(caught, "could not open file " + QString::fromLocal8Bit(name));
    }
    QVERIFY(!QFile::exists(QString::fromLocal8Bit(name)));
}

// A write that fails (here every write: /dev/full) must fail the export
// rather than leave a truncated file reported as written.
void tst_Exporters::fullDisk()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full on this system");
    List list;
    for (int i = 0; i < 2000; ++i)
        list.point(fv(i % 100, i / 100));
    for (Format format : {Eps, Ps, Fig}) {
        std::unique_ptr<Exporter> e = makeExporter(format);
        OmbrexParams params;
        QString caught;
        try {
            // The device opens normally and only writing fails, hence a different message from the
            // one in unopenableFile().
            e->exportFile("/dev/full", list.items, params);
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        QCOMPARE(caught, QStringLiteral("could not write file /dev/full"));
    }
}

void tst_Exporters::progress()
{
    List list;
    for (int i = 0; i < 1000; ++i)
        list.point(fv(i % 600, i % 400));
    write(Eps, list.items);
    // step = 1000 / 200 + 1 = 6: indices 0, 6, ..., 996.
    QCOMPARE(int(progressCalls.size()), 167);
    const std::string label = "Exporting to file " + lastPath_.toStdString();
    // The fraction is the index over the total, so the last report is 996 / 1000 and 1 is not
    // reported.
    for (std::size_t i = 0; i < progressCalls.size(); ++i) {
        QCOMPARE(progressCalls[i].second, label);
        QCOMPARE(progressCalls[i].first, float(6 * i) / 1000.0f);
    }
}

void tst_Exporters::decimalPointUnderCommaLocale()
{
    // An application that adopts a locale with a decimal comma must still get
    // PostScript numbers with a point.
    QTemporaryDir locales;
    QProcess localedef;
    // Builds a German locale in a temporary directory, so the test does not depend on which
    // locales are installed.
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", locales.filePath("de_DE.UTF-8")});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        QSKIP("cannot build a de_DE locale here");
    const QByteArray previousPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    // Copied into a string because later setlocale() calls may overwrite the returned buffer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        QSKIP("the de_DE locale does not load");
    auto cFormat = [] {
        char text[16];
        std::snprintf(text, sizeof text, "%g", 0.5);
        return QString(text);
    };
    // Proves that the comma is really in force for C formatting; without it the rest would show
    // nothing.
    QCOMPARE(cFormat(), QString("0,5"));

    List list;
    list.point(fv(10.5, 20.25, 0.5f, 0, 0));
    const QString b = body(write(Eps, list.items, 0, 0, 600.5f, 400));
    const QString eps = [this] {
        QFile f(lastPath_);
        f.open(QIODevice::ReadOnly);
        return QString::fromLatin1(f.readAll());
    }();
    // The locale and LOCPATH are restored before the checks below, since a failed QCOMPARE returns
    // from the function at once and would leave the comma to the tests that follow.
    std::setlocale(LC_NUMERIC, previous.c_str());
    // A null array means that the variable was not set before, in which case it is removed rather
    // than set to empty.
    if (previousPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", previousPath);

    QCOMPARE(b, QString("0.5 0 0 setrgbcolor\n10.5 20.25 0.5 0 360 arc fill\n\n"));
    QVERIFY(eps.contains("%%HiResBoundingBox: 0 0 600.5 400\n"));
    QVERIFY(eps.contains("/threshold 0.05 def\n"));
    QCOMPARE(cFormat(), QString("0.5"));
}

void tst_Exporters::ghostscriptReadsOutput_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("bw");
    QTest::addColumn<bool>("background");
    QTest::newRow("EPS colour") << int(Eps) << false << false;
    QTest::newRow("EPS background") << int(Eps) << false << true;
    QTest::newRow("EPS black and white") << int(Eps) << true << false;
    QTest::newRow("PS colour") << int(Ps) << false << true;
}

void tst_Exporters::ghostscriptReadsOutput()
{
    QFETCH(int, format);
    QFETCH(bool, bw);
    QFETCH(bool, background);
    // Covers the cases the writers treat differently: a shaded and a flat polygon, a shaded and a
    // plain segment, and two points sharing a colour.
    List list;
    list.polygon({fv(10, 10, 1, 0, 0), fv(300, 20, 0, 1, 0), fv(100, 350, 0, 0, 1)})
        .polygon({fv(400, 10, 0.2f, 0.2f, 0.2f), fv(590, 10, 0.2f, 0.2f, 0.2f), fv(590, 200, 0.2f, 0.2f, 0.2f),
                  fv(400, 200, 0.2f, 0.2f, 0.2f)})
        .segment(fv(0, 390, 1, 0, 0), fv(600, 390, 0, 0, 1))
        .segment(fv(5, 5, 0, 1, 0), fv(5, 300, 0, 1, 0))
        .point(fv(500, 300, 1, 0, 1))
        .point(fv(510, 300, 1, 0, 1));
    write(Format(format), list.items, 0, 0, 600, 400, bw, background);
    const GhostscriptResult r = checkPostScript(lastPath_);
    QVERIFY2(r.ran, "gs did not run");
    // Any output counts as a failure even with exit code 0, so warnings fail the test too.
    QVERIFY2(r.exitCode == 0 && r.output.isEmpty(), qPrintable(r.output));
}

void tst_Exporters::gouraudPrologueRasterises()
{
    // A flat triangle, a shaded one, a flat square drawn over part of the
    // shaded one, a segment and a point; rasterised 1:1.
    List list;
    list.polygon({fv(10, 10, 1, 0, 0), fv(90, 10, 1, 0, 0), fv(10, 90, 1, 0, 0)})
        .polygon({fv(110, 10, 1, 0, 0), fv(190, 10, 0, 1, 0), fv(110, 90, 0, 0, 1)})
        .polygon({fv(160, 60, 0, 0, 0), fv(199, 60, 0, 0, 0), fv(199, 99, 0, 0, 0), fv(160, 99, 0, 0, 0)})
        .segment(fv(0, 95.5, 0, 0, 1), fv(100, 95.5, 0, 0, 1))
        .point(fv(150.5, 95.5, 0, 0, 0));
    write(Eps, list.items, 0, 0, 200, 100);
    QString output;
    const QImage image = rasterisePostScript(lastPath_, 200, 100, true, &output);
    QVERIFY2(!image.isNull(), qPrintable(output));
    // PostScript counts y upwards and image rows downwards, so y = 30 is read from row 69.
    auto at = [&](int x, int y) { return QColor(image.pixel(x, 99 - y)); };
    auto near = [](const QColor& c, double r, double g, double b, double tolerance) {
        return std::fabs(c.redF() - r) <= tolerance && std::fabs(c.greenF() - g) <= tolerance
               && std::fabs(c.blueF() - b) <= tolerance;
    };
    QCOMPARE(at(30, 30), QColor(255, 0, 0));   // inside the flat triangle
    QCOMPARE(at(70, 70), QColor(255, 255, 255)); // beyond its hypotenuse
    // The shaded triangle against exact Gouraud interpolation at pixel
    // centres: red at (110, 10), green at (190, 10), blue at (110, 90).
    auto gouraud = [&](int x, int y) {
        // Pixel (137, 37) has g = 27.5 / 80 = 0.34375 and the same for b, which leaves 0.3125 for
        // red.
        const double g = (x + 0.5 - 110) / 80.0, b = (y + 0.5 - 10) / 80.0;
        return std::array<double, 3>{1 - g - b, g, b};
    };
    for (const QPoint& p : {QPoint(112, 12), QPoint(186, 12), QPoint(112, 86), QPoint(137, 37),
                            QPoint(150, 11), QPoint(120, 50)}) {
        const std::array<double, 3> c = gouraud(p.x(), p.y());
        QVERIFY2(near(at(p.x(), p.y()), c[0], c[1], c[2], 0.06),
                 qPrintable(QString("(%1, %2): %3").arg(p.x()).arg(p.y()).arg(at(p.x(), p.y()).name())));
    }
    QCOMPARE(at(165, 62), QColor(0, 0, 0)); // the later square paints over
    // Coordinates ending in .5 are pixel centres: the line at y = 95.5 runs along row 95, and the
    // point's disc of radius 0.5 fits inside pixel (150, 95).
    QCOMPARE(at(50, 95), QColor(0, 0, 255));
    QCOMPARE(at(150, 95), QColor(0, 0, 0));
    QCOMPARE(at(150, 97), QColor(255, 255, 255));
}

void tst_Exporters::figHeaderAndObjects()
{
    List list;
    list.point(fv(300, 200, 1, 1, 1))
        .segment(fv(0, 0, 1, 0, 0), fv(600, 400, 0, 1, 0))
        .polygon({fv(0, 0, 1, 1, 1), fv(600, 0, 1, 1, 1), fv(600, 400, 0, 0, 0)});
    // Points and lines come out in pen colour 0 whatever the vertex colours. Depths fall from 999
    // in list order, and XFig puts smaller depths in front, so later primitives cover earlier
    // ones. y is flipped, so (0, 0) lands on 7000, and the closed triangle lists four points
    // because the first is repeated.
    const QString fig = write(Fig, list.items, 0, 0, 600, 400);
    // 600 x 400: r = 8000 > 7000, width 7000 / 8000 * 12000 = 10500, height 7000.
    // Mean colour (2/3, 2/3, 2/3): grey (0.3 + 0.6 + 0.1) * 2/3 * 20 = 13.
    QCOMPARE(fig, QString("#FIG 3.2\nPortrait\nCenter\nInches\nLetter\n100.00\nSingle\n0\n1200 2\n"
                          "2 1 0 5 0 7 999 0 -1 0.000 0 1 -1 0 0 1\n\t 5250 3500\n"
                          "2 1 0 1 0 7 998 0 -1 0.000 0 0 -1 0 0 2\n\t 0 7000 10500 0\n"
                          "2 3 0 0 0 7 997 0 13 0.000 0 0 -1 0 0 4\n\t 0 7000 10500 7000 10500 0 0 7000\n"));
}

void tst_Exporters::figDepths()
{
    List list;
    // Five more than the thousand depths from 999 to 0: the primitives at index 1000 to 1004 have
    // to share depth 0.
    for (int i = 0; i < 1005; ++i)
        list.point(fv(i % 600, i % 400));
    const QString fig = write(Fig, list.items);
    QVector<int> depths;
    // The prefix picks out the point objects; field 6, counted from 0, is the depth.
    for (const QString& line : fig.split('\n'))
        if (line.startsWith("2 1 0 5 0 7 "))
            depths << line.section(' ', 6, 6).toInt();
    QCOMPARE(depths.size(), 1005);
    for (int i = 0; i < 1005; ++i)
        QCOMPARE(depths[i], std::max(999 - i, 0));
}

void tst_Exporters::figCoordinates_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("corners");
    // The box fits into 12000 x 7000 units with its proportions kept. For 1000 x 500 the height at
    // full width is 500 / 1000 * 12000 = 6000, which fits. For 500 x 1000 it would be 24000, so
    // the height is held at 7000 and the width becomes 7000 / 24000 * 12000 = 3500.
    QTest::newRow("1000 x 500") << 1000 << 500 << "\t 0 6000 12000 6000 12000 0 0 0 0 6000\n";
    QTest::newRow("500 x 1000") << 500 << 1000 << "\t 0 7000 3500 7000 3500 0 0 0 0 7000\n";
}

void tst_Exporters::figCoordinates()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QString, corners);
    List list;
    list.polygon({fv(0, 0), fv(w, 0), fv(w, h), fv(0, h)});
    const QString fig = write(Fig, list.items, 0, 0, w, h);
    // The polygon is the only object, so its coordinates end the file; the first corner appears
    // again as the fifth.
    QVERIFY2(fig.endsWith(corners), qPrintable(fig));
}

void tst_Exporters::figReadByFig2dev()
{
    if (QStandardPaths::findExecutable("fig2dev").isEmpty())
        QSKIP("fig2dev is not installed");
    List list;
    list.polygon({fv(10, 10, 1, 0, 0), fv(300, 20, 0, 1, 0), fv(100, 350, 0, 0, 1)})
        .segment(fv(0, 390, 1, 0, 0), fv(600, 390, 0, 0, 1))
        .point(fv(500, 300, 1, 0, 1));
    write(Fig, list.items, 0, 0, 600, 400);
    QProcess fig2dev;
    // Standard error is merged in, so a mere warning from fig2dev fails the test as well.
    fig2dev.setProcessChannelMode(QProcess::MergedChannels);
    const QString svg = lastPath_ + ".svg";
    fig2dev.start("fig2dev", {"-L", "svg", lastPath_, svg});
    QVERIFY(fig2dev.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(fig2dev.readAll());
    QVERIFY2(fig2dev.exitCode() == 0 && output.isEmpty(), qPrintable(output));
    QFile f(svg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QCOMPARE(text.count("<polygon"), 1);
    // The segment and the point, which is written as a line with a single vertex.
    QCOMPARE(text.count("<polyline"), 2);
}

QTEST_APPLESS_MAIN(tst_Exporters)
#include "tst_exporters.moc"
