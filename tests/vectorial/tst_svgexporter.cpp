// The SVG writer: the document (size in pixels with its view box, y
// flipped, well-formed), flat polygons as paths grown by half a pixel,
// shaded polygons cut into flat pieces within the colour threshold that
// cover the polygon exactly, segments with their width and caps, points as
// circles, black and white, the background, and write errors.
#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/ombrex.h>

#include "exportfixture.h"
#include "primitivefixtures.h"
#include "rasterisers.h"

#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace ombrex;
using exportfixture::fv;
using exportfixture::polygon;
using fixtures::OwnedList;

namespace {

struct Element
{
    QString name;
    QString namespaceUri;
    QXmlStreamAttributes attributes;
    QString attribute(const char* n) const { return attributes.value(QLatin1String(n)).toString(); }
};

// A filled piece: its colour (0-255) and its corners in SVG coordinates.
struct Piece
{
    int r, g, b;
    QVector<QPointF> corners;
};

struct Svg
{
    QByteArray bytes;
    QString problem;           // empty for a well-formed document
    Element root;
    QList<Element> elements;   // every element below the root, in order
    QList<Piece> pieces;       // the paths with a fill

    QList<Element> named(const QString& n) const
    {
        QList<Element> out;
        for (const Element& e : elements)
            if (e.name == n)
                out << e;
        return out;
    }
};

bool parseColour(const QString& text, int& r, int& g, int& b)
{
    if (text.size() != 7 || !text.startsWith('#'))
        return false;
    bool ok1, ok2, ok3;
    r = text.mid(1, 2).toInt(&ok1, 16);
    g = text.mid(3, 2).toInt(&ok2, 16);
    b = text.mid(5, 2).toInt(&ok3, 16);
    return ok1 && ok2 && ok3;
}

// The corners of a path "Mx y x y ... z" (absolute coordinates only).
QVector<QPointF> corners(const QString& d)
{
    QVector<QPointF> out;
    if (!d.startsWith('M') || !d.endsWith('z'))
        return out;
    const QStringList numbers = d.mid(1, d.size() - 2).split(' ', Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < numbers.size(); i += 2)
        out << QPointF(numbers[i].toDouble(), numbers[i + 1].toDouble());
    return out;
}

Svg readSvg(const QString& path)
{
    Svg svg;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        svg.problem = "cannot read " + path;
        return svg;
    }
    svg.bytes = f.readAll();
    QXmlStreamReader xml(svg.bytes);
    bool first = true;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        Element e{xml.name().toString(), xml.namespaceUri().toString(), xml.attributes()};
        if (first) {
            svg.root = e;
            first = false;
            continue;
        }
        svg.elements << e;
        if (e.name == "path" && !e.attribute("fill").isEmpty()) {
            Piece p;
            if (!parseColour(e.attribute("fill"), p.r, p.g, p.b))
                svg.problem = "fill " + e.attribute("fill");
            p.corners = corners(e.attribute("d"));
            if (p.corners.size() < 3)
                svg.problem = "path " + e.attribute("d");
            svg.pieces << p;
        }
    }
    if (xml.hasError())
        svg.problem = xml.errorString();
    return svg;
}

double area(const QVector<QPointF>& c)
{
    double a = 0.0;
    for (int i = 0; i < c.size(); ++i) {
        const QPointF& p = c[i];
        const QPointF& q = c[(i + 1) % c.size()];
        a += p.x() * q.y() - q.x() * p.y();
    }
    return std::fabs(a) / 2.0;
}

} // namespace

Q_DECLARE_METATYPE(QVector<FeedbackVertex>)

class tst_SvgExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void document_data();
    void document();
    void yIsFlipped();
    void flatPolygonIsPath();
    void grownPath();
    void shadedPieces_data();
    void shadedPieces();
    void segmentsAndPoints();
    void blackAndWhite();
    void colorBackground();
    void writeErrors();

private:
    // Writes the list; the exporter is set up by `setup` when given.
    Svg write(const PrimitiveList& list, float x0 = 0, float y0 = 0, float x1 = 600, float y1 = 400,
              const std::function<void(SVGExporter&)>& setup = nullptr)
    {
        return readSvg(writer_.write<SVGExporter>(list, "svg", x0, y0, x1, y1, setup));
    }

    exportfixture::Writer writer_;
};

void tst_SvgExporter::document_data()
{
    QTest::addColumn<QVector<float>>("box");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::newRow("viewport") << QVector<float>{0, 0, 600, 400} << "600" << "400";
    QTest::newRow("tight box") << QVector<float>{10.5f, 20, 300.25f, 200} << "289.75" << "180";
    QTest::newRow("box of no area") << QVector<float>{5, 5, 5, 5} << "1" << "1";
}

