// Benchmark of the renderer's PDF and SVG output on the interlocked-tori
// scene (24,576 triangles, advanced topological sort, hidden parts removed),
// against gl2ps writing the same scene, with the targets as ratios within
// one run:
//   1. PDF: at most 0.05 % of the covered pixels wrong in Ghostscript's
//      raster (72 dpi, pixel-centre fill) against the OpenGL frame, with the
//      comparison of the image tests; poppler's raster is measured too;
//   2. PDF: time at most 0.1 times gl2ps's BSP-sorted PDF of the scene;
//   3. PDF: size at most 0.02 times that file;
//   4. SVG: at most 0.1 % of the covered pixels wrong in librsvg's
//      (rsvg-convert, anti-aliased) and in headless Chromium's raster;
//   5. SVG: size at most 0.3 times gl2ps's simple-sorted SVG of the scene.
// Times are the fastest of a few whole runs (capture included), interleaved.
// The anti-aliased rasters are also compared with the edges' blends allowed:
// a pixel whose colour lies between two colours of the OpenGL frame near it
// (within the tolerance) counts as right there, which separates the blends
// of anti-aliasing along every edge, not drawn by OpenGL, from real errors.
// Light seams (the background showing through between two shapes in an
// anti-aliased raster) are counted on a smooth mesh and on the tori, with the
// SVG shapes grown as written and not grown.
//
// Usage: bench_pdf_svg [--quick]
//          --quick: no gl2ps BSP run (about 15 s alone) and fewer timings.
// gl2ps is optional: without it (no libgl2ps-dev when configuring) the
// comparisons with it are left out. The rasterisers are optional too (qpdf,
// xmllint, gs, pdftoppm, rsvg-convert, chromium): what is missing is said.
// Exit status 1 when a file written is not valid (qpdf, xmllint), 0
// otherwise, whatever the targets. Needs a display with GLX.
#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/ombrex.h>

// Qt's OpenGL headers before <GL/gl.h>.
#include "../tests/vectorial/blendcompare.h"
#include "../tests/vectorial/glcontext.h"
#include "../tests/vectorial/meshscene.h"
#include "../tests/vectorial/rasterisers.h"
#include "../tests/vectorial/stagedexport.h"
#include "tori_scene.h"

#include <imagecompare.h>

#ifdef KORVANE_HAVE_GL2PS
#include <gl2ps.h>
#endif

#include <zlib.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ombrex;

namespace {

const toriscene::Size scene = toriscene::medium;
constexpr int width = toriscene::width;
constexpr int height = toriscene::height;

void drawTori(void*)
{
    toriscene::drawScene(scene);
}

void drawMesh(void*)
{
    meshscene::draw(width, height);
}

qint64 fileSize(const QString& path)
{
    return QFile(path).size();
}

const char* verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

// One whole render of the tori with the renderer; its time in ms.
double runOurs(int format, const QString& path)
{
    OmbrexParams params;
    params.setFilename(path.toLocal8Bit().constData());
    params.setFormat(format);
    params.setSortMethod(AdvancedTopologicalSort);
    params.setOption(RemoveHidden, true);
    QElapsedTimer timer;
    timer.start();
    OmbrexRun(drawTori, nullptr, params);
    return timer.nsecsElapsed() / 1e6;
}

#ifdef KORVANE_HAVE_GL2PS
// One whole render of the tori with gl2ps (its buffer grown as its
// documentation shows); its time in ms, -1 on failure.
double runGl2ps(GLint format, GLint sort, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file)
        return -1.0;
    // gl2ps reads the viewport when the page begins.
    toriscene::loadView();
    GLint state = GL2PS_OVERFLOW, size = 0;
    while (state == GL2PS_OVERFLOW) {
        size += 4 * 1024 * 1024;
        gl2psBeginPage("tori", "bench_pdf_svg", nullptr, format, sort,
                       GL2PS_USE_CURRENT_VIEWPORT | GL2PS_SILENT | GL2PS_COMPRESS, GL_RGBA, 0,
                       nullptr, 0, 0, 0, size, file, path.toLocal8Bit().constData());
        drawTori(nullptr);
        state = gl2psEndPage();
    }
    std::fclose(file);
    return state == GL2PS_SUCCESS ? timer.nsecsElapsed() / 1e6 : -1.0;
}
#endif

// The size of a file once deflated, to tell apart what compression alone
// gains.
qint64 deflatedSize(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return -1;
    return qint64(size);
}

struct Fidelity
{
    bool measured = false;
    int covered = 0;
    int wrong = 0;
    int wrongBeyondBlends = 0;
    int seams = 0;
    double percent() const { return covered ? 100.0 * wrong / covered : 0.0; }
    double percentBeyondBlends() const { return covered ? 100.0 * wrongBeyondBlends / covered : 0.0; }
};

