// Runs every example the way a user would, in a fresh working directory on
// the test display, and checks what it leaves behind: its snapshots must show
// its scene (most pixels of the background colour, yet a good fraction of
// others), its vectorial files (EPS, PS, XFig, PDF, SVG) must be well-formed
// and draw something, and its own checks (printed on standard output) must
// have passed.
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSet>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "../vectorial/rasterisers.h"

#include <cstdlib>

namespace {

QString examplePath(const QString& name)
{
    return QStringLiteral(KORVANE_EXAMPLES_DIR "/korvane-") + name;
}

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

// The environment of an example. When KORVANE_PIN_GL_DRIVER is set (the
// sanitizer run), Mesa's driver is preloaded so that it stays loaded until
// the process ends, as the test support does for the tests themselves: its
// process-wide allocations then keep the driver's name in LeakSanitizer's
// report, where the suppressions can match them.
QProcessEnvironment exampleEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString pin = environment.value(QStringLiteral("KORVANE_PIN_GL_DRIVER"));
    if (pin.isEmpty() || pin == QLatin1String("0"))
        return environment;
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri/", "/usr/lib/aarch64-linux-gnu/dri/",
                            "/usr/lib64/dri/", "/usr/lib/dri/"}) {
        const QString driver = QString::fromLatin1(dir) + QStringLiteral("swrast_dri.so");
        if (!QFile::exists(driver))
            continue;
        const QString preload = environment.value(QStringLiteral("LD_PRELOAD"));
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           preload.isEmpty() ? driver : driver + QLatin1Char(':') + preload);
        // The sanitizer runtime need not come first once a library is preloaded.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + QLatin1Char(':'))
                               + QStringLiteral("verify_asan_link_order=0"));
        break;
    }
    return environment;
}

// Runs an example in `workDir`; "OUT" in the arguments stands for workDir/out.
Run runExample(const QString& name, QStringList arguments, const QString& workDir)
{
    for (QString& a : arguments)
        if (a == QLatin1String("OUT"))
            a = workDir + QStringLiteral("/out");
    Run run;
    QProcess process;
    process.setProcessEnvironment(exampleEnvironment());
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(examplePath(name), arguments);
    if (!process.waitForStarted(10000))
        return run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    } else {
        run.finished = process.exitStatus() == QProcess::NormalExit;
        run.exitCode = process.exitCode();
    }
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// What an image shows: the fractions of its pixels that are of the expected
// background colour, and that are clearly not.
struct Coverage
{
    double background = 0.0;
    double scene = 0.0;
};

Coverage coverage(const QImage& source, QRgb background)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    int exact = 0, others = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (near(line[x], background, 2))
                ++exact;
            else if (!near(line[x], background, 12))
                ++others;
        }
    }
    Coverage c;
    const double pixels = image.isNull() ? 1.0 : double(image.width()) * image.height();
    c.background = exact / pixels;
    c.scene = others / pixels;
    return c;
}

QString colourName(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Empty when the image is a view of the scene on the background, otherwise
// what is wrong: a blank or black image has no background pixel, an empty
// view no scene pixel.
QString sceneProblem(const QImage& image, QRgb background, double minFraction)
{
    if (image.isNull())
        return QStringLiteral("image not readable");
    const Coverage c = coverage(image, background);
    if (c.background < 0.1)
        return QStringLiteral("only %1% of the pixels have the background colour ")
                   .arg(100.0 * c.background, 0, 'f', 2)
               + colourName(background);
    if (c.scene < minFraction)
        return QStringLiteral("only %1% of the pixels show the scene").arg(100.0 * c.scene, 0, 'f', 2);
    return QString();
}

#define CHECK_SHOWS_SCENE(image, background, minFraction)                                         \
    do {                                                                                          \
        const QString problem_ = sceneProblem(image, background, minFraction);                    \
        QVERIFY2(problem_.isEmpty(), qPrintable(problem_));                                       \
    } while (false)

const QRgb viewerBackground = qRgb(51, 51, 51);
const QRgb paperBackground = qRgb(255, 255, 255);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rasterises a PostScript or EPS file with Ghostscript, cropped to its
// bounding box for EPS.
QImage rasterise(const QString& path, const QString& workDir)
{
    const QString png = workDir + QStringLiteral("/raster.png");
    QFile::remove(png);
    QStringList args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72",
                        "-sOutputFile=" + png};
    if (path.endsWith(QLatin1String(".eps")))
        args << "-dEPSCrop";
    args << path;
    QProcess gs;
    gs.start(QStringLiteral("gs"), args);
    if (!gs.waitForStarted(10000) || !gs.waitForFinished(120000) || gs.exitCode() != 0)
        return QImage();
    return QImage(png);
}

