// The readers that check and rasterise PDF and SVG output for the vectorial
// renderer's tests and benchmarks: qpdf and xmllint for validity, Ghostscript
// (pixel-centre fill, as for PostScript) and poppler's pdftoppm for PDF,
// librsvg's rsvg-convert and headless Chromium for SVG. Each rasteriser gives
// an opaque image of the file's page on white, or a null image when the tool
// is missing or fails (the reason in *output).
#ifndef KORVANE_TESTS_RASTERISERS_H
#define KORVANE_TESTS_RASTERISERS_H

#include "ghostscript.h"

#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace rasterisers {

// The outcome of a program's run: whether it ran to its end, its exit code,
// its standard output and error together.
typedef GhostscriptResult ToolRun;

inline ToolRun runTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        ToolRun r;
        r.output = program + " is not installed";
        return r;
    }
    return runProgram(program, arguments);
}

inline bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The Chromium of the system, under its Debian or upstream name.
inline QString chromium()
{
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
        if (installed(QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    return QString();
}

// `qpdf --check`: exit code 0 when the structure, the cross-reference table
// and every stream are sound (2 for errors, 3 for warnings).
inline ToolRun checkPdf(const QString& path)
{
    return runTool("qpdf", {"--check", path});
}

// `xmllint --noout`: exit code 0 and no output for well-formed XML.
inline ToolRun checkXml(const QString& path)
{
    return runTool("xmllint", {"--noout", path});
}

// The image drawn over white, without alpha.
inline QImage onWhite(const QImage& image)
{
    if (image.isNull())
        return image;
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

inline QImage readPng(const QString& png, const ToolRun& r, QString* output)
{
    if (output)
        *output = r.output;
    if (!r.ran || r.exitCode != 0)
        return QImage();
    return onWhite(QImage(png));
}

// Ghostscript at 72 dpi, one pixel per unit, no anti-aliasing, pixel-centre
// fill (the comparison of the PostScript image tests).
inline QImage ghostscriptPdf(const QString& path, int width, int height, QString* output = nullptr)
{
    return rasterisePostScript(path, width, height, false, output);
}

// poppler's pdftoppm at 72 dpi, anti-aliased as a viewer shows it or not.
inline QImage popplerPdf(const QString& path, bool antialias, QString* output = nullptr)
{
    QTemporaryDir dir;
    const QString base = dir.path() + "/page";
    const QString aa = antialias ? "yes" : "no";
    const ToolRun r = runTool("pdftoppm", {"-r", "72", "-png", "-singlefile", "-aa", aa,
                                           "-aaVector", aa, path, base});
    return readPng(base + ".png", r, output);
}

// librsvg's rsvg-convert, anti-aliased, at the file's own size in pixels or
// scaled to the given one.
inline QImage librsvgSvg(const QString& path, QString* output = nullptr, int width = 0, int height = 0)
{
    QTemporaryDir dir;
    const QString png = dir.path() + "/page.png";
    QStringList args = {"-b", "white", "-o", png};
    if (width > 0 && height > 0)
        args << "-w" << QString::number(width) << "-h" << QString::number(height);
    const ToolRun r = runTool("rsvg-convert", args << path);
    return readPng(png, r, output);
}

// A screenshot of headless Chromium showing the file in a window of the
// given size, anti-aliased.
inline QImage chromiumSvg(const QString& path, int width, int height, QString* output = nullptr)
{
    const QString program = chromium();
    if (program.isEmpty()) {
        if (output)
            *output = "Chromium is not installed";
        return QImage();
    }
    QTemporaryDir dir;
    const QString png = dir.path() + "/page.png";
    // A profile of its own, so that runs side by side do not share one; no
    // sandbox, which needs privileges a test run may not have.
    const ToolRun r = runTool(program, {"--headless", "--no-sandbox", "--disable-gpu",
                                        "--hide-scrollbars", "--force-device-scale-factor=1",
                                        "--user-data-dir=" + dir.path() + "/profile",
                                        QString("--window-size=%1,%2").arg(width).arg(height),
                                        "--screenshot=" + png, "file://" + path});
    return readPng(png, r, output);
}

} // namespace rasterisers

#endif
