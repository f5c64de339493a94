// The PDF writer: the document's structure (every object where the
// cross-reference table says, the trailer, qpdf's verdict), the page box,
// the content stream (filled paths grown by half a pixel, strokes, discs,
// the colour memory), the Gouraud meshes (one per run of shaded polygons,
// their vertices, flags and colours, clipped to their polygons), black and
// white, the background, write errors, and what Ghostscript and poppler
// draw of it.
#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/ombrex.h>

#include "exportfixture.h"
#include "primitivefixtures.h"
#include "rasterisers.h"

#include <QRegularExpression>
#include <QtTest>

#include <zlib.h>

#include <cmath>
#include <memory>

using namespace ombrex;
using exportfixture::fv;
using exportfixture::polygon;
using fixtures::OwnedList;

namespace {

QByteArray inflated(const QByteArray& data)
{
    for (uLongf size = uLongf(data.size()) * 8 + 1024;; size *= 2) {
        QByteArray out(int(size), '\0');
        uLongf length = size;
        const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                      reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()));
        if (status == Z_OK)
            return out.left(int(length));
        if (status != Z_BUF_ERROR)
            return QByteArray();
    }
}

struct MeshVertex
{
    int flag;
    double x, y;
    int r, g, b;
};

// A written PDF file taken apart: its objects as the cross-reference table
// finds them, the inflated page content and the decoded meshes.
struct Pdf
{
    QByteArray bytes;
    QString problem;                    // empty when the structure is sound
    QMap<int, QByteArray> objects;      // number -> text between "obj\n" and "\nendobj"
    QByteArray content;                 // page content, inflated
    QList<QList<MeshVertex>> meshes;    // shading objects in the order of /Sh0, /Sh1, ...
    QString mediaBox;
};

QByteArray streamData(const QByteArray& object)
{
    const QRegularExpression length("/Length (\\d+)");
    const QRegularExpressionMatch m = length.match(QString::fromLatin1(object.left(object.indexOf("stream\n"))));
    const int start = object.indexOf(">>\nstream\n") + 10;
    if (!m.hasMatch() || start < 10)
        return QByteArray();
    const int n = m.captured(1).toInt();
    if (object.mid(start + n) != "\nendstream")
        return QByteArray();
    return inflated(object.mid(start, n));
}

QList<MeshVertex> decodeMesh(const QByteArray& object)
{
    QList<MeshVertex> vertices;
    const QString dictionary = QString::fromLatin1(object.left(object.indexOf("stream\n")));
    const QRegularExpressionMatch bits = QRegularExpression("/BitsPerCoordinate (\\d+)").match(dictionary);
    const QRegularExpressionMatch decode = QRegularExpression("/Decode \\[([^\\]]*)\\]").match(dictionary);
    if (!bits.hasMatch() || !decode.hasMatch() || !dictionary.contains("/ShadingType 4")
        || !dictionary.contains("/BitsPerComponent 8") || !dictionary.contains("/BitsPerFlag 8"))
        return vertices;
    const int b = bits.captured(1).toInt();
    const QStringList d = decode.captured(1).split(' ', Qt::SkipEmptyParts);
    const double top = std::pow(2.0, b) - 1.0;
    const QByteArray data = streamData(object);
    const int size = 1 + 2 * b / 8 + 3;
    auto number = [&](int at) {
        double v = 0.0;
        for (int i = 0; i < b / 8; ++i)
            v = v * 256.0 + static_cast<unsigned char>(data[at + i]);
        return v;
    };
    for (int at = 0; at + size <= data.size(); at += size) {
        MeshVertex v;
        v.flag = static_cast<unsigned char>(data[at]);
        v.x = d[0].toDouble() + number(at + 1) / top * (d[1].toDouble() - d[0].toDouble());
        v.y = d[2].toDouble() + number(at + 1 + b / 8) / top * (d[3].toDouble() - d[2].toDouble());
        v.r = static_cast<unsigned char>(data[at + size - 3]);
        v.g = static_cast<unsigned char>(data[at + size - 2]);
        v.b = static_cast<unsigned char>(data[at + size - 1]);
        vertices << v;
    }
    return vertices;
}

