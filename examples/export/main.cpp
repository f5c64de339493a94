// korvane-export: renders a scene to vectorial files from the command line.
//
// exportVectorialSnapshot() draws the viewer's scene once more through the
// library's vectorial renderer and writes it as Encapsulated PostScript
// ("EPS"), PostScript ("PS"), XFig 3.2 ("XFIG"), PDF ("PDF", for pdflatex's
// \includegraphics, smooth shading kept) or SVG ("SVG", for web pages):
// lines and polygons stay lines and polygons, sharp at any size. Vector
// files have no depth buffer, so the renderer sorts the polygons from back
// to front and may remove the hidden ones.
// <korvane/vectorial/vectorialoptions.h> names the choices:
//   sort methods  korvane::Vectorial::NoSorting (the drawing order), BSPSort,
//                 TopologicalSort, AdvancedTopologicalSort;
//   option bits   RemoveHidden     leave out what is completely hidden
//                 CullBackFaces    leave out polygons seen from behind
//                 BlackAndWhite    black lines and points, white polygons
//                 ColorBackground  paint the background colour (not XFig)
//                 TightenBBox      crop the page to what is drawn (not XFig)
// The user gets the same renderer interactively: Control + S with a file name
// ending in .eps, .ps, .fig, .pdf or .svg asks for these options in a dialog.
//
// Usage: korvane-export [--format EPS|PS|XFIG|PDF|SVG]... [--sort 0-3]
//          [--include-hidden] [--cull-back-faces] [--black-and-white]
//          [--color-background] [--tighten-bbox] OUTDIR
// Writes OUTDIR/scene.eps, scene.ps, scene.fig, scene.pdf and scene.svg (only
// the formats asked for, all five by default) and quits; the exit code is 0
// when every file was written.
#include <korvane/korvane.h>

#include "examplesnapshot.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cmath>
#include <cstdio>

using korvane::Vec;
namespace Vectorial = korvane::Vectorial;

class Viewer : public Korvane
{
protected:
    void init() override;
    void draw() override;
};

void Viewer::init()
{
    setSceneRadius(1.6f);
    camera()->setUpVector(Vec(0.0f, 0.0f, 1.0f));
    camera()->setPosition(Vec(2.0f, -3.0f, 1.8f));
    camera()->lookAt(sceneCenter());
    showEntireScene();
}

// A box of half sizes (w, d, h) centred on c.
static void drawBox(const Vec& c, float w, float d, float h)
{
    const float x0 = c.x - w, x1 = c.x + w, y0 = c.y - d, y1 = c.y + d, z0 = c.z - h, z1 = c.z + h;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(x0, y0, z1); glVertex3f(x1, y0, z1); glVertex3f(x1, y1, z1); glVertex3f(x0, y1, z1);
    glNormal3f(0, -1, 0);
    glVertex3f(x0, y0, z0); glVertex3f(x1, y0, z0); glVertex3f(x1, y0, z1); glVertex3f(x0, y0, z1);
    glNormal3f(1, 0, 0);
    glVertex3f(x1, y0, z0); glVertex3f(x1, y1, z0); glVertex3f(x1, y1, z1); glVertex3f(x1, y0, z1);
    glNormal3f(0, 1, 0);
    glVertex3f(x1, y1, z0); glVertex3f(x0, y1, z0); glVertex3f(x0, y1, z1); glVertex3f(x1, y1, z1);
    glNormal3f(-1, 0, 0);
    glVertex3f(x0, y1, z0); glVertex3f(x0, y0, z0); glVertex3f(x0, y0, z1); glVertex3f(x0, y1, z1);
    glNormal3f(0, 0, -1);
    glVertex3f(x0, y1, z0); glVertex3f(x1, y1, z0); glVertex3f(x1, y0, z0); glVertex3f(x0, y0, z0);
    glEnd();
}