// An SVG 1.1 document of the box's size in pixels, the view box matching,
// segments' width and caps given once for all, and xmllint finds it
// well-formed.
void tst_SvgExporter::document()
{
    QFETCH(QVector<float>, box);
    QFETCH(QString, width);
    QFETCH(QString, height);
    OwnedList list{polygon({fv(20, 30, 1, 0, 0), fv(120, 30, 0, 1, 0), fv(20, 130, 0, 0, 1)}),
                   new Segment(fv(50, 50, 0, 0, 0), fv(150, 60, 1, 1, 1)), new Point(fv(250, 250, 0, 0, 1))};
    const Svg svg = write(list.list, box[0], box[1], box[2], box[3]);
    QVERIFY2(svg.problem.isEmpty(), qPrintable(svg.problem));
    QVERIFY(svg.bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                                 "<!-- Created by Ombrex library, version "));
    QVERIFY(svg.bytes.endsWith("</g>\n</svg>\n"));
    QCOMPARE(svg.root.name, QString("svg"));
    QCOMPARE(svg.root.namespaceUri, QString("http://www.w3.org/2000/svg"));
    QCOMPARE(svg.root.attribute("version"), QString("1.1"));
    QCOMPARE(svg.root.attribute("width"), width);
    QCOMPARE(svg.root.attribute("height"), height);
    QCOMPARE(svg.root.attribute("viewBox"), "0 0 " + width + ' ' + height);
    const Element group = svg.elements.value(0);
    QCOMPARE(group.name, QString("g"));
    QCOMPARE(group.attribute("fill"), QString("none"));
    QCOMPARE(group.attribute("stroke-width"), QString("1"));
    QCOMPARE(group.attribute("stroke-linecap"), QString("round"));

    if (!rasterisers::installed("xmllint"))
        QSKIP("xmllint is not installed");
    const rasterisers::ToolRun check = rasterisers::checkXml(writer_.lastPath());
    QVERIFY2(check.ran && check.exitCode == 0 && check.output.isEmpty(), qPrintable(check.output));
}

// SVG's y axis points down: window y becomes the box's top minus y, and x
// is measured from the box's left.
void tst_SvgExporter::yIsFlipped()
{
    OwnedList list{new Point(fv(10, 20, 0, 1, 0))};
    Svg svg = write(list.list);
    QList<Element> circles = svg.named("circle");
    QCOMPARE(circles.size(), 1);
    QCOMPARE(circles[0].attribute("cx"), QString("10"));
    QCOMPARE(circles[0].attribute("cy"), QString("380"));
    QCOMPARE(circles[0].attribute("r"), QString(".5"));
    QCOMPARE(circles[0].attribute("fill"), QString("#00ff00"));
    svg = write(list.list, 5, 10, 105, 60.5f);
    circles = svg.named("circle");
    QCOMPARE(circles[0].attribute("cx"), QString("5"));
    QCOMPARE(circles[0].attribute("cy"), QString("40.5"));
}

// A one-coloured polygon is one path of its colour through its corners.
void tst_SvgExporter::flatPolygonIsPath()
{
    OwnedList list{polygon({fv(10, 10, 0.2f, 0.4f, 0.6f), fv(110, 10, 0.2f, 0.4f, 0.6f),
                            fv(10, 110, 0.2f, 0.4f, 0.6f), fv(5.5f, 60.25f, 0.2f, 0.4f, 0.6f)})};
    const Svg svg = write(list.list, 0, 0, 600, 400, [](SVGExporter& e) { e.setGrowth(0.0); });
    QVERIFY2(svg.problem.isEmpty(), qPrintable(svg.problem));
    const QList<Element> paths = svg.named("path");
    QCOMPARE(paths.size(), 1);
    QCOMPARE(paths[0].attribute("fill"), QString("#336699"));
    QCOMPARE(paths[0].attribute("d"), QString("M10 390 110 390 10 290 5.5 339.75z"));
}

// Grown by half a pixel, whichever way the outline turns.
void tst_SvgExporter::grownPath()
{
    OwnedList list{polygon({fv(10, 10, 1, 0, 0), fv(20, 10, 1, 0, 0), fv(20, 20, 1, 0, 0), fv(10, 20, 1, 0, 0)}),
                   polygon({fv(30, 10, 1, 0, 0), fv(30, 20, 1, 0, 0), fv(40, 20, 1, 0, 0), fv(40, 10, 1, 0, 0)})};
    const Svg svg = write(list.list);
    const QList<Element> paths = svg.named("path");
    QCOMPARE(paths.size(), 2);
    QCOMPARE(paths[0].attribute("d"), QString("M9.5 390.5 20.5 390.5 20.5 379.5 9.5 379.5z"));
    QCOMPARE(paths[1].attribute("d"), QString("M29.5 390.5 29.5 379.5 40.5 379.5 40.5 390.5z"));
}