Pdf readPdf(const QString& path)
{
    Pdf pdf;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        pdf.problem = "cannot read " + path;
        return pdf;
    }
    pdf.bytes = f.readAll();
    const QByteArray& b = pdf.bytes;
    if (!b.startsWith("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") || !b.endsWith("\n%%EOF\n")) {
        pdf.problem = "header or end of file";
        return pdf;
    }
    const int startxref = b.lastIndexOf("startxref\n");
    const int xref = b.mid(startxref + 10, b.size() - startxref - 17).toInt();
    if (b.mid(xref, 5) != "xref\n") {
        pdf.problem = "startxref does not point at the table";
        return pdf;
    }
    const QList<QByteArray> lines = b.mid(xref).split('\n');
    const int count = lines.value(1).split(' ').value(1).toInt();
    if (lines.value(1) != "0 " + QByteArray::number(count) || lines.value(2) != "0000000000 65535 f ") {
        pdf.problem = "table header";
        return pdf;
    }
    for (int i = 1; i < count; ++i) {
        const QByteArray entry = lines.value(2 + i);
        if (entry.size() != 19 || !entry.endsWith(" 00000 n ")) {
            pdf.problem = "entry " + QString::number(i) + " is not 20 bytes";
            return pdf;
        }
        const int offset = entry.left(10).toInt();
        const QByteArray head = QByteArray::number(i) + " 0 obj\n";
        if (b.mid(offset, head.size()) != head) {
            pdf.problem = "object " + QString::number(i) + " is not at its offset";
            return pdf;
        }
        const int end = b.indexOf("\nendobj\n", offset);
        pdf.objects[i] = b.mid(offset + head.size(), end - offset - head.size());
    }
    if (!b.mid(xref).contains("trailer\n<< /Size " + QByteArray::number(count) + " /Root 1 0 R /Info 5 0 R >>")) {
        pdf.problem = "trailer";
        return pdf;
    }
    const QString page = QString::fromLatin1(pdf.objects.value(3));
    pdf.mediaBox = QRegularExpression("/MediaBox \\[([^\\]]*) \\]").match(page).captured(1);
    pdf.content = streamData(pdf.objects.value(4));
    // The shadings, by their resource names.
    const QRegularExpression resource("/Sh(\\d+) (\\d+) 0 R");
    for (QRegularExpressionMatchIterator it = resource.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toInt() != pdf.meshes.size()) {
            pdf.problem = "shading names out of order";
            return pdf;
        }
        pdf.meshes << decodeMesh(pdf.objects.value(m.captured(2).toInt()));
    }
    return pdf;
}

} // namespace

class tst_PdfExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void document_data();
    void document();
    void flatPolygonsArePaths();
    void grownPath();
    void shadedRunsAreMeshes();
    void polygonIsFan();
    void nearlyFlatStaysInMesh();
    void runOfNoAreaIsLeftOut();
    void segmentsAndPoints();
    void blackAndWhite();
    void colorBackground();
    void writeErrors();
    void readersDrawIt();

private:
    // Writes the list; the exporter is set up by `setup` when given.
    Pdf write(const PrimitiveList& list, float x0 = 0, float y0 = 0, float x1 = 600, float y1 = 400,
              const std::function<void(PDFExporter&)>& setup = nullptr)
    {
        return readPdf(writer_.write<PDFExporter>(list, "pdf", x0, y0, x1, y1, setup));
    }

    exportfixture::Writer writer_;
};

void tst_PdfExporter::document_data()
{
    QTest::addColumn<bool>("primitives");
    QTest::addColumn<QVector<float>>("box");
    QTest::addColumn<QString>("mediaBox");
    QTest::newRow("empty, viewport") << false << QVector<float>{0, 0, 600, 400} << "0 0 600 400";
    QTest::newRow("all kinds, viewport") << true << QVector<float>{0, 0, 600, 400} << "0 0 600 400";
    QTest::newRow("tight box") << true << QVector<float>{10.5f, 20, 300.25f, 200} << "10.5 20 300.25 200";
    QTest::newRow("box of no area") << false << QVector<float>{5, 5, 5, 5} << "5 5 6 6";
}

