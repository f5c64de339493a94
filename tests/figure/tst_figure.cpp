// End-to-end tests of korvane-figure: the program is run on meshes the test
// writes in every input format, and its figures are compared with each other
// the way the image tests compare the vectorial renderer with OpenGL
// (Ghostscript with pixel-centre fill, one pixel and 16/255 of tolerance, at
// most 0.2 % of the covered pixels wrong). Also: every error case leaves the
// output folder as it was, and the program runs without DISPLAY.
#include "ghostscript.h"
#include "meshfiles.h"

#include <imagecompare.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using imagecompare::Comparison;
using imagecompare::compareImages;

namespace {

// Runs the program as a child process and judges it by its exit status, its messages and the files
// it leaves. runFigure starts it and returns a Run; the tests then load the PNG it wrote, or turn
// a vector figure into an image with rasteriseFigure, and hand pairs of images to compareImages,
// whose result samePicture accepts or refuses. The tests share one temporary folder, filled with
// the meshes by initTestCase before the first of them, and two reference pictures, which
// reference() makes when first asked for. No test relies on a figure that another test has made.
struct Run
{
    bool finished = false;
    // Stays at -1 when the program could not be started, so that a check for 0, 1 or 2 fails on
    // such a run.
    int exitCode = -1;
    QString out;
    QString err;
    // The lines of standard error the program wrote itself.
    QStringList ownLines() const
    {
        QStringList lines;
        // Libraries can write to the same stream, so only lines with the program's own prefix
        // count.
        for (const QString& line : err.split('\n', Qt::SkipEmptyParts))
            if (line.startsWith(QLatin1String("korvane-figure:")))
                lines << line;
        return lines;
    }
};

// Waits for the program to end and collects what it wrote. It has 10 seconds to start and two
// minutes to finish; a program killed after that counts as crashed, which leaves finished false.
Run runFigure(const QStringList& arguments, bool withDisplay = true)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child's copy of the environment changes, so later runs still get the display.
    if (!withDisplay)
        env.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KORVANE_FIGURE_PROGRAM), arguments);
    Run r;
    if (!process.waitForStarted(10000))
        return r;
    // Gives the child end of file on its standard input, so that it cannot wait there for data.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        // The second wait lets the killed process end before its status and remaining output are
        // read.
        process.waitForFinished();
    }
    r.finished = process.exitStatus() == QProcess::NormalExit;
    r.exitCode = process.exitCode();
    r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

QString describe(const Run& r)
{
    // The error text goes in with the last arg call, so a percent sign followed by a digit in it
    // is not taken for a place to fill.
    return QStringLiteral("exit %1, stderr: %2").arg(r.exitCode).arg(r.err.trimmed());
}

// Everything in a folder, hidden files included, with the files' contents.
QMap<QString, QByteArray> folderContents(const QString& path)
{
    // Sorted by name, so two states of a folder can be compared with one QCOMPARE and keys() comes
    // in a known order.
    QMap<QString, QByteArray> contents;
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Subfolders are not entered, and a file that cannot be opened gets the same mark as a
        // folder. The unreadable mesh of errors() therefore has the same entry before and after
        // the run, and the maps still compare equal.
        QFile f(entry.filePath());
        contents[entry.fileName()] =
            entry.isFile() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<folder>");
    }
    return contents;
}

// Rasterises a figure file onto a width x height page like the program's own
// PNG: PostScript and PDF through Ghostscript with pixel-centre fill, SVG
// first turned into PDF by rsvg-convert. Null image on failure.
QImage rasteriseFigure(const QString& path, int width, int height, QString& output)
{
    // The suffix alone decides the way taken: eps goes straight to Ghostscript, svg by way of a
    // PDF, and anything else is handed on as a PDF.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("eps"))
        return rasterisePostScript(path, width, height, true, &output);
    QString pdf = path;
    // Has to live until the rasterising at the end is done, because its destructor deletes the
    // converted PDF.
    QTemporaryDir dir;
    if (suffix == QLatin1String("svg")) {
        const QString converter = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
        // A missing converter gives a null image, so the SVG rows fail with this text as the
        // reason; they are not skipped.
        if (converter.isEmpty()) {
            output = QStringLiteral("rsvg-convert is missing (librsvg2-bin)");
            return QImage();
        }
        pdf = dir.filePath(QStringLiteral("figure.pdf"));
        QProcess rsvg;
        rsvg.setProcessChannelMode(QProcess::MergedChannels);
        // At 72 dots per inch one SVG pixel is one PDF point, so that the
        // page keeps the figure's size in pixels (the default, 96, would
        // shrink it to three quarters).
        rsvg.start(converter, {QStringLiteral("-f"), QStringLiteral("pdf"), QStringLiteral("-d"),
                               QStringLiteral("72"), QStringLiteral("-p"), QStringLiteral("72"),
                               QStringLiteral("-o"), pdf, path});
        // waitForFinished is also false when the converter did not start or ran for longer than a
        // minute.
        if (!rsvg.waitForFinished(60000) || rsvg.exitCode() != 0) {
            output = QString::fromLocal8Bit(rsvg.readAll());
            return QImage();
        }
    }
    return rasterisePostScript(pdf, width, height, false, &output);
}