void tst_SvgExporter::shadedPieces_data()
{
    QTest::addColumn<QVector<FeedbackVertex>>("vertices");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // Red from 0 to 1 across: 21 bands (1 / 21 < 0.05 <= 1 / 20).
    QTest::newRow("one direction")
        << QVector<FeedbackVertex>{fv(0, 0, 0, 0, 0), fv(200, 0, 1, 0, 0), fv(0, 100, 0, 0, 0)} << 21 << 21;
    // All three components varying differently: cut again inside bands.
    QTest::newRow("three directions")
        << QVector<FeedbackVertex>{fv(0, 0, 1, 0, 0), fv(200, 0, 0, 1, 0), fv(0, 100, 0, 0, 1)} << 100 << 1500;
    QTest::newRow("within the threshold")
        << QVector<FeedbackVertex>{fv(0, 0, 0.5f, 0.5f, 0.5f), fv(200, 0, 0.54f, 0.5f, 0.5f),
                                   fv(0, 100, 0.5f, 0.52f, 0.5f)}
        << 1 << 1;
    // Exactly two thresholds: three bands, not bands of exactly one.
    QTest::newRow("two thresholds")
        << QVector<FeedbackVertex>{fv(0, 0, 0.2f, 0.5f, 0.5f), fv(200, 0, 0.3f, 0.5f, 0.5f),
                                   fv(0, 100, 0.2f, 0.5f, 0.5f)}
        << 3 << 3;
    QTest::newRow("cut quadrilateral")
        << QVector<FeedbackVertex>{fv(0, 0, 0, 0, 0), fv(100, 0, 0.5f, 0, 0), fv(100, 50, 0.5f, 0.25f, 0),
                                   fv(0, 100, 0, 0.5f, 0)}
        << 11 << 200;
}