// A sound one-page document: the objects where the table says, a catalog,
// a page of the box's size, the producer, and qpdf finds no fault.
void tst_PdfExporter::document()
{
    QFETCH(bool, primitives);
    QFETCH(QVector<float>, box);
    QFETCH(QString, mediaBox);
    OwnedList list;
    if (primitives) {
        list.list = {polygon({fv(20, 30, 1, 0, 0), fv(120, 30, 0, 1, 0), fv(20, 130, 0, 0, 1)}),
                     polygon({fv(120, 30, 0, 1, 0), fv(120, 130, 1, 1, 0), fv(20, 130, 0, 0, 1)}),
                     new Segment(fv(50, 50, 0, 0, 0), fv(150, 60, 1, 1, 1)),
                     polygon({fv(200, 30, 0.5f, 0.5f, 0.5f), fv(280, 30, 0.5f, 0.5f, 0.5f),
                              fv(240, 90, 0.5f, 0.5f, 0.5f)}),
                     polygon({fv(200, 100, 1, 0, 0), fv(280, 100, 0, 1, 0), fv(240, 190, 0, 0, 1)}),
                     new Point(fv(250, 250, 0, 0, 1))};
    }
    const Pdf pdf = write(list.list, box[0], box[1], box[2], box[3]);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QCOMPARE(pdf.mediaBox, mediaBox);
    QCOMPARE(pdf.objects.value(1), QByteArray("<< /Type /Catalog /Pages 2 0 R >>"));
    QCOMPARE(pdf.objects.value(2), QByteArray("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"));
    QVERIFY(pdf.objects.value(4).startsWith("<< /Filter /FlateDecode /Length "));
    QVERIFY(pdf.objects.value(5).startsWith("<< /Producer (Ombrex library, version "));
    QCOMPARE(pdf.meshes.size(), primitives ? 2 : 0);

    if (!rasterisers::installed("qpdf"))
        QSKIP("qpdf is not installed");
    const rasterisers::ToolRun check = rasterisers::checkPdf(writer_.lastPath());
    QVERIFY2(check.ran && check.exitCode == 0, qPrintable(check.output));
    QVERIFY2(check.output.contains("No syntax or stream encoding errors found"), qPrintable(check.output));
}

// A one-coloured polygon is a filled path in its first vertex's colour
// (the colour written once for two of them); drawn shapes never start a
// mesh.
void tst_PdfExporter::flatPolygonsArePaths()
{
    OwnedList list{polygon({fv(10, 10, 0.2f, 0.4f, 0.6f), fv(110, 10, 0.2f, 0.4f, 0.6f),
                            fv(10, 110, 0.2f, 0.4f, 0.6f)}),
                   polygon({fv(200, 10, 0.2f, 0.4f, 0.6f), fv(300, 10, 0.2f, 0.4f, 0.6f),
                            fv(300, 110, 0.2f, 0.4f, 0.6f), fv(200, 110, 0.2f, 0.4f, 0.6f)})};
    const Pdf pdf = write(list.list, 0, 0, 600, 400, [](PDFExporter& e) { e.setGrowth(0.0); });
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QCOMPARE(QString::fromLatin1(pdf.content),
             QString(".2 .4 .6 rg\n10 10 m\n110 10 l\n10 110 l\nh\nf\n"
                     "200 10 m\n300 10 l\n300 110 l\n200 110 l\nh\nf\n"));
    QVERIFY(pdf.meshes.isEmpty());
}

// Grown by half a pixel: a square's corners move out diagonally; a corner
// under 60 degrees is bevelled rather than mitred to a spike.
void tst_PdfExporter::grownPath()
{
    OwnedList list{polygon({fv(10, 10, 1, 0, 0), fv(20, 10, 1, 0, 0), fv(20, 20, 1, 0, 0), fv(10, 20, 1, 0, 0)}),
                   polygon({fv(100, 100, 0, 0, 1), fv(100, 90, 0, 0, 1), fv(140, 100, 0, 0, 1)})};
    const Pdf pdf = write(list.list);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    const QString content = QString::fromLatin1(pdf.content);
    QVERIFY2(content.startsWith("1 0 0 rg\n9.5 9.5 m\n20.5 9.5 l\n20.5 20.5 l\n9.5 20.5 l\nh\nf\n"),
             qPrintable(content));
    // The triangle's right angle and 76-degree corner are mitred; its
    // 14-degree corner at (140, 100) becomes two points half a pixel off
    // its two edges.
    const QStringList lines = content.split('\n');
    const int start = lines.indexOf("0 0 1 rg");
    QVERIFY(start > 0);
    QCOMPARE(lines.mid(start + 1, 6), QStringList({"99.5 100.5 m", "99.5 89.36 l", "140.121 99.515 l",
                                                    "140 100.5 l", "h", "f"}));
}