// The size of picture the program makes by default: no run that is expected to succeed passes
// --size, so a new default must be entered here too.
constexpr int width = 800, height = 600;

// The largest share of covered pixels that may differ between two pictures
// of one view, as in the vectorial renderer's image tests.
constexpr double wrongAtMost = 0.002;

// The pictures of the test scene cover about 107000 of the 480000 pixels.
bool samePicture(const Comparison& c)
{
    // The lower bound refuses two nearly empty pictures, which would agree with each other
    // perfectly. At 107000 covered pixels the share of 0.002 allows 214 wrong ones.
    return c.covered > 50000 && c.fraction() <= wrongAtMost;
}

QString describe(const Comparison& c)
{
    // The share is printed as a percentage with three decimals, so the limit of 0.002 would read
    // 0.200.
    return QStringLiteral("covered %1, wrong %2 (%3 %)")
        .arg(c.covered)
        .arg(c.wrong)
        .arg(100.0 * c.fraction(), 0, 'f', 3);
}

// The current data row's name, usable in a file name.
QString rowFileName()
{
    // A run of characters other than letters, digits and underscores becomes one dash: "eps bsp,
    // other view" gives eps-bsp-other-view. Row names must still differ after this, or two rows
    // would write to the same file.
    return QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
}

// Colour counts of an image: pixels of the reference colour family.
int countPixels(const QImage& image, bool (*test)(QRgb))
{
    // pixel() returns a QRgb whatever the image's format, so callers may pass an image they have
    // not converted. A null image has no rows and gives 0.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// The limit of 60 lets darkly shaded faces count, while the low limits on the other two channels
// keep out white and grey: (255, 255, 255) fails on green. isGreen swaps the roles of red and
// green, so no pixel is both.
bool isRed(QRgb c)
{
    return qRed(c) > 60 && qGreen(c) < 40 && qBlue(c) < 40;
}

bool isGreen(QRgb c)
{
    return qGreen(c) > 60 && qRed(c) < 40 && qBlue(c) < 40;
}

} // namespace

// Qt Test runs the slots in the order declared here, initTestCase first and each _data slot before
// its test. One object serves the whole run, which is why the folder and the cached pictures can
// be members.
class tst_Figure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameSceneEveryFormat_data();
    void sameSceneEveryFormat();
    void severalInputsDrawnTogether();
    void vectorMatchesRaster_data();
    void vectorMatchesRaster();
    void outlines_data();
    void outlines();
    void colorsOfTheFile_data();
    void colorsOfTheFile();
    void tightCropsToTheDrawing();
    void errors_data();
    void errors();
    void existingOutputReplacedWhole();
    void withoutDisplay();
    void windowKeepsViewInStateFile();
    void help();

private:
    // Takes a bare name within the test folder, not a path that is already absolute.
    QString path(const QString& name) const { return dir_.filePath(name); }
    QImage reference(bool smooth);
    void writeInputs();

    // Removed with its contents when the test object is destroyed, unless initTestCase has turned
    // that off.
    QTemporaryDir dir_;
    // Null until reference() has made them.
    QImage flatReference_, smoothReference_;
};

void tst_Figure::initTestCase()
{
    QVERIFY(dir_.isValid());
    // KORVANE_IMAGE_DUMP keeps the meshes and figures for inspection.
    if (!qEnvironmentVariableIsEmpty("KORVANE_IMAGE_DUMP")) {
        dir_.setAutoRemove(false);
        qInfo().noquote() << "files kept in" << dir_.path();
    }
    // Checked before any mesh is written: Qt Test runs no test when initTestCase fails, so a
    // program that was not built gives one clear failure instead of one in each test.
    QVERIFY2(QFileInfo(QStringLiteral(KORVANE_FIGURE_PROGRAM)).isExecutable(),
             KORVANE_FIGURE_PROGRAM);
    writeInputs();
}