bool ghostscriptAvailable()
{
    QProcess gs;
    gs.start(QStringLiteral("gs"), {"--version"});
    return gs.waitForStarted(5000) && gs.waitForFinished(10000) && gs.exitCode() == 0;
}

} // namespace

class tst_Examples : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void run_data();
    void run();
    void multiviewRestoresEachViewersState();
    void exportHonoursItsOptions();
};

// Each row: the example, its arguments, the snapshots it must write (with the
// smallest fraction of scene pixels), the vectorial files it must write, and
// texts its own checks print when they pass.
void tst_Examples::run_data()
{
    QTest::addColumn<QString>("example");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<double>("minFraction");
    QTest::addColumn<QStringList>("vectorial");
    QTest::addColumn<QStringList>("expectedOutput");

    QTest::newRow("minimal") << "minimal" << QStringList{"--snapshot", "OUT"}
                             << QStringList{"minimal.png"} << 0.2 << QStringList{} << QStringList{};
    QTest::newRow("manipulatedframe")
        << "manipulatedframe" << QStringList{"--snapshot", "OUT"}
        << QStringList{"manipulatedframe.png"} << 0.05 << QStringList{}
        << QStringList{"dragged with the constraint kept"};
    QTest::newRow("manipulatedframe local axis")
        << "manipulatedframe"
        << QStringList{"--snapshot", "OUT", "--system", "local", "--translation", "axis",
                       "--direction", "x"}
        << QStringList{"manipulatedframe.png"} << 0.05 << QStringList{}
        << QStringList{"dragged with the constraint kept"};
    QTest::newRow("selection") << "selection" << QStringList{"--snapshot", "OUT"}
                               << QStringList{"selection.png"} << 0.05 << QStringList{}
                               << QStringList{"picked object", "picked nothing"};
    QTest::newRow("mousegrabber") << "mousegrabber" << QStringList{"--snapshot", "OUT"}
                                  << QStringList{"mousegrabber.png"} << 0.03 << QStringList{}
                                  << QStringList{"grabbed spot", "toggled spot"};
    QTest::newRow("keyframes") << "keyframes" << QStringList{"--snapshot", "OUT"}
                               << QStringList{"keyframes.png"} << 0.03 << QStringList{}
                               << QStringList{"the object moved along the path"};
    QTest::newRow("animation") << "animation" << QStringList{"--snapshot", "OUT"}
                               << QStringList{"animation.png"} << 0.02 << QStringList{}
                               << QStringList{"animation steps"};
    QTest::newRow("multiview") << "multiview" << QStringList{"--snapshot", "OUT"}
                               << QStringList{"multiview-0.png", "multiview-1.png",
                                              "multiview-2.png"}
                               << 0.1 << QStringList{} << QStringList{};
    QTest::newRow("export") << "export" << QStringList{"OUT"} << QStringList{} << 0.05
                            << QStringList{"scene.eps", "scene.ps", "scene.fig", "scene.pdf", "scene.svg"}
                            << QStringList{};
    QTest::newRow("demo") << "demo" << QStringList{"--snapshot", "OUT"} << QStringList{"demo.png"}
                          << 0.05 << QStringList{"demo.eps"} << QStringList{};
}

void tst_Examples::run()
{
    QFETCH(QString, example);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, images);
    QFETCH(double, minFraction);
    QFETCH(QStringList, vectorial);
    QFETCH(QStringList, expectedOutput);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const Run r = runExample(example, arguments, work.path());
    QVERIFY2(r.finished, qPrintable("did not finish:\n" + r.output));
    QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("exit code %1:\n").arg(r.exitCode) + r.output));
    for (const QString& text : expectedOutput)
        QVERIFY2(r.output.contains(text), qPrintable("no \"" + text + "\" in:\n" + r.output));

    const QDir out(work.path() + QStringLiteral("/out"));
    for (const QString& name : images) {
        const QImage image(out.filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name + " missing:\n" + r.output));
        CHECK_SHOWS_SCENE(image, viewerBackground, minFraction);
    }

    for (const QString& name : vectorial) {
        const QByteArray data = readFile(out.filePath(name));
        QVERIFY2(!data.isEmpty(), qPrintable(name + " missing or empty:\n" + r.output));
        if (name.endsWith(QLatin1String(".fig"))) {
            QVERIFY(data.startsWith("#FIG 3.2"));
            // Polygons and lines are polyline objects: lines starting "2 ".
            QVERIFY2(data.count("\n2 ") > 10, "the XFig file holds almost no polyline");
            continue;
        }
        if (name.endsWith(QLatin1String(".pdf")) || name.endsWith(QLatin1String(".svg"))) {
            const bool pdf = name.endsWith(QLatin1String(".pdf"));
            QVERIFY(pdf ? data.startsWith("%PDF-1.4\n") : data.startsWith("<?xml") && data.contains("<svg "));
            if (!rasterisers::installed(pdf ? "pdftoppm" : "rsvg-convert"))
                QSKIP(pdf ? "poppler's pdftoppm is not installed" : "librsvg's rsvg-convert is not installed");
            QString output;
            const QImage page = pdf ? rasterisers::popplerPdf(out.filePath(name), true, &output)
                                    : rasterisers::librsvgSvg(out.filePath(name), &output);
            QVERIFY2(!page.isNull(), qPrintable(name + ": " + output));
            CHECK_SHOWS_SCENE(page, paperBackground, minFraction);
            continue;
        }
        QVERIFY(data.startsWith("%!PS-Adobe"));
        QVERIFY(data.contains("%%BoundingBox"));
        if (!ghostscriptAvailable())
            QSKIP("Ghostscript (gs) is not installed");
        const QImage page = rasterise(out.filePath(name), work.path());
        QVERIFY2(!page.isNull(), qPrintable("Ghostscript could not render " + name));
        if (name.endsWith(QLatin1String(".eps")))
            CHECK_SHOWS_SCENE(page, paperBackground, minFraction);
    }
}