// Shaded polygons in a row share one triangle mesh, painted where the run
// stands in the drawing order through a clip of its polygons; anything else
// ends the run.
void tst_PdfExporter::shadedRunsAreMeshes()
{
    OwnedList list{polygon({fv(10, 10, 1, 0, 0), fv(110, 10, 0, 1, 0), fv(10, 110, 0, 0, 1)}),
                   // clockwise: turned round in the clip
                   polygon({fv(110, 10, 0, 1, 0), fv(10, 110, 0, 0, 1), fv(110, 110, 1, 1, 1)}),
                   polygon({fv(200, 10, 0.5f, 0.5f, 0.5f), fv(300, 10, 0.5f, 0.5f, 0.5f),
                            fv(250, 60, 0.5f, 0.5f, 0.5f)}),
                   polygon({fv(300, 300, 0, 0, 0), fv(400, 300, 1, 1, 1), fv(350, 350, 0.5f, 0, 1)})};
    const Pdf pdf = write(list.list, 0, 0, 600, 400, [](PDFExporter& e) { e.setGrowth(0.0); });
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QCOMPARE(QString::fromLatin1(pdf.content),
             QString("q\n10 10 m\n110 10 l\n10 110 l\nh\n110 110 m\n10 110 l\n110 10 l\nh\nW n\n/Sh0 sh\nQ\n"
                     ".5 .5 .5 rg\n200 10 m\n300 10 l\n250 60 l\nh\nf\n"
                     "q\n300 300 m\n400 300 l\n350 350 l\nh\nW n\n/Sh1 sh\nQ\n"));
    QCOMPARE(pdf.meshes.size(), 2);

    const QList<MeshVertex>& first = pdf.meshes[0];
    QCOMPARE(first.size(), 6);
    const double expected[6][5] = {{10, 10, 255, 0, 0},  {110, 10, 0, 255, 0},  {10, 110, 0, 0, 255},
                                   {110, 10, 0, 255, 0}, {10, 110, 0, 0, 255}, {110, 110, 255, 255, 255}};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(first[i].flag, 0);
        QVERIFY2(std::fabs(first[i].x - expected[i][0]) < 1.0 / 32 && std::fabs(first[i].y - expected[i][1]) < 1.0 / 32,
                 qPrintable(QString("%1: %2 %3").arg(i).arg(first[i].x).arg(first[i].y)));
        QCOMPARE(first[i].r, int(expected[i][2]));
        QCOMPARE(first[i].g, int(expected[i][3]));
        QCOMPARE(first[i].b, int(expected[i][4]));
    }
    QCOMPARE(pdf.meshes[1].size(), 3);
    QCOMPARE(pdf.meshes[1][2].r, 128);
    QCOMPARE(pdf.meshes[1][2].b, 255);
}

// A polygon of n vertices is a fan: three vertices of flag 0, then flag 2
// for each further one (a triangle with vertex 0 and the previous vertex).
void tst_PdfExporter::polygonIsFan()
{
    OwnedList list{polygon({fv(10, 10, 1, 0, 0), fv(60, 5, 0, 1, 0), fv(110, 30, 0, 0, 1), fv(90, 80, 1, 1, 0),
                            fv(30, 70, 0, 1, 1)})};
    const Pdf pdf = write(list.list);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QCOMPARE(pdf.meshes.size(), 1);
    QList<int> flags;
    for (const MeshVertex& v : pdf.meshes[0])
        flags << v.flag;
    QCOMPARE(flags, QList<int>({0, 0, 0, 2, 2}));
    QVERIFY(std::fabs(pdf.meshes[0][3].x - 90.0) < 1.0 / 32);
    QVERIFY(std::fabs(pdf.meshes[0][4].y - 70.0) < 1.0 / 32);
}

// Colours within half an 8-bit step of the first vertex make a flat path;
// anything more, even what PostScript output fills flat (0.01), is shaded.
void tst_PdfExporter::nearlyFlatStaysInMesh()
{
    OwnedList list{polygon({fv(10, 10, 0.5f, 0.5f, 0.5f), fv(110, 10, 0.501f, 0.5f, 0.5f),
                            fv(10, 110, 0.5f, 0.5f, 0.499f)}),
                   polygon({fv(200, 10, 0.5f, 0.5f, 0.5f), fv(300, 10, 0.505f, 0.5f, 0.5f),
                            fv(200, 110, 0.5f, 0.5f, 0.5f)})};
    const Pdf pdf = write(list.list);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QCOMPARE(pdf.content.count(" f\n") + pdf.content.count("\nf\n"), 1);
    QCOMPARE(pdf.meshes.size(), 1);
    QVERIFY(std::fabs(pdf.meshes[0][0].x - 200.0) < 1.0 / 32);
}

