// The file output of korvane-figure: the format of an output name, the
// checks made before any drawing, and the writing of the viewer's frame as a
// raster image or through the vectorial renderer.
#ifndef KORVANE_FIGURE_FIGUREEXPORT_H
#define KORVANE_FIGURE_FIGUREEXPORT_H

#include <QColor>
#include <QString>

class FigureViewer;
struct FigureOptions;

struct OutputFormat
{
    QString name;      // "PDF", "SVG", "EPS", "PS", "XFIG", "PNG" or "JPEG"
    bool vectorial = false;
};

// The format named by the extension of fileName (any case); false with the
// reason in error for another extension.
bool outputFormat(const QString& fileName, OutputFormat& format, QString& error);

// False with the reason in error when fileName cannot be written: its folder
// is missing or read-only, or the name is a folder or a read-only file.
bool checkWritable(const QString& fileName, QString& error);

// Writes the viewer's current frame into options.output; an existing file is
// replaced only once the new one is complete. False with the reason in error.
bool exportFigure(FigureViewer& viewer, const OutputFormat& format, const FigureOptions& options,
                  QString& error);

#endif
