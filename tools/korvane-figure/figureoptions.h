// The command line of korvane-figure: the parsed choices, and the parser that
// turns argv into them or into a one-line error naming the bad option.
#ifndef KORVANE_FIGURE_FIGUREOPTIONS_H
#define KORVANE_FIGURE_FIGUREOPTIONS_H

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

struct FigureOptions
{
    QStringList inputs;
    QString output;       // empty: open a viewer window
    QString stateFile;    // empty: the view comes from --view
    QColor color{170, 190, 220}; // for meshes without colours of their own
    QColor background{Qt::white};
    bool backgroundSet = false;
    bool smooth = false;  // --shading smooth
    QSize size{800, 600};
    double azimuth = 30.0;   // degrees around the vertical axis
    double elevation = 20.0; // degrees above the horizontal plane
    bool viewSet = false;
    int sortMethod = 3; // korvane::Vectorial::AdvancedTopologicalSort
    bool keepHidden = false;
    bool cullBackFaces = false;
    bool edges = false;
    bool blackAndWhite = false;
    bool tight = false;
};

enum class ParseResult { Run, Help, Error };

// Fills options from the arguments (argv without the program name). On
// Error, message holds the one-line reason; on Help, message holds the text
// of --help.
ParseResult parseFigureOptions(const QStringList& arguments, FigureOptions& options,
                               QString& message);

#endif