// The pieces of a shaded polygon (not grown) cover it exactly; over each no
// component of the exact colour varies by as much as the threshold, and the
// piece's colour is within half of it (and an 8-bit step) of the exact
// colour everywhere in the piece.
void tst_SvgExporter::shadedPieces()
{
    QFETCH(QVector<FeedbackVertex>, vertices);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    OwnedList list{polygon(std::vector<FeedbackVertex>(vertices.begin(), vertices.end()))};
    const Svg svg = write(list.list, 0, 0, 600, 400, [](SVGExporter& e) { e.setGrowth(0.0); });
    QVERIFY2(svg.problem.isEmpty(), qPrintable(svg.problem));
    QVERIFY2(svg.pieces.size() >= minimum && svg.pieces.size() <= maximum,
             qPrintable(QString::number(svg.pieces.size())));

    // The exact colour, affine over the polygon (from its first three
    // vertices), at a point in SVG coordinates.
    const FeedbackVertex &a = vertices[0], &b = vertices[1], &c = vertices[2];
    const double det = (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y());
    auto exact = [&](const QPointF& p, int k) {
        const double x = p.x(), y = 400.0 - p.y();
        const double u = ((x - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (y - a.y())) / det;
        const double v = ((b.x() - a.x()) * (y - a.y()) - (x - a.x()) * (b.y() - a.y())) / det;
        return a.rgba()[k] + u * (b.rgba()[k] - a.rgba()[k]) + v * (c.rgba()[k] - a.rgba()[k]);
    };
    double covered = 0.0;
    for (const Piece& piece : svg.pieces) {
        covered += area(piece.corners);
        const int fill[3] = {piece.r, piece.g, piece.b};
        for (int k = 0; k < 3; ++k) {
            double lo = 2.0, hi = -1.0;
            for (const QPointF& p : piece.corners) {
                lo = std::min(lo, exact(p, k));
                hi = std::max(hi, exact(p, k));
            }
            // Coordinates are written to a hundredth of a pixel.
            QVERIFY2(hi - lo < 0.05 + 1e-3, qPrintable(QString("%1 %2").arg(lo).arg(hi)));
            QVERIFY(std::fabs(fill[k] / 255.0 - lo) <= 0.025 + 1.0 / 255 + 1e-3);
            QVERIFY(std::fabs(fill[k] / 255.0 - hi) <= 0.025 + 1.0 / 255 + 1e-3);
        }
    }
    QVector<QPointF> outline;
    for (const FeedbackVertex& v : vertices)
        outline << QPointF(v.x(), 400.0 - v.y());
    QVERIFY2(std::fabs(covered - area(outline)) < 1e-3 * area(outline),
             qPrintable(QString("%1 of %2").arg(covered).arg(area(outline))));
}

// Segments are stroked paths in sampled colours as in PostScript output
// (black to white over 100 pixels: 7 pieces), points circles of radius 0.5.
void tst_SvgExporter::segmentsAndPoints()
{
    OwnedList list{new Segment(fv(0, 10, 0, 0, 0), fv(100, 10, 1, 1, 1)),
                   new Segment(fv(0, 20, 0.2f, 0.4f, 0.6f), fv(50, 30, 0.2f, 0.4f, 0.6f)),
                   new Point(fv(200, 100, 0, 0, 1))};
    const Svg svg = write(list.list);
    QVERIFY2(svg.problem.isEmpty(), qPrintable(svg.problem));
    const QList<Element> strokes = svg.named("path");
    QCOMPARE(strokes.size(), 8);
    QCOMPARE(strokes[0].attribute("stroke"), QString("#000000"));
    QCOMPARE(strokes[0].attribute("d"), QString("M0 390 8.33 390"));
    QCOMPARE(strokes[1].attribute("stroke"), QString("#151515"));
    QCOMPARE(strokes[6].attribute("d"), QString("M91.67 390 100 390"));
    QCOMPARE(strokes[7].attribute("stroke"), QString("#336699"));
    QCOMPARE(strokes[7].attribute("d"), QString("M0 380 50 370"));
    for (const Element& e : strokes)
        QVERIFY(e.attribute("fill").isEmpty());
    const QList<Element> circles = svg.named("circle");
    QCOMPARE(circles.size(), 1);
    QCOMPARE(circles[0].attribute("fill"), QString("#0000ff"));
}

// Black and white: polygons white and whole (no pieces), segments and
// points black.
void tst_SvgExporter::blackAndWhite()
{
    OwnedList list{polygon({fv(10, 10, 1, 0, 0), fv(110, 10, 0, 1, 0), fv(10, 110, 0, 0, 1)}),
                   new Segment(fv(0, 10, 1, 0, 0), fv(100, 10, 0, 0, 1)), new Point(fv(200, 100, 0, 1, 0))};
    const Svg svg = write(list.list, 0, 0, 600, 400, [](SVGExporter& e) { e.setBlackAndWhite(true); });
    QVERIFY2(svg.problem.isEmpty(), qPrintable(svg.problem));
    QCOMPARE(svg.pieces.size(), 1);
    QCOMPARE(svg.pieces[0].r + svg.pieces[0].g + svg.pieces[0].b, 3 * 255);
    const QList<Element> paths = svg.named("path");
    QCOMPARE(paths.size(), 2);
    QCOMPARE(paths[1].attribute("stroke"), QString("#000000"));
    QCOMPARE(svg.named("circle").value(0).attribute("fill"), QString("#000000"));
}

// The background is a rectangle over the whole box, before everything else.
void tst_SvgExporter::colorBackground()
{
    OwnedList list{new Point(fv(200, 100, 0, 1, 0))};
    Svg svg = write(list.list, 10, 20, 310, 220, [](SVGExporter& e) { e.setColorBackground(true); });
    QVERIFY2(svg.problem.isEmpty(), qPrintable(svg.problem));
    QCOMPARE(svg.elements.value(0).name, QString("rect"));
    QCOMPARE(svg.elements[0].attribute("width"), QString("300"));
    QCOMPARE(svg.elements[0].attribute("height"), QString("200"));
    QCOMPARE(svg.elements[0].attribute("fill"), QString("#334d66"));
    QVERIFY(svg.elements[0].attribute("x").isEmpty() && svg.elements[0].attribute("y").isEmpty());
    svg = write(list.list, 10, 20, 310, 220);
    QVERIFY(svg.named("rect").isEmpty());
}

// A file that cannot be opened or written fails the export with the
// renderer's message, and nothing is created.
void tst_SvgExporter::writeErrors()
{
    OwnedList list;
    for (int i = 0; i < 2000; ++i)
        list.list.push_back(new Point(fv(i % 100, i / 100, 1, 0, 0)));
    const QString missing = writer_.filePath("missing/dir/out.svg");
    QCOMPARE(exportfixture::exportError<SVGExporter>(list.list, missing), "could not open file " + missing);
    QVERIFY(!QFile::exists(missing));
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full on this system");
    QCOMPARE(exportfixture::exportError<SVGExporter>(list.list, "/dev/full"),
             QString("could not write file /dev/full"));
}

QTEST_MAIN(tst_SvgExporter)
#include "tst_svgexporter.moc"