Fidelity compare(const QImage& frame, const QImage& raster, const QString& dump)
{
    Fidelity f;
    if (raster.isNull() || raster.size() != frame.size())
        return f;
    imagecompare::Comparison c = imagecompare::compareImages(frame, raster);
    f.measured = true;
    f.covered = c.covered;
    f.wrong = c.wrong;
    f.wrongBeyondBlends = blendcompare::wrongBeyondBlends(frame, raster, c);
    f.seams = meshscene::lightSeamPixels(frame, raster);
    if (!dump.isEmpty()) {
        raster.save(dump + ".png");
        c.errors.save(dump + "-errors.png");
    }
    return f;
}

void printFidelity(const char* what, const Fidelity& f, const QString& missing)
{
    if (!f.measured) {
        std::printf("  %-44s not measured: %s\n", what, qPrintable(missing.trimmed()));
        return;
    }
    std::printf("  %-44s %6d covered, %5d wrong = %6.3f %%; beyond edge blends %5d = %6.3f %%; light "
                "seams %5d\n",
                what, f.covered, f.wrong, f.percent(), f.wrongBeyondBlends, f.percentBeyondBlends(), f.seams);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool quick = app.arguments().contains("--quick");
    GLContext gl;
    if (!gl.create(width, height)) {
        std::fprintf(stderr, "bench_pdf_svg: no OpenGL context (is DISPLAY set?)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString dump = qEnvironmentVariable("KORVANE_IMAGE_DUMP");
    auto dumpName = [&](const char* name) { return dump.isEmpty() ? QString() : dump + "/" + name; };
    std::printf("OpenGL: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("Scene: tori (k, nu, nv) = (%d, %d, %d), %d triangles, %d x %d; renderer: advanced "
                "topological sort, hidden parts removed\n",
                scene.k, scene.nu, scene.nv, toriscene::triangleCount(scene), width, height);

    drawTori(nullptr);
    const QImage frame = gl.readPixels();
    if (!dump.isEmpty())
        frame.save(dump + "/tori-frame.png");

    // Warm-up (driver, feedback buffer), then interleaved timed runs.
    const QString pdf = dir.filePath("tori.pdf"), svg = dir.filePath("tori.svg");
    runOurs(PDF, pdf);
    double pdfMs = 1e30, svgMs = 1e30, epsMs = 1e30;
    const int rounds = quick ? 3 : 5;
    for (int r = 0; r < rounds; ++r) {
        pdfMs = std::min(pdfMs, runOurs(PDF, pdf));
        svgMs = std::min(svgMs, runOurs(SVG, svg));
        epsMs = std::min(epsMs, runOurs(EPS, dir.filePath("tori.eps")));
    }
    const qint64 pdfBytes = fileSize(pdf), svgBytes = fileSize(svg);

    bool valid = true;
    std::printf("\nFiles of the renderer (fastest of %d runs)\n", rounds);
    std::printf("  PDF: %8.1f ms, %9lld bytes\n", pdfMs, static_cast<long long>(pdfBytes));
    std::printf("  SVG: %8.1f ms, %9lld bytes\n", svgMs, static_cast<long long>(svgBytes));
    std::printf("  EPS: %8.1f ms, %9lld bytes (for comparison)\n", epsMs,
                static_cast<long long>(fileSize(dir.filePath("tori.eps"))));
    const rasterisers::ToolRun qpdf = rasterisers::checkPdf(pdf);
    const rasterisers::ToolRun xmllint = rasterisers::checkXml(svg);
    std::printf("  qpdf --check: %s\n", !qpdf.ran ? qPrintable(qpdf.output)
                                        : qpdf.exitCode == 0 ? "no error" : "ERRORS");
    std::printf("  xmllint --noout: %s\n", !xmllint.ran ? qPrintable(xmllint.output)
                                           : xmllint.exitCode == 0 ? "well-formed" : "ERRORS");
    valid = (!qpdf.ran || qpdf.exitCode == 0) && (!xmllint.ran || xmllint.exitCode == 0);
    if (!dump.isEmpty()) {
        QFile::copy(pdf, dump + "/tori.pdf");
        QFile::copy(svg, dump + "/tori.svg");
        QFile::copy(dir.filePath("tori.eps"), dump + "/tori.eps");
    }

    // gl2ps.
    double gl2psBspMs = -1, gl2psSimplePdfMs = -1, gl2psSvgMs = -1;
    qint64 gl2psBspBytes = -1, gl2psSimplePdfBytes = -1, gl2psSvgBytes = -1;
    const QString gl2psBsp = dir.filePath("gl2ps-bsp.pdf"), gl2psSimplePdf = dir.filePath("gl2ps-simple.pdf");
    const QString gl2psSvg = dir.filePath("gl2ps-simple.svg");
#ifdef KORVANE_HAVE_GL2PS
    gl2psSimplePdfMs = gl2psSvgMs = 1e30;
    for (int r = 0; r < (quick ? 1 : 3); ++r) {
        gl2psSimplePdfMs = std::min(gl2psSimplePdfMs, runGl2ps(GL2PS_PDF, GL2PS_SIMPLE_SORT, gl2psSimplePdf));
        gl2psSvgMs = std::min(gl2psSvgMs, runGl2ps(GL2PS_SVG, GL2PS_SIMPLE_SORT, gl2psSvg));
    }
    gl2psSimplePdfBytes = fileSize(gl2psSimplePdf);
    gl2psSvgBytes = fileSize(gl2psSvg);
    if (!quick) {
        gl2psBspMs = runGl2ps(GL2PS_PDF, GL2PS_BSP_SORT, gl2psBsp);
        gl2psBspBytes = fileSize(gl2psBsp);
    }
    std::printf("\ngl2ps %d.%d.%d, the same scene (GL2PS_COMPRESS asked for)\n", GL2PS_MAJOR_VERSION,
                GL2PS_MINOR_VERSION, GL2PS_PATCH_VERSION);
    if (gl2psBspMs >= 0)
        std::printf("  BSP PDF:    %8.1f ms, %9lld bytes (%lld deflated)\n", gl2psBspMs,
                    static_cast<long long>(gl2psBspBytes), static_cast<long long>(deflatedSize(gl2psBsp)));
    std::printf("  simple PDF: %8.1f ms, %9lld bytes (%lld deflated)\n", gl2psSimplePdfMs,
                static_cast<long long>(gl2psSimplePdfBytes), static_cast<long long>(deflatedSize(gl2psSimplePdf)));
    std::printf("  simple SVG: %8.1f ms, %9lld bytes (%lld deflated)\n", gl2psSvgMs,
                static_cast<long long>(gl2psSvgBytes), static_cast<long long>(deflatedSize(gl2psSvg)));
    std::printf("  BSP SVG: not written (over 200 MB for this scene)\n");
    if (!dump.isEmpty()) {
        QFile::copy(gl2psSimplePdf, dump + "/gl2ps-simple.pdf");
        QFile::copy(gl2psSvg, dump + "/gl2ps-simple.svg");
    }
    std::printf("  the renderer's SVG deflated: %lld bytes\n", static_cast<long long>(deflatedSize(svg)));
#else
    std::printf("\ngl2ps: not built in (no libgl2ps-dev when configuring); no comparison with it\n");
#endif

    // Fidelity.
    std::printf("\nFidelity against the OpenGL frame (covered pixels wrong)\n");
    QString why;
    const Fidelity pdfGs = compare(frame, rasterisers::ghostscriptPdf(pdf, width, height, &why),
                                   dumpName("tori-pdf-gs"));
    printFidelity("PDF, Ghostscript (pixel-centre fill)", pdfGs, why);
    const Fidelity pdfPoppler = compare(frame, rasterisers::popplerPdf(pdf, false, &why),
                                        dumpName("tori-pdf-poppler"));
    printFidelity("PDF, pdftoppm, not anti-aliased", pdfPoppler, why);
    const Fidelity pdfPopplerAa = compare(frame, rasterisers::popplerPdf(pdf, true, &why),
                                          dumpName("tori-pdf-poppler-aa"));
    printFidelity("PDF, pdftoppm, anti-aliased", pdfPopplerAa, why);
    const Fidelity svgRsvg = compare(frame, rasterisers::librsvgSvg(svg, &why), dumpName("tori-svg-rsvg"));
    printFidelity("SVG, rsvg-convert (anti-aliased)", svgRsvg, why);
    const Fidelity svgChromium = compare(frame, rasterisers::chromiumSvg(svg, width, height, &why),
                                         dumpName("tori-svg-chromium"));
    printFidelity("SVG, Chromium (anti-aliased)", svgChromium, why);
#ifdef KORVANE_HAVE_GL2PS
    if (gl2psBspMs >= 0)
        printFidelity("gl2ps BSP PDF, Ghostscript",
                      compare(frame, rasterisers::ghostscriptPdf(gl2psBsp, width, height, &why), QString()), why);
    printFidelity("gl2ps simple PDF, Ghostscript",
                  compare(frame, rasterisers::ghostscriptPdf(gl2psSimplePdf, width, height, &why), QString()),
                  why);
    printFidelity("gl2ps simple SVG, rsvg-convert",
                  compare(frame, rasterisers::librsvgSvg(gl2psSvg, &why, width, height), QString()), why);
#endif

    // Seams, at the file's size and (rsvg-convert) at half of it, against
    // the frame averaged over 2 x 2 pixels.
    std::printf("\nLight seam pixels in anti-aliased rasters (filled shapes grown by %g pixel / not grown)\n",
                Exporter::defaultGrowth);
    drawMesh(nullptr);
    const QImage meshFrame = gl.readPixels();
    auto halved = [](const QImage& image) {
        QImage out(image.width() / 2, image.height() / 2, QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                int sum[3] = {0, 0, 0};
                for (int d = 0; d < 4; ++d) {
                    const QRgb c = image.pixel(2 * x + d % 2, 2 * y + d / 2);
                    sum[0] += qRed(c);
                    sum[1] += qGreen(c);
                    sum[2] += qBlue(c);
                }
                out.setPixel(x, y, qRgb(sum[0] / 4, sum[1] / 4, sum[2] / 4));
            }
        return out;
    };
    for (RenderCallback draw : {drawMesh, drawTori}) {
        const char* name = draw == drawMesh ? "smooth mesh" : "tori";
        for (const char* reader : {"rsvg-convert", "rsvg-convert, half size", "Chromium", "pdftoppm"}) {
            const bool isPdf = reader[0] == 'p';
            const bool half = std::strstr(reader, "half") != nullptr;
            const QImage reference = half ? halved(draw == drawMesh ? meshFrame : frame)
                                          : (draw == drawMesh ? meshFrame : frame);
            const QString grown = dir.filePath(isPdf ? "grown.pdf" : "grown.svg");
            const QString bare = dir.filePath(isPdf ? "bare.pdf" : "bare.svg");
            for (double growth : {Exporter::defaultGrowth, 0.0}) {
                std::unique_ptr<Exporter> exporter(isPdf ? static_cast<Exporter*>(new PDFExporter)
                                                         : new SVGExporter);
                exporter->setGrowth(growth);
                stagedexport::write(draw, draw == drawTori, *exporter, growth > 0.0 ? grown : bare);
            }
            auto raster = [&](const QString& path) {
                if (isPdf)
                    return rasterisers::popplerPdf(path, true, &why);
                if (reader[0] == 'C')
                    return rasterisers::chromiumSvg(path, width, height, &why);
                return rasterisers::librsvgSvg(path, &why, reference.width(), reference.height());
            };
            const QImage a = raster(grown), b = raster(bare);
            if (a.isNull() || b.isNull()) {
                std::printf("  %-12s %-24s not measured: %s\n", name, reader, qPrintable(why.trimmed()));
                continue;
            }
            std::printf("  %-12s %-4s %-24s %6d / %6d\n", name, isPdf ? "PDF" : "SVG", reader,
                        meshscene::lightSeamPixels(reference, a), meshscene::lightSeamPixels(reference, b));
        }
    }

    // Targets.
    std::printf("\nTargets\n");
    auto fidelityTarget = [&](const char* name, const Fidelity& f, double limit) {
        if (f.measured)
            std::printf("%s: %.3f %% wrong (limit %.2f %%): %s\n", name, f.percent(), limit,
                        verdict(f.percent() <= limit));
        else
            std::printf("%s: not measured\n", name);
    };
    fidelityTarget("1. PDF in Ghostscript", pdfGs, 0.05);
    if (gl2psBspMs > 0) {
        std::printf("2. PDF time: %.1f ms = %.4fx gl2ps's BSP PDF (%.1f ms), limit 0.1x: %s\n", pdfMs,
                    pdfMs / gl2psBspMs, gl2psBspMs, verdict(pdfMs <= 0.1 * gl2psBspMs));
        std::printf("3. PDF size: %lld bytes = %.4fx gl2ps's BSP PDF (%lld bytes), limit 0.02x: %s\n",
                    static_cast<long long>(pdfBytes), double(pdfBytes) / gl2psBspBytes,
                    static_cast<long long>(gl2psBspBytes), verdict(pdfBytes <= 0.02 * gl2psBspBytes));
    } else {
        std::printf("2., 3. PDF time and size: not measured (needs gl2ps, without --quick)\n");
    }
    fidelityTarget("4. SVG in librsvg", svgRsvg, 0.1);
    fidelityTarget("4. SVG in Chromium", svgChromium, 0.1);
    if (gl2psSvgBytes > 0)
        std::printf("5. SVG size: %lld bytes = %.3fx gl2ps's simple SVG (%lld bytes), limit 0.3x: %s\n",
                    static_cast<long long>(svgBytes), double(svgBytes) / gl2psSvgBytes,
                    static_cast<long long>(gl2psSvgBytes), verdict(svgBytes <= 0.3 * gl2psSvgBytes));
    else
        std::printf("5. SVG size: not measured (needs gl2ps)\n");
    return valid ? 0 : 1;
}