// A failed QVERIFY returns only from this helper, but the failure is recorded and makes
// initTestCase fail. As the call comes last there, nothing goes on with half the meshes.
void tst_Figure::writeInputs()
{
    using namespace meshfiles;
    const Scene s = testScene();
    QVERIFY(save(path("scene.obj"), obj(s)));
    QVERIFY(save(path("scene-ascii.ply"), plyAscii(s)));
    QVERIFY(save(path("scene-binary.ply"), plyBinary(s)));
    QVERIFY(save(path("scene-ascii.stl"), stlAscii(s)));
    QVERIFY(save(path("scene-binary.stl"), stlBinary(s)));
    QVERIFY(save(path("scene.off"), off(s)));
    QVERIFY(save(path("scene.gltf"), gltf(s)));
}

// The OBJ's PNG, which every other figure of the scene must look like.
QImage tst_Figure::reference(bool smooth)
{
    // Bound to the member itself, so that the assignment below fills the cache for later calls.
    QImage& image = smooth ? smoothReference_ : flatReference_;
    // A run that fails only warns and leaves the image null, so the next call tries again and the
    // caller has to notice the empty picture.
    if (image.isNull()) {
        const QString out = path(smooth ? "reference-smooth.png" : "reference-flat.png");
        const Run r = runFigure({path("scene.obj"), "--shading", smooth ? "smooth" : "flat", "-o",
                                 out});
        if (r.exitCode != 0)
            qWarning().noquote() << describe(r);
        image = QImage(out).convertToFormat(QImage::Format_RGB32);
    }
    return image;
}

void tst_Figure::sameSceneEveryFormat_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("smooth");
    // The OBJ is not in the list because its picture is the reference. Six files with two shadings
    // make 12 rows.
    for (const char* file : {"scene-ascii.ply", "scene-binary.ply", "scene-ascii.stl",
                             "scene-binary.stl", "scene.off", "scene.gltf"}) {
        QTest::addRow("%s flat", file) << QString(file) << false;
        QTest::addRow("%s smooth", file) << QString(file) << true;
    }
}

void tst_Figure::sameSceneEveryFormat()
{
    QFETCH(QString, input);
    QFETCH(bool, smooth);
    const QImage expected = reference(smooth);
    // Catches a reference that could not be made before anything is compared with it.
    QCOMPARE(expected.size(), QSize(width, height));

    // The input's own suffix stays in the name; without it scene-ascii.ply and scene-ascii.stl
    // would share one PNG.
    const QString out = path(input + (smooth ? "-smooth.png" : "-flat.png"));
    const Run r = runFigure({path(input), "--shading", smooth ? "smooth" : "flat", "-o", out});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QImage image = QImage(out).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), expected.size());
    const Comparison c = compareImages(expected, image);
    QVERIFY2(samePicture(c), qPrintable(describe(c)));
}

void tst_Figure::severalInputsDrawnTogether()
{
    // The scene is split over two files of different formats, and only both together can give the
    // picture of the whole. No shading is passed, so the match with the flat reference also
    // requires flat to be the default.
    QVERIFY(meshfiles::save(path("boxes.stl"), meshfiles::stlBinary(meshfiles::testScenePart(0))));
    QVERIFY(meshfiles::save(path("plate.ply"), meshfiles::plyAscii(meshfiles::testScenePart(1))));
    const QString out = path("two-inputs.png");
    const Run r = runFigure({path("boxes.stl"), path("plate.ply"), "-o", out});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const Comparison c =
        compareImages(reference(false), QImage(out).convertToFormat(QImage::Format_RGB32));
    QVERIFY2(samePicture(c), qPrintable(describe(c)));
}

void tst_Figure::vectorMatchesRaster_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("options");
    // Each list of options goes to both the PNG run and the vector run, so the two always show the
    // same view and style. Three formats with six lists make 18 rows.
    for (const char* extension : {"eps", "pdf", "svg"}) {
        QTest::addRow("%s flat", extension) << QString(extension) << QStringList();
        QTest::addRow("%s smooth", extension)
            << QString(extension) << QStringList{"--shading", "smooth"};
        QTest::addRow("%s bsp, other view", extension)
            << QString(extension) << QStringList{"--sort", "bsp", "--view", "-50,35"};
        QTest::addRow("%s background", extension)
            << QString(extension) << QStringList{"--background", "#ffe0c0"};
        QTest::addRow("%s hidden kept", extension)
            << QString(extension) << QStringList{"--keep-hidden", "--view", "120,-30"};
        QTest::addRow("%s back faces culled", extension)
            << QString(extension) << QStringList{"--cull-back-faces", "--sort", "bsp"};
    }
}

