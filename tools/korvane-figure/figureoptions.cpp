// Parsing of korvane-figure's command line. Done by hand rather than with
// QCommandLineParser so that it runs before any QApplication exists (the
// display to open depends on -o) and every error names its option.
#include "figureoptions.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The defaults quoted here repeat the initial values in FigureOptions and must change with them:
// #aabedc is the {170, 190, 220} of color. The text is converted with fromLatin1(), so UTF-8
// characters added to it would come out garbled.
const char* const helpText =
    "Usage: korvane-figure [options] INPUT... [-o OUTPUT]\n"
    "Draws mesh files (OFF, OBJ, PLY, STL, glTF and the other formats assimp\n"
    "reads) together, in a viewer window or, with -o, into a figure file.\n"
    "\n"
    "  -o, --output FILE      write FILE instead of opening a window; the format\n"
    "                         comes from the extension: .pdf .svg .eps .ps .fig\n"
    "                         (vector) or .png .jpg (raster)\n"
    "  --size WxH             size of the view in pixels (default 800x600)\n"
    "  --view AZ,EL           azimuth around the vertical (Y) axis and elevation,\n"
    "                         in degrees (default 30,20; 0,0 looks along -Z)\n"
    "  --state FILE           viewer state file: the view is read from it, and a\n"
    "                         window saves its view into it when closed (with\n"
    "                         --view too, a window starts on that view)\n"
    "  --color COLOR          colour of meshes without colours of their own\n"
    "                         (a name or #rrggbb; default #aabedc)\n"
    "  --shading flat|smooth  lighting of the faces (default flat)\n"
    "  --background COLOR     background colour (default white)\n"
    "  --edges                draw the polygon outlines over the faces\n"
    "  --sort none|bsp|topological|advanced\n"
    "                         back-to-front order of vector output\n"
    "                         (default advanced)\n"
    "  --keep-hidden          keep the hidden polygons in vector output\n"
    "  --cull-back-faces      leave out the faces seen from behind\n"
    "  --black-and-white      white faces and black outlines\n"
    "  --tight                crop the figure to the drawing\n"
    "  -h, --help             show this text\n"
    "\n"
    "Without a display (no DISPLAY), and always with -o, the program draws on a\n"
    "private Xvfb server that it starts and stops itself.\n";

// The colour is overwritten even when the text is not valid, so a caller must stop on false rather
// than go on with it. Names and #rrggbb forms are both understood by QColor.
bool parseColor(const QString& text, QColor& color)
{
    color = QColor(text);
    return color.isValid();
}

} // namespace