// Three viewers in one process use three numbered state files; a second run
// restores each viewer from its own file.
void tst_Examples::multiviewRestoresEachViewersState()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const Run first = runExample("multiview", {"--snapshot", "OUT"}, work.path());
    QVERIFY2(first.finished && first.exitCode == 0, qPrintable(first.output));
    QVERIFY2(!first.output.contains("restored"), qPrintable(first.output));

    const QStringList files = {"multiview.xml", "multiview1.xml", "multiview2.xml"};
    QStringList cameras;
    for (const QString& name : files) {
        QDomDocument document;
        QVERIFY2(document.setContent(readFile(work.path() + '/' + name)),
                 qPrintable(name + " missing or not XML"));
        QCOMPARE(document.doctype().name(), QStringLiteral("KORVANE"));
        QCOMPARE(document.documentElement().tagName(), QStringLiteral("Korvane"));
        QCOMPARE(document.documentElement().attribute("version"), QStringLiteral("2.1.1"));
        const QDomElement position = document.documentElement()
                                         .firstChildElement("Camera")
                                         .firstChildElement("ManipulatedCameraFrame")
                                         .firstChildElement("position");
        QVERIFY2(!position.isNull(), qPrintable(name + " has no camera position"));
        cameras << position.attribute("x") + ' ' + position.attribute("y") + ' '
                       + position.attribute("z");
    }
    // Each viewer looks from its own side.
    QCOMPARE(QSet<QString>(cameras.begin(), cameras.end()).size(), 3);

    const Run second = runExample("multiview", {"--snapshot", "OUT"}, work.path());
    QVERIFY2(second.finished && second.exitCode == 0, qPrintable(second.output));
    for (const QString& name : files)
        QVERIFY2(second.output.contains("restored from " + name), qPrintable(second.output));
}

// The export example's options reach the files: black and white output has
// no coloured pixel where the default output has many, a coloured
// background fills the page, a single requested format writes only that
// file, and a sort method the renderer does not know fails the export.
void tst_Examples::exportHonoursItsOptions()
{
    if (!ghostscriptAvailable())
        QSKIP("Ghostscript (gs) is not installed");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString out = work.path() + QStringLiteral("/out");
    auto colouredPixels = [&](const QString& file) {
        const QImage page = rasterise(file, work.path()).convertToFormat(QImage::Format_RGB32);
        int coloured = page.isNull() ? -1 : 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb c = page.pixel(x, y);
                coloured += (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) ? 1 : 0;
            }
        return coloured;
    };

    Run r = runExample("export", {"--format", "EPS", "OUT"}, work.path());
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
    QVERIFY(!QFile::exists(out + "/scene.ps"));
    QVERIFY(!QFile::exists(out + "/scene.fig"));
    QVERIFY(colouredPixels(out + "/scene.eps") > 5000);

    r = runExample("export", {"--format", "EPS", "--black-and-white", "OUT"}, work.path());
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
    QCOMPARE(colouredPixels(out + "/scene.eps"), 0);

    r = runExample("export", {"--format", "EPS", "--color-background", "OUT"}, work.path());
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
    CHECK_SHOWS_SCENE(rasterise(out + "/scene.eps", work.path()), viewerBackground, 0.05);

    r = runExample("export", {"--format", "EPS", "--sort", "7", "OUT"}, work.path());
    QVERIFY(r.finished);
    QVERIFY2(r.exitCode == 1, qPrintable(r.output));
}

QTEST_GUILESS_MAIN(tst_Examples)
#include "tst_examples.moc"