void tst_Figure::vectorMatchesRaster()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, options);
    const QString name = rowFileName();
    const QString png = path(name + ".png"), figure = path(name + "." + extension);

    // The PNG has to succeed first, because its picture is the measure for the vector file.
    const Run raster = runFigure(QStringList{path("scene.obj"), "-o", png} + options);
    QVERIFY2(raster.exitCode == 0, qPrintable(describe(raster)));
    const Run vector = runFigure(QStringList{path("scene.obj"), "-o", figure} + options);
    // A missing exporter skips the row, but only if the failed run left no file behind. A failure
    // for another reason goes on to the check below and fails the row.
    if (vector.exitCode != 0 && vector.err.contains(QLatin1String("Unknown vectorial format"))) {
        QVERIFY(!QFileInfo::exists(figure));
        QSKIP(qPrintable(QStringLiteral("this library has no %1 exporter yet: %2")
                             .arg(extension.toUpper(), vector.ownLines().value(0))));
    }
    QVERIFY2(vector.exitCode == 0, qPrintable(describe(vector)));

    const QImage screen = QImage(png).convertToFormat(QImage::Format_RGB32);
    QString output;
    const QImage drawn = rasteriseFigure(figure, width, height, output);
    QVERIFY2(!drawn.isNull(), qPrintable(output));
    QCOMPARE(drawn.size(), screen.size());
    // A coloured background covers every pixel: compare against it rather
    // than against white.
    QImage a = screen, b = drawn;
    // With the background counted as covered, 0.2 % of all 480000 pixels would let 960 be wrong,
    // against about 214 for the scene alone. Background pixels are therefore made white in a and
    // b. setPixel detaches these copies, so screen and drawn keep their colour for the two checks
    // that follow.
    if (options.contains("--background")) {
        const QRgb background = qRgb(0xff, 0xe0, 0xc0);
        // The limit of 2 in each channel keeps a face of a similar tint from being whitened: (250,
        // 224, 192) is 5 off in red and stays as it is.
        for (QImage* image : {&a, &b})
            for (int y = 0; y < image->height(); ++y)
                for (int x = 0; x < image->width(); ++x)
                    if (imagecompare::close(image->pixel(x, y), background)
                        && std::abs(qRed(image->pixel(x, y)) - 0xff) <= 2
                        && std::abs(qGreen(image->pixel(x, y)) - 0xe0) <= 2
                        && std::abs(qBlue(image->pixel(x, y)) - 0xc0) <= 2)
                        image->setPixel(x, y, qRgb(255, 255, 255));
        // The background itself must be there in both.
        QVERIFY(imagecompare::close(screen.pixel(2, 2), background));
        // Pixel (2, 2) lies in the corner of the page, where the background must show.
        QVERIFY(imagecompare::close(drawn.pixel(2, 2), background));
    }
    const Comparison c = compareImages(a, b);
    const QString dump = qEnvironmentVariable("KORVANE_IMAGE_DUMP");
    // Saved before the verdict, so that a failing row leaves its pictures too. Here the variable's
    // value is the folder to write to, which must exist, as save() does not create it.
    if (!dump.isEmpty()) {
        drawn.save(dump + "/" + name + "-vector.png");
        screen.save(dump + "/" + name + "-screen.png");
        c.errors.save(dump + "/" + name + "-errors.png");
    }
    qInfo().noquote() << name << ":" << describe(c);
    QVERIFY2(samePicture(c), qPrintable(describe(c)));
}

void tst_Figure::outlines_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("blackAndWhite");
    QTest::newRow("png --edges") << "png" << false;
    QTest::newRow("eps --edges") << "eps" << false;
    QTest::newRow("png --black-and-white") << "png" << true;
    QTest::newRow("eps --black-and-white") << "eps" << true;
}