// A single pass over the arguments: each is sorted into input or option, its value is fetched if
// it takes one, then the matching branch checks and stores it. Inputs add up in order, while a
// repeated option keeps its last value. The first error ends the pass, with the options before it
// already stored, so options is meaningful only on Run.
ParseResult parseFigureOptions(const QStringList& arguments, FigureOptions& options,
                               QString& message)
{
    // Lets each failure set the message and leave the parser in one return statement.
    auto error = [&message](const QString& text) {
        message = text;
        return ParseResult::Error;
    };
    // Options that take a value accept "--name value" and "--name=value".
    static const QStringList withValue = {"-o",    "--output",     "--size",  "--view",
                                          "--state", "--color",    "--shading", "--background",
                                          "--sort"};
    bool onlyInputs = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        // A lone "-" counts as an input, and so does everything after "--", which lets a file name
        // begin with a dash.
        if (onlyInputs || !name.startsWith(QLatin1Char('-')) || name == QLatin1String("-")) {
            options.inputs << name;
            continue;
        }
        if (name == QLatin1String("--")) {
            onlyInputs = true;
            continue;
        }
        QString value;
        bool hasValue = false;
        const int equals = name.indexOf(QLatin1Char('='));
        // Only the long form is split at the equals sign, and at the first one, so
        // "--output=a=b.pdf" gives the value "a=b.pdf". hasValue records that a value was attached
        // even if it is empty, as in "--output=".
        if (name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            hasValue = true;
        }
        if (withValue.contains(name)) {
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    return error(QStringLiteral("%1 needs a value").arg(name));
                // The next argument is taken whatever it looks like, so that "--view -30,20" works
                // with its leading minus. Advancing i keeps it from being read again as an input
                // or option.
                value = arguments.at(++i);
            }
        } else if (hasValue) {
            // Catches a value attached to a switch, as in "--tight=yes", and also to an unknown
            // long option, which gets this message instead of the one at the end.
            return error(QStringLiteral("%1 takes no value").arg(name));
        }

        // Help ends the parsing at once: later arguments are not looked at and a missing input is
        // no error. A mistake before it is still reported first.
        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            message = QString::fromLatin1(helpText);
            return ParseResult::Help;
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            if (value.isEmpty())
                return error(QStringLiteral("%1 needs a file name").arg(name));
            options.output = value;
        } else if (name == QLatin1String("--size")) {
            // Five digits at most keep toInt() from overflowing. "800x600" gives 800 and 600; text
            // that does not match leaves both at 0, which the range test below refuses together
            // with sizes that are too small.
            static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
            const QRegularExpressionMatch m = pattern.match(value);
            const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
            const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
            // 8192 keeps the frame buffer of a raster figure within 256 MB.
            if (w < 16 || h < 16 || w > 8192 || h > 8192)
                return error(QStringLiteral("--size: expected WxH between 16x16 and 8192x8192, "
                                            "got \"%1\"")
                                 .arg(value));
            options.size = QSize(w, h);
        } else if (name == QLatin1String("--view")) {
            const QStringList parts = value.split(QLatin1Char(','));
            // These stay false unless there are exactly two parts and both are numbers, so "30"
            // and "30,20,10" fail the same test as "a,b".
            bool okA = false, okE = false;
            const double az = parts.size() == 2 ? parts[0].trimmed().toDouble(&okA) : 0.0;
            const double el = parts.size() == 2 ? parts[1].trimmed().toDouble(&okE) : 0.0;
            if (!okA || !okE || !std::isfinite(az) || !std::isfinite(el) || el < -90.0
                || el > 90.0)
                return error(QStringLiteral("--view: expected AZ,EL in degrees (elevation "
                                            "within -90..90), got \"%1\"")
                                 .arg(value));
            options.azimuth = az;
            options.elevation = el;
            options.viewSet = true;
        } else if (name == QLatin1String("--state")) {
            if (value.isEmpty())
                return error(QStringLiteral("--state needs a file name"));
            options.stateFile = value;
        } else if (name == QLatin1String("--color")) {
            if (!parseColor(value, options.color))
                return error(QStringLiteral("--color: unknown colour \"%1\"").arg(value));
        } else if (name == QLatin1String("--background")) {
            if (!parseColor(value, options.background))
                return error(QStringLiteral("--background: unknown colour \"%1\"").arg(value));
            // Remembered apart from the colour, because an explicit "--background white" equals
            // the default in value but makes exportFigure() ask for a coloured background in
            // vector output.
            options.backgroundSet = true;
        } else if (name == QLatin1String("--shading")) {
            if (value == QLatin1String("flat"))
                options.smooth = false;
            else if (value == QLatin1String("smooth"))
                options.smooth = true;
            else
                return error(QStringLiteral("--shading: expected flat or smooth, got \"%1\"")
                                 .arg(value));
        } else if (name == QLatin1String("--sort")) {
            static const QStringList methods = {"none", "bsp", "topological", "advanced"};
            // The position in the list is the stored value: "bsp" gives 1, and "advanced" gives 3,
            // the default in FigureOptions. Reordering the list would silently select other
            // methods. The match is case-sensitive.
            const int index = methods.indexOf(value);
            if (index < 0)
                return error(QStringLiteral("--sort: expected none, bsp, topological or "
                                            "advanced, got \"%1\"")
                                 .arg(value));
            options.sortMethod = index; // the order of korvane::Vectorial::SortMethod
        } else if (name == QLatin1String("--keep-hidden")) {
            options.keepHidden = true;
        } else if (name == QLatin1String("--cull-back-faces")) {
            options.cullBackFaces = true;
        } else if (name == QLatin1String("--edges")) {
            options.edges = true;
        } else if (name == QLatin1String("--black-and-white")) {
            options.blackAndWhite = true;
        } else if (name == QLatin1String("--tight")) {
            options.tight = true;
        } else {
            return error(QStringLiteral("unknown option %1 (see --help)").arg(name));
        }
    }
    // Checks that involve the whole command line wait until the loop has ended, since inputs and
    // options may come in any order.
    if (options.inputs.isEmpty())
        return error(QStringLiteral("no input file given (see --help)"));
    // Without an output file the pair is allowed: a window starts on the given view and uses the
    // state file to save its own on closing.
    if (options.viewSet && !options.stateFile.isEmpty() && !options.output.isEmpty())
        return error(QStringLiteral("--view and --state both set the view of the figure: give one"));
    return ParseResult::Run;
}
