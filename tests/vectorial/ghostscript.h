// Ghostscript helpers for the vectorial renderer's tests: run a PostScript
// file through the interpreter to find errors, and rasterise one to an image
// of a given size at 72 dpi (one PostScript unit per pixel).
#ifndef KORVANE_TESTS_GHOSTSCRIPT_H
#define KORVANE_TESTS_GHOSTSCRIPT_H

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct GhostscriptResult
{
    bool ran = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs a program (the PDF and SVG readers' tests use other ones) with no
// input, waiting two minutes at most.
inline GhostscriptResult runProgram(const QString& program, const QStringList& arguments)
{
    GhostscriptResult r;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return r;
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.ran = process.exitStatus() == QProcess::NormalExit;
    r.exitCode = process.exitCode();
    r.output = QString::fromLocal8Bit(process.readAll());
    return r;
}

inline GhostscriptResult runGhostscript(const QStringList& arguments)
{
    return runProgram("gs", arguments);
}

// Interprets the file without output; a clean file gives exit code 0 and
// prints nothing.
inline GhostscriptResult checkPostScript(const QString& path)
{
    return runGhostscript({"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", path});
}

// Rasterises path onto a width x height page, one pixel per unit, without
// anti-aliasing. Pixels are painted by the shape that covers their centre, as
// OpenGL samples them (Ghostscript would otherwise paint every pixel a shape
// touches, widening each edge by up to a pixel). An EPS file does not show
// its page itself, so showpage is sent after it; a PostScript file shows it.
// Null image on failure.
inline QImage rasterisePostScript(const QString& path, int width, int height, bool encapsulated,
                                  QString* output = nullptr)
{
    QTemporaryDir dir;
    const QString png = dir.path() + "/page.png";
    QStringList args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72",
                        QString("-g%1x%2").arg(width).arg(height), "-dGraphicsAlphaBits=1",
                        "-dTextAlphaBits=1", "-sOutputFile=" + png, "-c", "0 0 .setfilladjust2",
                        "-f", path};
    if (encapsulated)
        args << "-c" << "showpage";
    const GhostscriptResult r = runGhostscript(args);
    if (output)
        *output = r.output;
    if (!r.ran || r.exitCode != 0)
        return QImage();
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

#endif