// Outlines show over the faces (lines are wider in vector output than on
// screen: the pictures are not compared pixel by pixel); black and white
// leaves no colour.
void tst_Figure::outlines()
{
    QFETCH(QString, extension);
    QFETCH(bool, blackAndWhite);
    const QString name = rowFileName();
    const QString figure = path(name + "." + extension);
    const Run r = runFigure(
        {path("scene.obj"), blackAndWhite ? "--black-and-white" : "--edges", "-o", figure});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QString output;
    // The EPS is rasterised to the size of the PNG, so that the same pixel limits hold for both.
    const QImage image = extension == "png"
                             ? QImage(figure).convertToFormat(QImage::Format_RGB32)
                             : rasteriseFigure(figure, width, height, output);
    QVERIFY2(!image.isNull(), qPrintable(output));
    // Dark means all three channels below 50. The check at the end finds no such pixel in the
    // reference without lines, so the ones counted here come from the outlines.
    const int dark = countPixels(image, [](QRgb c) {
        return qRed(c) < 50 && qGreen(c) < 50 && qBlue(c) < 50;
    });
    // A grey has equal channels, and differences of up to 8 from blue still pass for grey: (200,
    // 203, 198) differs by 2 and 5 and is not counted.
    const int coloured = countPixels(image, [](QRgb c) {
        return std::abs(qRed(c) - qBlue(c)) > 8 || std::abs(qGreen(c) - qBlue(c)) > 8;
    });
    QVERIFY2(dark > 2000, qPrintable(QString::number(dark)));
    // With --edges the faces must keep their colour, so a picture that consists of lines alone
    // fails as well.
    if (blackAndWhite)
        QCOMPARE(coloured, 0);
    else
        QVERIFY(coloured > 50000);
    QCOMPARE(countPixels(reference(false), [](QRgb c) {
                 return qRed(c) < 50 && qGreen(c) < 50 && qBlue(c) < 50;
             }),
             0);
}

void tst_Figure::colorsOfTheFile_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("red"); // else green

    using namespace meshfiles;
    // The colours must match the vertices in number, because the PLY writers look them up by
    // vertex.
    Scene coloured = testScene();
    for (int i = 0; i < coloured.vertices.size(); ++i)
        coloured.colors.push_back({255, 0, 0});
    QVERIFY(save(path("red.ply"), plyAscii(coloured)));
    QVERIFY(save(path("red-binary.ply"), plyBinary(coloured)));
    // The OBJ names this file without a folder, so the two have to lie side by side. usemtl stands
    // before the faces because it applies to those that follow it.
    QVERIFY(save(path("red.mtl"), "newmtl red\nKd 1 0 0\nKa 0 0 0\n"));
    QVERIFY(save(path("red.obj"), "mtllib red.mtl\nusemtl red\n" + obj(testScene())));

    // The first three rows ask for green although the file says red: the picture is red only if
    // the file's colours win. The last row's file has none, so there --color must take effect.
    QTest::newRow("vertex colours, ASCII PLY") << path("red.ply") << QStringList{"--color", "green"}
                                               << true;
    QTest::newRow("vertex colours, binary PLY")
        << path("red-binary.ply") << QStringList{"--color", "green"} << true;
    QTest::newRow("material of an OBJ") << path("red.obj") << QStringList{"--color", "green"}
                                        << true;
    QTest::newRow("--color without colours in the file")
        << path("scene.obj") << QStringList{"--color", "#00ff00"} << false;
}

void tst_Figure::colorsOfTheFile()
{
    QFETCH(QString, input);
    QFETCH(QStringList, options);
    QFETCH(bool, red);
    // The input is already a full path from the data function, so only its file name may go to
    // path().
    const QString out = path(QFileInfo(input).fileName() + "-colours.png");
    const Run r = runFigure(QStringList{input, "-o", out} + options);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QImage image(out);
    const int reds = countPixels(image, isRed), greens = countPixels(image, isGreen);
    // The expected colour must fill more than 50000 pixels and the other must be absent, so a
    // picture that mixes both fails.
    QVERIFY2(red ? reds > 50000 && greens == 0 : greens > 50000 && reds == 0,
             qPrintable(QStringLiteral("%1 red, %2 green pixels").arg(reds).arg(greens)));
}

void tst_Figure::tightCropsToTheDrawing()
{
    const QString png = path("tight.png");
    const Run r = runFigure({path("scene.obj"), "--tight", "-o", png});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QImage tight = QImage(png).convertToFormat(QImage::Format_RGB32);
    const QImage full = reference(false);
    // The reference shows the same view uncropped, so the crop has to be smaller in both
    // directions.
    QVERIFY(tight.width() < full.width() && tight.height() < full.height());
    // Something is drawn on each of the four edges of the crop.
    auto rowDrawn = [&](int y) {
        for (int x = 0; x < tight.width(); ++x)
            if (!imagecompare::isBackground(tight.pixel(x, y)))
                return true;
        return false;
    };
    auto columnDrawn = [&](int x) {
        for (int y = 0; y < tight.height(); ++y)
            if (!imagecompare::isBackground(tight.pixel(x, y)))
                return true;
        return false;
    };
    // A blank first or last row or column means that the crop is too wide on that side, even by a
    // single pixel.
    QVERIFY(rowDrawn(0) && rowDrawn(tight.height() - 1));
    QVERIFY(columnDrawn(0) && columnDrawn(tight.width() - 1));

    const QString eps = path("tight.eps");
    const Run v = runFigure({path("scene.obj"), "--tight", "-o", eps});
    QVERIFY2(v.exitCode == 0, qPrintable(describe(v)));
    // The EPS is checked by its text alone: one that was not cropped would state the full 800 x
    // 600 page as its box.
    QFile file(eps);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(!text.contains("%%BoundingBox: 0 0 800 600"), "the EPS box is the window's");
}