// Shaded polygons of no area (the sorts' cuts can leave such slivers) paint
// nothing: no shading, and no clip without a path, which readers refuse.
void tst_PdfExporter::runOfNoAreaIsLeftOut()
{
    OwnedList list{polygon({fv(10, 10, 1, 0, 0), fv(60, 10, 0, 1, 0), fv(110, 10, 0, 0, 1)}),
                   polygon({fv(10, 20, 1, 0, 0), fv(10, 20, 0, 1, 0), fv(10, 20, 0, 0, 1)}),
                   new Point(fv(200, 100, 0, 1, 0))};
    const Pdf pdf = write(list.list);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QVERIFY(pdf.meshes.isEmpty());
    QVERIFY2(pdf.content.startsWith("0 1 0 rg\n"), pdf.content.constData());
    if (!rasterisers::installed("qpdf"))
        QSKIP("qpdf is not installed");
    const rasterisers::ToolRun check = rasterisers::checkPdf(writer_.lastPath());
    QVERIFY2(check.ran && check.exitCode == 0, qPrintable(check.output));
}

// Segments are strokes cut into sampled colours as in PostScript output
// (black to white over 100 pixels: 7 strokes), with the stroke colour
// written only when it changes; points are discs of radius 0.5.
void tst_PdfExporter::segmentsAndPoints()
{
    OwnedList list{new Segment(fv(0, 10, 0, 0, 0), fv(100, 10, 1, 1, 1)),
                   new Segment(fv(0, 20, 0.3f, 0.3f, 0.3f), fv(50, 20, 0.3f, 0.3f, 0.3f)),
                   new Segment(fv(0, 30, 0.3f, 0.3f, 0.3f), fv(50, 30, 0.3f, 0.3f, 0.3f)),
                   new Point(fv(200, 100, 0, 1, 0))};
    const Pdf pdf = write(list.list);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    const QString content = QString::fromLatin1(pdf.content);
    QCOMPARE(content.count(" l S\n"), 7 + 2);
    QCOMPARE(content.count(" RG\n"), 7 + 1);
    QVERIFY2(content.contains("0 0 0 RG\n0 10 m\n8.333 10 l S\n"), qPrintable(content));
    QVERIFY2(content.contains(".3 .3 .3 RG\n0 20 m\n50 20 l S\n0 30 m\n50 30 l S\n"), qPrintable(content));
    QVERIFY2(content.endsWith("0 1 0 rg\n200.5 100 m\n200.5 100.276 200.276 100.5 200 100.5 c\n"
                              "199.724 100.5 199.5 100.276 199.5 100 c\n"
                              "199.5 99.724 199.724 99.5 200 99.5 c\n"
                              "200.276 99.5 200.5 99.724 200.5 100 c\nf\n"),
             qPrintable(content));
}

// Black and white: white paths for every polygon (shaded ones too, so no
// mesh), black strokes and discs.
void tst_PdfExporter::blackAndWhite()
{
    OwnedList list{polygon({fv(10, 10, 1, 0, 0), fv(110, 10, 0, 1, 0), fv(10, 110, 0, 0, 1)}),
                   new Segment(fv(0, 10, 1, 0, 0), fv(100, 10, 0, 0, 1)), new Point(fv(200, 100, 0, 1, 0))};
    const Pdf pdf = write(list.list, 0, 0, 600, 400, [](PDFExporter& e) { e.setBlackAndWhite(true); });
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    const QString content = QString::fromLatin1(pdf.content);
    QVERIFY(pdf.meshes.isEmpty());
    QVERIFY(!content.contains(" sh\n"));
    QVERIFY2(content.startsWith("1 1 1 rg\n"), qPrintable(content));
    QCOMPARE(content.count(" RG\n"), 1);
    QVERIFY2(content.contains("0 0 0 RG\n0 10 m\n100 10 l S\n0 0 0 rg\n"), qPrintable(content));
}

