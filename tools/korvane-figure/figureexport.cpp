// Writing figures. Raster images are grabbed from the viewer's back buffer
// and saved through QSaveFile (a temporary file renamed when complete); the
// vectorial formats go through Korvane::exportVectorialSnapshot(), which
// does the same with its own temporary file.
#include "figureexport.h"

#include "figureoptions.h"
#include "figureviewer.h"

#include <korvane/vectorial/vectorialoptions.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

namespace {

// The smallest rectangle holding every pixel that differs from background;
// the whole image when nothing is drawn.
QRect drawnRect(const QImage& image, QRgb background)
{
    // The start values describe an inside-out range, so the first differing pixel sets all four
    // edges. A single one at (5, 7) gives left = right = 5 and top = bottom = 7.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Reading the line as 32-bit QRgb values relies on renderFrame() having converted the
        // frame to Format_RGB32. The mask below leaves the alpha byte out of the comparison.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xffffff) != (background & 0xffffff)) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    }
    // The four edges move together, so right alone tells whether any pixel differed.
    if (right < 0)
        return image.rect();
    // A QRect made from two corner points includes both, so no + 1 is needed: equal corners give a
    // 1x1 rectangle.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool writeRaster(FigureViewer& viewer, const OutputFormat& format, const FigureOptions& options,
                 QString& error)
{
    QImage image = viewer.renderFrame();
    if (image.isNull()) {
        error = QStringLiteral("the frame could not be read back from OpenGL");
        return false;
    }
    if (options.tight)
        image = image.copy(drawnRect(image, options.background.rgb()));

    // Until commit() succeeds, an existing file of this name keeps its content; leaving early
    // drops the temporary file.
    QSaveFile file(options.output);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, format.name.toLatin1());
    if (format.name == QLatin1String("JPEG"))
        writer.setQuality(95);
    // A failed write may have left part of an image in the temporary file; cancelling keeps that
    // part from replacing the old file.
    if (!writer.write(image)) {
        error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    // The rename happens here, and late write errors surface here too, so success is reported only
    // after this test.
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool outputFormat(const QString& fileName, OutputFormat& format, QString& error)
{
    static const struct
    {
        const char* extension;
        const char* name;
        bool vectorial;
    } table[] = {{"pdf", "PDF", true},  {"svg", "SVG", true},    {"eps", "EPS", true},
                 {"ps", "PS", true},    {"fig", "XFIG", true},   {"png", "PNG", false},
                 {"jpg", "JPEG", false}, {"jpeg", "JPEG", false}};
    // Only the part after the last dot counts: "plot.v2.PDF" gives "pdf". When no entry matches,
    // format is left as the caller passed it.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const auto& entry : table)
        if (suffix == QLatin1String(entry.extension)) {
            format.name = QString::fromLatin1(entry.name);
            format.vectorial = entry.vectorial;
            return true;
        }
    error = QStringLiteral("unknown output format \"%1\": use .pdf, .svg, .eps, .ps, .fig, "
                           ".png or .jpg")
                .arg(suffix.isEmpty() ? QStringLiteral("(no extension)") : QLatin1Char('.') + suffix);
    return false;
}

bool checkWritable(const QString& fileName, QString& error)
{
    const QFileInfo info(fileName);
    // Tested first because an existing, writable directory would pass all the checks below.
    if (info.isDir()) {
        error = QStringLiteral("is a directory");
        return false;
    }
    // The absolute path resolves a bare name such as "a.pdf" against the current directory, while
    // the messages show the folder as it was typed.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) {
        error = QStringLiteral("no such directory %1").arg(QDir::toNativeSeparators(info.path()));
        return false;
    }
    // The folder itself must be writable, even to replace an existing file, since the new content
    // starts as a temporary file beside it.
    if (!folder.isWritable()) {
        error = QStringLiteral("directory %1 is not writable")
                    .arg(QDir::toNativeSeparators(info.path()));
        return false;
    }
    if (info.exists() && !info.isWritable()) {
        error = QStringLiteral("the file is not writable");
        return false;
    }
    return true;
}

bool exportFigure(FigureViewer& viewer, const OutputFormat& format, const FigureOptions& options,
                  QString& error)
{
    if (!format.vectorial)
        return writeRaster(viewer, format, options, error);

    namespace V = korvane::Vectorial;
    int bits = 0;
    if (!options.keepHidden)
        bits |= V::RemoveHidden;
    // Back faces are culled by OpenGL already (FigureViewer::draw()), the
    // same way for both kinds of output.
    if (options.blackAndWhite)
        bits |= V::BlackAndWhite;
    // Set only when a background was asked for: the default white adds no background to vector
    // output.
    if (options.backgroundSet)
        bits |= V::ColorBackground;
    if (options.tight)
        bits |= V::TightenBBox;
    // The context is made current here for the vectorial path; the raster path does it inside
    // renderFrame().
    viewer.makeCurrent();
    return viewer.exportVectorialSnapshot(options.output, format.name, bits, options.sortMethod,
                                          &error);
}