// A torus standing upright through a slab, and two posts: polygons that
// cross each other, which the sort has to cut.
void Viewer::draw()
{
    glColor3f(0.5f, 0.6f, 0.8f);
    drawBox(Vec(0.0f, 0.0f, -0.1f), 1.3f, 1.0f, 0.1f);
    glColor3f(0.8f, 0.4f, 0.3f);
    drawBox(Vec(-0.9f, 0.6f, 0.4f), 0.12f, 0.12f, 0.5f);
    drawBox(Vec(0.9f, 0.6f, 0.4f), 0.12f, 0.12f, 0.5f);

    const int rings = 32, sides = 12;
    const float R = 0.7f, r = 0.18f, twoPi = 6.2831853f;
    glColor3f(0.95f, 0.75f, 0.25f);
    for (int i = 0; i < rings; ++i) {
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= sides; ++j) {
            for (int k = i + 1; k >= i; --k) {
                const float u = twoPi * k / rings, v = twoPi * j / sides;
                // Upright: the ring turns around the Y axis.
                const float cu = std::cos(u), su = std::sin(u), cv = std::cos(v), sv = std::sin(v);
                glNormal3f(cu * cv, sv, su * cv);
                glVertex3f((R + r * cv) * cu, r * sv, 0.3f + (R + r * cv) * su);
            }
        }
        glEnd();
    }
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription("Renders a scene to EPS, PS, XFig, PDF and SVG files.");
    parser.addHelpOption();
    const QCommandLineOption formatOption("format", "EPS, PS, XFIG, PDF or SVG; may be repeated.",
                                          "format");
    const QCommandLineOption sortOption(
        "sort", "0 none, 1 BSP, 2 topological, 3 advanced topological.", "method", "1");
    const QCommandLineOption hiddenOption("include-hidden", "Keep the hidden polygons.");
    const QCommandLineOption cullOption("cull-back-faces", "Drop polygons seen from behind.");
    const QCommandLineOption blackOption("black-and-white", "Black lines, white polygons.");
    const QCommandLineOption backgroundOption("color-background",
                                              "Paint the viewer's background colour.");
    const QCommandLineOption tightOption("tighten-bbox", "Crop the page to the drawing.");
    parser.addOptions(
        { formatOption, sortOption, hiddenOption, cullOption, blackOption, backgroundOption, tightOption });
    parser.addPositionalArgument("OUTDIR", "Where to write scene.eps, .ps, .fig, .pdf and .svg.");
    parser.process(application);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    QStringList formats = parser.values(formatOption);
    if (formats.isEmpty())
        formats = QStringList{ "EPS", "PS", "XFIG", "PDF", "SVG" };
    bool sortIsNumber = false;
    const int sortMethod = parser.value(sortOption).toInt(&sortIsNumber);
    if (!sortIsNumber) {
        std::fprintf(stderr, "korvane-export: --sort takes a number\n");
        return 2;
    }
    int options = 0;
    if (!parser.isSet(hiddenOption))
        options |= Vectorial::RemoveHidden;
    if (parser.isSet(cullOption))
        options |= Vectorial::CullBackFaces;
    if (parser.isSet(blackOption))
        options |= Vectorial::BlackAndWhite;
    if (parser.isSet(backgroundOption))
        options |= Vectorial::ColorBackground;
    if (parser.isSet(tightOption))
        options |= Vectorial::TightenBBox;

    // The renderer draws with the viewer's OpenGL context: show the viewer.
    // (The sort method is passed on unchecked: the library reports a wrong one.)
    Viewer viewer;
    viewer.setWindowTitle("korvane-export");
    viewer.show();
    const ExampleSnapshot out(parser.positionalArguments().constFirst());
    if (const int failure = out.start(viewer))
        return failure;

    int failures = 0;
    for (const QString& format : formats) {
        const QString upper = format.toUpper();
        const QString extension = upper == "XFIG" ? "fig" : upper.toLower();
        const QString file = out.path("scene." + extension);
        QString error;
        if (viewer.exportVectorialSnapshot(file, upper, options, sortMethod, &error)) {
            std::printf("wrote %s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "korvane-export: %s: %s\n", qPrintable(file), qPrintable(error));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