// The background is the first thing painted, over the whole box.
void tst_PdfExporter::colorBackground()
{
    OwnedList list{new Point(fv(200, 100, 0, 1, 0))};
    const Pdf pdf = write(list.list, 10, 20, 310, 220, [](PDFExporter& e) { e.setColorBackground(true); });
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QVERIFY2(pdf.content.startsWith(".2 .3 .4 rg\n10 20 300 200 re f\n0 1 0 rg\n"), pdf.content.constData());
    const Pdf plain = write(list.list, 10, 20, 310, 220);
    QVERIFY(plain.content.startsWith("0 1 0 rg\n"));
}

// A file that cannot be opened or written fails the export with the
// renderer's message, and nothing is created.
void tst_PdfExporter::writeErrors()
{
    OwnedList list;
    for (int i = 0; i < 2000; ++i)
        list.list.push_back(polygon({fv(i % 100, i / 100, 1, 0, 0), fv(i % 100 + 5, i / 100, 0, 1, 0),
                                     fv(i % 100, i / 100 + 5, 0, 0, 1)}));
    const QString missing = writer_.filePath("missing/dir/out.pdf");
    QCOMPARE(exportfixture::exportError<PDFExporter>(list.list, missing), "could not open file " + missing);
    QVERIFY(!QFile::exists(missing));
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full on this system");
    QCOMPARE(exportfixture::exportError<PDFExporter>(list.list, "/dev/full"),
             QString("could not write file /dev/full"));
}

// Ghostscript and poppler draw a flat triangle, a shaded one (its colours
// interpolated inside it), a flat square over part of it, a segment and a
// point where they are.
void tst_PdfExporter::readersDrawIt()
{
    OwnedList list{polygon({fv(10, 10, 1, 0, 0), fv(90, 10, 1, 0, 0), fv(10, 90, 1, 0, 0)}),
                   polygon({fv(110, 10, 1, 0, 0), fv(190, 10, 0, 1, 0), fv(110, 90, 0, 0, 1)}),
                   polygon({fv(160, 60, 0, 0, 0), fv(199, 60, 0, 0, 0), fv(199, 99, 0, 0, 0), fv(160, 99, 0, 0, 0)}),
                   new Segment(fv(0, 95.5, 0, 0, 1), fv(100, 95.5, 0, 0, 1)), new Point(fv(150.5, 95.5, 0, 0, 0))};
    write(list.list, 0, 0, 200, 100);
    for (const QString reader : {"Ghostscript", "poppler"}) {
        QString output;
        const QImage image = reader == "Ghostscript" ? rasterisers::ghostscriptPdf(writer_.lastPath(), 200, 100, &output)
                                                     : rasterisers::popplerPdf(writer_.lastPath(), false, &output);
        if (image.isNull() && !rasterisers::installed(reader == "Ghostscript" ? "gs" : "pdftoppm"))
            QSKIP(qPrintable(reader + " is not installed"));
        QVERIFY2(image.size() == QSize(200, 100), qPrintable(reader + ": " + output));
        auto at = [&](int x, int y) { return QColor(image.pixel(x, 99 - y)); };
        auto near = [](const QColor& c, double r, double g, double b) {
            return std::fabs(c.redF() - r) <= 0.04 && std::fabs(c.greenF() - g) <= 0.04
                   && std::fabs(c.blueF() - b) <= 0.04;
        };
        QVERIFY2(near(at(30, 30), 1, 0, 0), qPrintable(reader));
        QVERIFY2(near(at(95, 30), 1, 1, 1), qPrintable(reader));
        // The centroid of the shaded triangle has the mean of its colours.
        QVERIFY2(near(at(136, 36), 1.0 / 3, 1.0 / 3, 1.0 / 3), qPrintable(reader + " " + at(136, 36).name()));
        QVERIFY2(near(at(112, 12), 0.95, 0.025, 0.025), qPrintable(reader + " " + at(112, 12).name()));
        QVERIFY2(near(at(180, 80), 0, 0, 0), qPrintable(reader));
        QVERIFY2(near(at(50, 95), 0, 0, 1), qPrintable(reader));
        QVERIFY2(near(at(50, 93), 1, 1, 1), qPrintable(reader));
        QVERIFY2(near(at(150, 95), 0, 0, 0), qPrintable(reader));
    }
}

QTEST_MAIN(tst_PdfExporter)
#include "tst_pdfexporter.moc"