void tst_Figure::errors_data()
{
    QTest::addColumn<QStringList>("arguments"); // %in: a good mesh, %dir: the folder
    QTest::addColumn<QString>("message");       // part of the one line
    QTest::addColumn<int>("status");

    using namespace meshfiles;
    // The bad meshes are of three kinds: text that is no mesh, an STL that breaks off, and
    // readable files without a single face.
    QVERIFY(save(path("garbage.xyz"), "this is not a mesh\n\x01\x02\x03"));
    QVERIFY(save(path("garbage.stl"), "solid x\nfacet normal oops\n"));
    QVERIFY(save(path("points.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\n"));
    QVERIFY(save(path("empty.off"), "OFF\n0 0 0\n"));
    QVERIFY(save(path("lines.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n"));
    QVERIFY(save(path("bad-state.xml"), "<notastate"));
    // A folder with a valid figure name, so that the extension is accepted and the refusal has to
    // come from its being a folder.
    QVERIFY(QDir(path("")).mkpath("folder.png"));

    // errors() fills in %in and %dir, since the rows hold only the marks. Status 1 is expected for
    // files and folders that cannot be used, 2 for a command line that is wrong in itself.
    const QString out = "%dir/out/figure.png";
    QTest::newRow("missing input") << QStringList{"%dir/nosuch.obj", "-o", out}
                                   << "nosuch.obj: no such file" << 1;
    QTest::newRow("second input missing") << QStringList{"%in", "%dir/nosuch.ply", "-o", out}
                                          << "nosuch.ply: no such file" << 1;
    QTest::newRow("input is a folder") << QStringList{"%dir/out", "-o", out}
                                       << "out: is a directory" << 1;
    // From here to the empty OFF the message demands only the file's name; the reason that follows
    // it is left open.
    QTest::newRow("unreadable input") << QStringList{"%dir/unreadable.obj", "-o", out}
                                      << "unreadable.obj: " << 1;
    QTest::newRow("not a mesh file") << QStringList{"%dir/garbage.xyz", "-o", out}
                                     << "garbage.xyz: " << 1;
    QTest::newRow("broken STL") << QStringList{"%dir/garbage.stl", "-o", out} << "garbage.stl: "
                                << 1;
    QTest::newRow("points only") << QStringList{"%dir/points.obj", "-o", out} << "points.obj: "
                                 << 1;
    QTest::newRow("lines only") << QStringList{"%dir/lines.obj", "-o", out} << "lines.obj: " << 1;
    QTest::newRow("empty OFF") << QStringList{"%dir/empty.off", "-o", out} << "empty.off: " << 1;
    QTest::newRow("output folder missing")
        << QStringList{"%in", "-o", "%dir/none/figure.png"} << "no such directory" << 1;
    QTest::newRow("output is a folder") << QStringList{"%in", "-o", "%dir/folder.png"}
                                        << "folder.png: is a directory" << 1;
    QTest::newRow("unknown output format") << QStringList{"%in", "-o", "%dir/out/figure.xyz"}
                                           << "unknown output format \".xyz\"" << 2;
    QTest::newRow("output without extension") << QStringList{"%in", "-o", "%dir/out/figure"}
                                              << "(no extension)" << 2;
    QTest::newRow("size not WxH") << QStringList{"%in", "--size", "800", "-o", out} << "--size"
                                  << 2;
    QTest::newRow("size zero") << QStringList{"%in", "--size", "0x0", "-o", out} << "--size" << 2;
    QTest::newRow("view one angle") << QStringList{"%in", "--view", "30", "-o", out} << "--view"
                                    << 2;
    QTest::newRow("view elevation too high")
        << QStringList{"%in", "--view", "30,100", "-o", out} << "--view" << 2;
    QTest::newRow("sort") << QStringList{"%in", "--sort", "fast", "-o", out} << "--sort" << 2;
    QTest::newRow("shading") << QStringList{"%in", "--shading=phong", "-o", out} << "--shading"
                             << 2;
    QTest::newRow("colour") << QStringList{"%in", "--color", "nocolour", "-o", out} << "--color"
                            << 2;
    QTest::newRow("background") << QStringList{"%in", "--background", "#12", "-o", out}
                                << "--background" << 2;
    QTest::newRow("unknown option") << QStringList{"%in", "--frobnicate", "-o", out}
                                    << "--frobnicate" << 2;
    QTest::newRow("flag given a value") << QStringList{"%in", "--edges=yes", "-o", out}
                                        << "--edges takes no value" << 2;
    QTest::newRow("missing value") << QStringList{"%in", "-o"} << "-o needs a value" << 2;
    QTest::newRow("no input") << QStringList{"-o", out} << "no input" << 2;
    QTest::newRow("state file missing")
        << QStringList{"%in", "--state", "%dir/nosuch.xml", "-o", out} << "--state" << 1;
    QTest::newRow("state file broken")
        << QStringList{"%in", "--state", "%dir/bad-state.xml", "-o", out} << "bad-state.xml" << 1;
    // The state file is broken as well, yet status 2 is expected and not 1: the clash of the two
    // options must be reported before the file is read.
    QTest::newRow("view and state")
        << QStringList{"%in", "--view", "1,2", "--state", "%dir/bad-state.xml", "-o", out}
        << "--view and --state" << 2;
}

void tst_Figure::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(int, status);

    // Only this row needs the file, so it is made here. Root can open a file without any
    // permission bits, which is why the row cannot be tested as root.
    if (QByteArray(QTest::currentDataTag()) == "unreadable input") {
        if (geteuid() == 0)
            QSKIP("run as root, which reads any file");
        QVERIFY(meshfiles::save(path("unreadable.obj"), meshfiles::obj(meshfiles::testScene())));
        QVERIFY(QFile::setPermissions(path("unreadable.obj"), QFileDevice::Permissions()));
    }
    // The output folder holds figures from before, which must stay as they
    // are.
    const QString outDir = path("out");
    QVERIFY(QDir().mkpath(outDir));
    QVERIFY(meshfiles::save(outDir + "/figure.png", "old figure"));
    // For the row whose output has no extension: its target is this very name.
    QVERIFY(meshfiles::save(outDir + "/figure", "old figure"));
    // Both maps are taken after the last file is set up and just before the run. The upper one
    // shows the output folder only as an entry, so its contents need a map of their own.
    const auto before = folderContents(outDir);
    const auto beforeTop = folderContents(dir_.path());

    for (QString& a : arguments)
        a.replace("%in", path("scene.obj")).replace("%dir", dir_.path());
    const Run r = runFigure(arguments);
    QVERIFY(r.finished);
    QVERIFY2(r.exitCode == status, qPrintable(describe(r)));
    // Exactly one line of the program's own is allowed, and it must hold the row's message; other
    // output on standard error is not counted, while standard output must stay empty.
    const QStringList lines = r.ownLines();
    QVERIFY2(lines.size() == 1, qPrintable(r.err));
    QVERIFY2(lines.first().contains(message), qPrintable(lines.first()));
    QVERIFY(r.out.isEmpty());
    // Equal maps mean that no old figure was changed and no temporary file was left, hidden ones
    // included, in the output folder or the one above it.
    QCOMPARE(folderContents(outDir), before);
    QCOMPARE(folderContents(dir_.path()), beforeTop);
}

void tst_Figure::existingOutputReplacedWhole()
{
    const QString outDir = path("replace");
    QVERIFY(QDir().mkpath(outDir));
    for (const char* name : {"figure.png", "figure.eps", "figure.pdf"})
        QVERIFY(meshfiles::save(outDir + "/" + name, "old figure"));

    // A failure while drawing leaves the old files.
    for (const char* name : {"figure.png", "figure.eps"}) {
        // The first mesh is good and the second is missing, so the run fails although it has
        // something to draw and an existing file as its target.
        const Run r = runFigure({path("scene.obj"), path("nosuch.obj"), "-o", outDir + "/" + name});
        QCOMPARE(r.exitCode, 1);
    }
    const Run pdf = runFigure({path("scene.obj"), "-o", outDir + "/figure.pdf"});
    // The PDF run may fail where the library has no exporter for it, and then the old file must
    // remain; a successful run replaces it. Either way figure.pdf exists for the list of names at
    // the end.
    if (pdf.exitCode != 0)
        QCOMPARE(folderContents(outDir).value("figure.pdf"), QByteArray("old figure"));
    // Also shows that writing the PDF does not touch the files beside it.
    QCOMPARE(folderContents(outDir).value("figure.png"), QByteArray("old figure"));
    QCOMPARE(folderContents(outDir).value("figure.eps"), QByteArray("old figure"));

    // A success replaces them with complete figures, and leaves nothing else.
    for (const char* name : {"figure.png", "figure.eps"}) {
        const Run r = runFigure({path("scene.obj"), "-o", outDir + "/" + name});
        QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    }
    QCOMPARE(QImage(outDir + "/figure.png").size(), QSize(width, height));
    // Ghostscript has to read the EPS to its end without an error, which a file cut short or still
    // holding the old text would not pass.
    QVERIFY(checkPostScript(outDir + "/figure.eps").exitCode == 0);
    // The names come sorted from the map. A leftover temporary file, even a hidden one, would be a
    // fourth name.
    QCOMPARE(folderContents(outDir).keys(),
             (QStringList{"figure.eps", "figure.pdf", "figure.png"}));
}

void tst_Figure::withoutDisplay()
{
    const QString png = path("no-display.png");
    // The reference is made with the environment as it is, so the match requires that leaving out
    // DISPLAY does not change the picture.
    const Run r = runFigure({path("scene.obj"), "-o", png}, false);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const Comparison c = compareImages(reference(false), QImage(png).convertToFormat(QImage::Format_RGB32));
    QVERIFY2(samePicture(c), qPrintable(describe(c)));

    const QString eps = path("no-display.eps");
    const Run v = runFigure({path("scene.obj"), "-o", eps}, false);
    QVERIFY2(v.exitCode == 0, qPrintable(describe(v)));
    QVERIFY(checkPostScript(eps).exitCode == 0);

    // A window needs a display.
    const Run w = runFigure({path("scene.obj")}, false);
    // Without -o the program is to open a window. Lacking a display it must refuse with status 2
    // and a single line that names the variable.
    QCOMPARE(w.exitCode, 2);
    QVERIFY2(w.ownLines().size() == 1 && w.ownLines().first().contains("DISPLAY"), qPrintable(w.err));
}

void tst_Figure::windowKeepsViewInStateFile()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test display");
    const QString state = path("window-state.xml");
    // A file left from before would make the later check that the state was written meaningless.
    QFile::remove(state);

    // A window opened on a view keeps that view in the state file when it
    // closes.
    QProcess window;
    // Without -o the view is shown in a window and the state file is written on closing, so --view
    // and --state go together here. With -o the same pair is refused, as the last row of
    // errors_data expects.
    window.start(QStringLiteral(KORVANE_FIGURE_PROGRAM),
                 {path("scene.obj"), "--state", state, "--view", "-50,35"});
    QVERIFY(window.waitForStarted(10000));
    // The program closes its window on SIGTERM as the close button would.
    QTest::qWait(2500);
    // After the wait a program that had failed to open its window would no longer be running.
    // SIGTERM is sent and not QProcess::kill(), which would end the program before it could write
    // its state.
    QCOMPARE(window.state(), QProcess::Running);
    ::kill(pid_t(window.processId()), SIGTERM);
    QVERIFY(window.waitForFinished(20000));
    QCOMPARE(window.exitCode(), 0);
    QVERIFY(QFileInfo::exists(state));

    // The figure made from the state file shows the view of the window.
    const QString fromState = path("from-state.png"), fromView = path("from-view.png");
    // One figure takes its view from the file and the other from the same angles on the command
    // line, so the two must agree.
    Run r = runFigure({path("scene.obj"), "--state", state, "-o", fromState});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    r = runFigure({path("scene.obj"), "--view", "-50,35", "-o", fromView});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QImage a = QImage(fromState).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(fromView).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(a.size(), QSize(width, height));
    const Comparison same = compareImages(a, b);
    QVERIFY2(samePicture(same), qPrintable(describe(same)));
    const Comparison other = compareImages(a, reference(false));
    // Guards against both runs ignoring their view, as they would then agree with each other and
    // with the default picture. More than 5 % must differ, 25 times what samePicture tolerates.
    QVERIFY2(other.fraction() > 0.05, "the state file did not change the view");
}

void tst_Figure::help()
{
    // Help must work without a display and leave standard error empty. An option added to the
    // program has to be added to the list below, or its help text goes unchecked.
    const Run r = runFigure({"--help"}, false);
    QCOMPARE(r.exitCode, 0);
    for (const char* option : {"-o", "--size", "--view", "--state", "--color", "--shading",
                               "--background", "--edges", "--sort", "--keep-hidden",
                               "--cull-back-faces", "--black-and-white", "--tight"})
        QVERIFY2(r.out.contains(QLatin1String(option)), option);
    QVERIFY(r.err.isEmpty());
}

// Runs on QCoreApplication, so the test program itself needs no display; the one test that does
// skips itself when DISPLAY is not set.
QTEST_GUILESS_MAIN(tst_Figure)
#include "tst_figure.moc"
