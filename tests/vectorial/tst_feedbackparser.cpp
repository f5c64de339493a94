// The renderer's geometric vocabulary and the feedback-buffer parser: vector
// errors, primitive indexing and planes, the degenerate-primitive checks, the
// three parsing passes, and the refusal of buffers OpenGL never writes.
#include <korvane/vectorial/feedbackparser.h>
#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/primitive.h>

#include "stdoutcatcher.h"

#include <GL/gl.h>

#include <QtTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ombrex;

namespace {

// Checks the vector and primitive classes directly, then feeds hand-built feedback buffers to the
// parser. Buffer lays out tokens and vertices as floats in OpenGL's order, V holds one vertex
// without its alpha, and Parsed receives the primitives and deletes them when the test ends. The
// parser appends primitives in buffer order, may rewrite depths in the buffer itself, and offers
// extents and counts through its accessors. Malformed input is expected to throw
// std::runtime_error and leave the list empty.
struct V
{
    float x, y, z, r, g, b;
};

// Builds feedback buffers word by word, as OpenGL writes them.
struct Buffer
{
    std::vector<float> words;

    void vertex(const V& v)
    {
        words.insert(words.end(), {v.x, v.y, v.z, v.r, v.g, v.b, 1.0f});
    }
    Buffer& point(const V& a)
    {
        words.push_back(GL_POINT_TOKEN);
        vertex(a);
        return *this;
    }
    // With reset the token is the one OpenGL writes where the line stipple pattern starts again;
    // the vertices are laid out alike.
    Buffer& line(const V& a, const V& b, bool reset = false)
    {
        words.push_back(reset ? GL_LINE_RESET_TOKEN : GL_LINE_TOKEN);
        vertex(a);
        vertex(b);
        return *this;
    }
    // The vertex count stands between the token and the vertices. An empty vector gives just two
    // words, the token and a count of 0.
    Buffer& polygon(const std::vector<V>& vs)
    {
        words.push_back(GL_POLYGON_TOKEN);
        words.push_back(float(vs.size()));
        for (const V& v : vs)
            vertex(v);
        return *this;
    }
    int count() const { return int(words.size()); }
};

// Owns what the parser appends, so primitives are freed also when a failed check returns early.
struct Parsed
{
    PrimitiveList list;
    ~Parsed()
    {
        for (Primitive* p : list)
            delete p;
    }
};

std::vector<std::pair<float, std::string>> progressCalls;
void recordProgress(float f, const std::string& label)
{
    progressCalls.emplace_back(f, label);
}

FeedbackVertex fv(double x, double y, double z, float r = 0, float g = 0, float b = 0)
{
    return FeedbackVertex(Vector3(x, y, z), r, g, b);
}

} // namespace

class tst_FeedbackParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vectorIndexErrors_data();
    void vectorIndexErrors();
    void vectorOperations();
    void primitiveIndexing();
    void polygonPlane();
    void polygonVertices_data();
    void polygonVertices();
    void degenerateSegment();
    void flatTriangles_data();
    void flatTriangles();

    void emptyBuffer();
    void primitivesInBufferOrder();
    void depthRescaling();
    void sharedDepthNotRescaled();
    void largePolygonsBecomeFans();
    void shortPolygonsDropped();
    void otherTokensSkipped();
    void progressThrottled();
    void corruptBuffers_data();
    void corruptBuffers();
};

void tst_FeedbackParser::vectorIndexErrors_data()
{
    // kind picks the class in the test: 2 for Vector2, 3 for Vector3, 4 for NVector3.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message");
    QTest::newRow("Vector2 2") << 2 << 2 << "Out of bounds in Vector2::operator[]";
    QTest::newRow("Vector2 -1") << 2 << -1 << "Out of bounds in Vector2::operator[]";
    QTest::newRow("Vector3 3") << 3 << 3 << "Out of bounds in Vector3::operator[]";
    QTest::newRow("NVector3 3") << 4 << 3 << "Out of bounds in NVector3::operator[]";
    QTest::newRow("NVector3 -1") << 4 << -1 << "Out of bounds in NVector3::operator[]";
}

void tst_FeedbackParser::vectorIndexErrors()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(QString, message);
    const Vector2 v2(1, 2);
    const Vector3 v3(1, 2, 3);
    const NVector3 n3(0, 0, 2);
    QString caught;
    // Only the exception matters, so the value read is discarded. Without one, caught stays empty
    // and the comparison fails.
    try {
        if (kind == 2)
            (void)v2[index];
        else if (kind == 3)
            (void)v3[index];
        else
            (void)n3[index];
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    QCOMPARE(caught, message);
}

void tst_FeedbackParser::vectorOperations()
{
    const Vector3 a(1, 2, 3), b(-4, 5, 0.5);
    // Between two vectors ^ is the cross product, here (-14, -12.5, 13), and * the dot product,
    // here 7.5.
    const Vector3 c = a ^ b;
    QCOMPARE(c.x(), 2 * 0.5 - 3 * 5.0);
    QCOMPARE(c.y(), 3 * -4.0 - 1 * 0.5);
    QCOMPARE(c.z(), 1 * 5.0 - 2 * -4.0);
    QCOMPARE(a * b, -4 + 10 + 1.5);
    QCOMPARE(Vector3(3, -4, 0).norm(), 5.0);
    QCOMPARE(Vector3(3, -7, 2).infNorm(), 7.0);
    QCOMPARE(Vector3::mini(a, b)[0], -4.0);
    QCOMPARE(Vector3::maxi(a, b)[2], 3.0);
    QCOMPARE(Vector2(a).y(), 2.0);

    // The constructor divides by the length, 5. A false fourth argument keeps the values as given,
    // and the default normal is the x axis.
    const NVector3 n(0, 3, 4);
    QCOMPARE(n.y(), 0.6);
    QCOMPARE(n.z(), 0.8);
    QCOMPARE(NVector3().x(), 1.0);
    QCOMPARE(NVector3(0, 3, 4, false).z(), 4.0);
    QCOMPARE(n * Vector3(0, 10, 0), 6.0);

    QString caught;
    try {
        // A null vector has no direction and its length cannot be divided by, so the constructor
        // throws instead of storing NaN.
        NVector3 null(0, 0, 0);
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    QCOMPARE(caught, QString("Attempt to normalize a null 3D vector."));

    // Interpolating a vertex interpolates its colour too.
    const FeedbackVertex p = 0.75 * fv(0, 0, 0, 0, 1, 0) + 0.25 * fv(4, 8, 12, 1, 0, 0.5f);
    QCOMPARE(p.x(), 1.0);
    QCOMPARE(p.z(), 3.0);
    QCOMPARE(p.red(), 0.25f);
    QCOMPARE(p.green(), 0.75f);
    QCOMPARE(p.blue(), 0.125f);
}

void tst_FeedbackParser::primitiveIndexing()
{
    const Polygone t({fv(0, 0, 0), fv(10, 0, 0), fv(0, 10, 0, 1)});
    QCOMPARE(t.vertexCount(), 3);
    // Indices wrap around modulo the vertex count: 5 % 3 = 2, and -1 also means the last vertex.
    // Code walking the edges can thus ask for vertex i + 1 without a special case at the end.
    QCOMPARE(t.vertex(5).y(), 10.0);
    QCOMPARE(t.colorVertex(5).red(), 1.0f);
    QCOMPARE(t.vertex(-1).y(), 10.0);

    const Segment s(fv(1, 2, 3), fv(4, 5, 6));
    QCOMPARE(s.vertexCount(), 2);
    QCOMPARE(s.vertex(3).x(), 4.0);
    QCOMPARE(s.vertex(4).x(), 1.0);
    QCOMPARE(s.boundingBox().mini().z(), 3.0);
    QCOMPARE(s.boundingBox().maxi().y(), 5.0);

    const Point p(fv(7, 8, 9));
    QCOMPARE(p.vertexCount(), 1);
    QCOMPARE(p.vertex(2).x(), 7.0);
    QCOMPARE(p.boundingBox().mini().x(), 7.0);
    QCOMPARE(p.boundingBox().maxi().x(), 7.0);

    const AxisBox empty;
    // An empty box starts inverted, with the largest float as its minimum and the negative one as
    // its maximum, so that the first point included sets both.
    QCOMPARE(empty.mini().x(), 3.4028234663852886e38);
    QCOMPARE(empty.maxi().z(), -3.4028234663852886e38);
    QCOMPARE(t.boundingBox().maxi().x(), 10.0);
}

void tst_FeedbackParser::polygonPlane()
{
    // Tilted plane z = x / 2 + 1, seen from both windings: the normal always
    // points to negative z, towards the viewer.
    for (bool reversed : {false, true}) {
        std::vector<FeedbackVertex> vs = {fv(0, 0, 1), fv(10, 0, 6), fv(0, 10, 1)};
        if (reversed)
            std::swap(vs[1], vs[2]);
        const Polygone t(vs);
        QVERIFY(t.normal().z() < 0);
        // The normal is (0.5, 0, -1) scaled to length 1; its length before that is sqrt(0.25 + 1)
        // = sqrt(1.25).
        const double k = 1.0 / std::sqrt(1.25);
        QVERIFY(std::fabs(t.normal().x() - 0.5 * k) < 1e-12);
        QVERIFY(std::fabs(t.normal().z() + k) < 1e-12);
        // At x = 3 the plane has z = 3 / 2 + 1 = 2.5, so this point lies on it. Smaller z gives a
        // positive distance, larger z a negative one.
        QVERIFY(std::fabs(t.planeDistance(Vector3(3, 4, 2.5))) < 1e-12);
        QVERIFY(t.planeDistance(Vector3(3, 4, 0)) > 0);  // nearer the viewer
        QVERIFY(t.planeDistance(Vector3(3, 4, 5)) < 0);
        QVERIFY(t.flatness() > 1e-5);
    }
}

void tst_FeedbackParser::polygonVertices_data()
{
    QTest::addColumn<int>("count");
    // Counts below 3 enclose no area, but storage and indexing have to work for them too.
    for (int n : {1, 2, 3, 4, 5, 8})
        QTest::newRow(qPrintable(QString("%1 vertices").arg(n))) << n;
}

// A triangle keeps its vertices in the object, other polygons partly apart:
// every count reads back the vertices in order, modulo the count, with the
// box of all of them, also through a copy that outlives its original.
void tst_FeedbackParser::polygonVertices()
{
    QFETCH(int, count);
    std::vector<FeedbackVertex> vs;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * std::acos(-1.0) * i / count;
        // z and red both carry the index, so a vertex read back from the wrong place is noticed;
        // eighths are exact in float.
        vs.push_back(FeedbackVertex(Vector3(10 * std::cos(a), 10 * std::sin(a), i), float(i) / 8, 0, 0));
    }
    Polygone* original = new Polygone(vs);
    Polygone copy(*original);
    // Starts with four vertices of its own, so the assignment has to replace contents already
    // there.
    Polygone assigned(std::vector<FeedbackVertex>{fv(0, 0, 0), fv(1, 0, 0), fv(0, 1, 0), fv(1, 1, 0)});
    assigned = *original;
    // Deleted before the copies are read, so a copy still pointing into the original would be
    // reading freed memory.
    delete original;

    for (const Polygone* p : {&copy, &assigned}) {
        QCOMPARE(p->vertexCount(), count);
        const VertexRange range = p->vertices();
        QCOMPARE(int(range.size()), count);
        int i = 0;
        for (const FeedbackVertex& v : range) {
            QCOMPARE(v.z(), double(i));
            QCOMPARE(range[std::size_t(i)].red(), float(i) / 8);
            ++i;
        }
        QCOMPARE(i, count);
        QCOMPARE(range.back().z(), double(count - 1));
        for (int k = -count - 1; k <= 2 * count; ++k) {
            // In C++ % keeps the sign of the left operand, so the count is added before taking it
            // again. For count 3 and k = -4 this goes -1, then 2, then 2.
            const int expected = ((k % count) + count) % count;
            QCOMPARE(p->vertex(k).z(), double(expected));
            QCOMPARE(p->colorVertex(k).red(), float(expected) / 8);
        }
        AxisBox box;
        for (const FeedbackVertex& v : vs)
            box.include(v.position());
        const AxisBox b = p->boundingBox();
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(b.mini()[c], box.mini()[c]);
            QCOMPARE(b.maxi()[c], box.maxi()[c]);
        }
        // One or two vertices span no plane, so flatness is checked from three on.
        if (count >= 3)
            QVERIFY(p->flatness() > 1e-5);
    }
}

void tst_FeedbackParser::degenerateSegment()
{
    // The largest coordinate difference is 9e-6, although the distance is about 1.14e-5. That is
    // close enough for the segment to become a point with its first vertex's colour.
    Segment* s = new Segment(fv(1, 1, 0, 0.5f), fv(1 + 5e-6, 1 - 5e-6, 9e-6, 1));
    Primitive* kept = checkSegment(s);
    // checkSegment() takes the pointer by reference: on replacement it clears the caller's
    // pointer, and the returned primitive is the one to delete.
    QVERIFY(s == nullptr);
    const Point* p = dynamic_cast<const Point*>(kept);
    QVERIFY(p);
    QCOMPARE(p->colorVertex(0).red(), 0.5f);
    delete kept;

    Segment* longer = new Segment(fv(1, 1, 0), fv(1, 1, 2e-5));
    kept = checkSegment(longer);
    // A difference of 2e-5 is enough to keep the segment, and the same object comes back.
    QVERIFY(kept == longer);
    delete kept;
}

void tst_FeedbackParser::flatTriangles_data()
{
    QTest::addColumn<QVector<double>>("xs");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("firstX");
    QTest::addColumn<double>("secondX");
    // Collinear distinct vertices: the segment from vertex 1 to vertex 2.
    QTest::newRow("collinear") << QVector<double>{0, 4, 10} << 2 << 4.0 << 10.0;
    // First edge null: b = 1, the segment from vertex 2 to vertex 0.
    QTest::newRow("first edge null") << QVector<double>{3, 3, 8} << 2 << 8.0 << 3.0;
    // Edge 0-1 non null, but vertices 1 and 2 coincide: the segment 1-2
    // collapses to a point at vertex 1.
    QTest::newRow("last two coincide") << QVector<double>{0, 6, 6} << 1 << 6.0 << 6.0;
    // With all vertices equal the result is a point. secondX repeats firstX, since vertex(1) of a
    // point wraps round to vertex 0.
    QTest::newRow("coincident") << QVector<double>{2, 2, 2} << 1 << 2.0 << 2.0;
}

void tst_FeedbackParser::flatTriangles()
{
    QFETCH(QVector<double>, xs);
    QFETCH(int, count);
    QFETCH(double, firstX);
    QFETCH(double, secondX);
    // y and z are constant, so the three vertices lie on one line and the triangle has no area,
    // whatever the xs are.
    Polygone* t = new Polygone({fv(xs[0], 5, 0), fv(xs[1], 5, 0), fv(xs[2], 5, 0)});
    Primitive* kept = checkPolygon(t);
    QVERIFY(t == nullptr);
    QVERIFY(kept);
    QCOMPARE(kept->vertexCount(), count);
    QCOMPARE(kept->vertex(0).x(), firstX);
    QCOMPARE(kept->vertex(1).x(), secondX);
    delete kept;
}

void tst_FeedbackParser::emptyBuffer()
{
    Parsed out;
    FeedbackParser parser;
    OmbrexParams params;
    // A null pointer is acceptable with a count of 0. The extents then keep their inverted
    // starting values, as in an empty box.
    parser.parse(nullptr, 0, out.list, params);
    QVERIFY(out.list.empty());
    QCOMPARE(parser.xmin(), 3.4028235e38f);
    QCOMPARE(parser.zmax(), -3.4028235e38f);
}

void tst_FeedbackParser::primitivesInBufferOrder()
{
    Buffer b;
    b.line({0, 0, 0.5f, 1, 0, 0}, {10, 0, 0.5f, 0, 1, 0})
        .point({3, 4, 0.5f, 0, 0, 1})
        .polygon({{0, 0, 0.5f, 1, 1, 1}, {20, 0, 0.5f, 1, 1, 1}, {0, 20, 0.5f, 1, 1, 1}})
        .line({5, 5, 0.5f, 0.25f, 0, 0}, {5, 5, 0.5f, 1, 0, 0}, true);
    Parsed out;
    FeedbackParser parser;
    OmbrexParams params;
    parser.parse(b.words.data(), b.count(), out.list, params);
    QCOMPARE(int(out.list.size()), 4);
    QVERIFY(dynamic_cast<Segment*>(out.list[0]));
    QVERIFY(dynamic_cast<Point*>(out.list[1]));
    QVERIFY(dynamic_cast<Polygone*>(out.list[2]));
    // The null line reset became a point with its first vertex's colour.
    const Point* p = dynamic_cast<Point*>(out.list[3]);
    QVERIFY(p);
    QCOMPARE(p->colorVertex(0).red(), 0.25f);
    // The counters refer to what the buffer held: the collapsed line counts as a segment read and
    // as one degenerated, not as a point read.
    QCOMPARE(parser.segmentsRead(), 2);
    QCOMPARE(parser.segmentsDegenerated(), 1);
    QCOMPARE(parser.pointsRead(), 1);
    QCOMPARE(parser.polygonsRead(), 1);
    QCOMPARE(parser.xmax(), 20.0f);
    QCOMPARE(parser.ymax(), 20.0f);
}

void tst_FeedbackParser::depthRescaling()
{
    // Extent 100 x 40 pixels, depths 0.25 to 0.75: depth becomes 0 to 100.
    Buffer b;
    // x runs from 10 to 110 and y from 10 to 50, so the larger extent, 100, becomes the depth
    // range. For z = 0.5 that gives (0.5 - 0.25) / 0.5 * 100 = 50.
    b.point({10, 10, 0.25f, 0, 0, 0}).line({110, 10, 0.5f, 0, 0, 0}, {60, 50, 0.75f, 0, 0, 0});
    Parsed out;
    FeedbackParser parser;
    OmbrexParams params;
    parser.parse(b.words.data(), b.count(), out.list, params);
    QCOMPARE(parser.zmin(), 0.0f);
    QCOMPARE(parser.zmax(), 100.0f);
    QCOMPARE(out.list[0]->vertex(0).z(), 0.0);
    QCOMPARE(out.list[1]->vertex(0).z(), 50.0);
    QCOMPARE(out.list[1]->vertex(1).z(), 100.0);
    QCOMPARE(b.words[1 + 8 + 2], 50.0f); // rewritten in the buffer itself
}

void tst_FeedbackParser::sharedDepthNotRescaled()
{
    Buffer b;
    // The depth range is 0 and cannot be divided by, so depths and limits stay as read.
    b.point({10, 10, 0.5f, 0, 0, 0}).point({30, 10, 0.5f, 0, 0, 0});
    Parsed out;
    FeedbackParser parser;
    OmbrexParams params;
    parser.parse(b.words.data(), b.count(), out.list, params);
    QCOMPARE(parser.zmin(), 0.5f);
    QCOMPARE(parser.zmax(), 0.5f);
    QCOMPARE(out.list[1]->vertex(0).z(), 0.5);
}

void tst_FeedbackParser::largePolygonsBecomeFans()
{
    // A square and a pentagon (as a clipped triangle may give) are cut into
    // fans around their first vertex instead of being lost.
    Buffer b;
    b.polygon({{0, 0, 0, 1, 0, 0}, {10, 0, 0, 0, 1, 0}, {10, 10, 0, 0, 0, 1}, {0, 10, 0, 1, 1, 0}})
        .polygon({{20, 0, 0, 0, 0, 0}, {30, 0, 0, 0, 0, 0}, {35, 5, 0, 0, 0, 0},
                  {30, 10, 0, 0, 0, 0}, {20, 10, 0, 0, 0, 0}});
    Parsed out;
    FeedbackParser parser;
    OmbrexParams params;
    StdoutCatcher catcher;
    parser.parse(b.words.data(), b.count(), out.list, params);
    QCOMPARE(catcher.text(), QString());
    QCOMPARE(int(out.list.size()), 5);
    // Vertex indices in the source polygon. A fan over n vertices gives n - 2 triangles, so 2 come
    // from the square and 3 from the pentagon.
    const int expected[5][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    const double squareX[4] = {0, 10, 10, 0};
    const double pentagonX[5] = {20, 30, 35, 30, 20};
    for (int t = 0; t < 5; ++t) {
        const Polygone* p = dynamic_cast<Polygone*>(out.list[t]);
        QVERIFY(p);
        QCOMPARE(p->vertexCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(p->vertex(i).x(), t < 2 ? squareX[expected[t][i]] : pentagonX[expected[t][i]]);
    }
    QCOMPARE(out.list[1]->colorVertex(2).green(), 1.0f); // the fourth vertex kept its colour
    // Polygons in the buffer are counted, not the triangles made from them.
    QCOMPARE(parser.polygonsRead(), 2);
}

void tst_FeedbackParser::shortPolygonsDropped()
{
    Buffer b;
    b.polygon({{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}})
        .polygon({})
        .point({1, 1, 0, 0, 0, 0});
    Parsed out;
    FeedbackParser parser;
    OmbrexParams params;
    StdoutCatcher catcher;
    parser.parse(b.words.data(), b.count(), out.list, params);
    // Each short polygon leaves a message and no primitive, yet its vertex words must be passed
    // over; otherwise the point behind it would not be found.
    QCOMPARE(catcher.text(), QString("unexpected case: Polygon with 2 vertices !\n"
                                     "unexpected case: Polygon with 0 vertices !\n"));
    QCOMPARE(int(out.list.size()), 1);
    QVERIFY(dynamic_cast<Point*>(out.list[0]));
}

void tst_FeedbackParser::otherTokensSkipped()
{
    // A pass-through value and a bitmap's raster position whose words look
    // like tokens must not be read as primitives.
    Buffer b;
    b.words.insert(b.words.end(), {float(GL_PASS_THROUGH_TOKEN), float(GL_POINT_TOKEN)});
    // The raster position occupies seven words, like a vertex. Read as a primitive, this one would
    // be a polygon of a million vertices.
    b.words.insert(b.words.end(), {float(GL_BITMAP_TOKEN), float(GL_POLYGON_TOKEN), 1e6f, 0, 0, 0, 0, 1});
    b.words.push_back(12345.0f); // an unknown word
    b.point({1, 2, 0, 0, 0, 0});
    Parsed out;
    FeedbackParser parser;
    OmbrexParams params;
    parser.parse(b.words.data(), b.count(), out.list, params);
    QCOMPARE(int(out.list.size()), 1);
    QCOMPARE(out.list[0]->vertex(0).y(), 2.0);
    QCOMPARE(parser.xmax(), 1.0f); // raster positions are not in the extent
}

void tst_FeedbackParser::progressThrottled()
{
    Buffer b;
    for (int i = 0; i < 5000; ++i)
        b.point({float(i % 100), float(i / 100), float(i % 7), 0, 0, 0});
    Parsed out;
    FeedbackParser parser;
    OmbrexParams params;
    params.setProgressFunction(recordProgress);
    progressCalls.clear();
    parser.parse(b.words.data(), b.count(), out.list, params);
    QCOMPARE(int(out.list.size()), 5000);
    QVERIFY2(progressCalls.size() >= 150 && progressCalls.size() <= 201,
             qPrintable(QString::number(progressCalls.size())));
    // Lies below any valid fraction, so the first report of 0 passes the check for a strict
    // increase.
    float last = -1;
    for (const auto& call : progressCalls) {
        QCOMPARE(call.second, std::string("Parsing feedback buffer."));
        QVERIFY(call.first > last && call.first < 1.0f);
        last = call.first;
    }
    QCOMPARE(progressCalls.front().first, 0.0f);
}

void tst_FeedbackParser::corruptBuffers_data()
{
    QTest::addColumn<QVector<float>>("words");
    QTest::addColumn<QString>("message");
    const QString pastEnd = "Corrupted feedback buffer: a primitive runs past the end of the buffer.";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float poly = GL_POLYGON_TOKEN, point = GL_POINT_TOKEN, line = GL_LINE_TOKEN;

    // A count of 3 needs 21 words, but only 7 follow.
    QTest::newRow("polygon count past the end")
        << QVector<float>{poly, 3, 0, 0, 0, 0, 0, 0, 1} << pastEnd;
    // At seven words a vertex this asks for 7e9 words, more than a 32-bit int can hold, so the
    // size check must not overflow.
    QTest::newRow("huge polygon count") << QVector<float>{poly, 1e9f, 0, 0} << pastEnd;
    // A complete point comes first, yet it must not be appended, because the token after it has no
    // count.
    QTest::newRow("polygon token last") << QVector<float>{point, 1, 1, 0, 0, 0, 0, 1, poly} << pastEnd;
    QTest::newRow("negative polygon count") << QVector<float>{poly, -2, 0}
        << "Corrupted feedback buffer: invalid polygon vertex count.";
    // Ordered comparisons with NaN are false, so a plain test for a negative count would let it
    // through.
    QTest::newRow("nan polygon count") << QVector<float>{poly, nan, 0}
        << "Corrupted feedback buffer: invalid polygon vertex count.";
    QTest::newRow("short point") << QVector<float>{point, 1, 2, 3} << pastEnd;
    QTest::newRow("short line") << QVector<float>{line, 1, 2, 3, 0, 0, 0, 1, 4, 5} << pastEnd;
    QTest::newRow("nan coordinate") << QVector<float>{point, 1, nan, 0, 0, 0, 0, 1}
        << "Corrupted feedback buffer: non-finite vertex value.";
    // The infinity is the red of the second vertex, so colours are checked as well as coordinates,
    // and beyond the first vertex.
    QTest::newRow("infinite colour") << QVector<float>{line, 1, 2, 0, 0, 0, 0, 1, 3, 4, 0, inf, 0, 0, 1}
        << "Corrupted feedback buffer: non-finite vertex value.";
}

void tst_FeedbackParser::corruptBuffers()
{
    QFETCH(QVector<float>, words);
    QFETCH(QString, message);
    // The words sit at the very end of a larger allocation region: the
    // parser must stop at the count and fail before appending anything.
    std::vector<float> buffer(words.begin(), words.end());
    Parsed out;
    FeedbackParser parser;
    OmbrexParams params;
    QString caught;
    try {
        parser.parse(buffer.data(), int(buffer.size()), out.list, params);
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    QCOMPARE(caught, message);
    QVERIFY(out.list.empty());
}

QTEST_APPLESS_MAIN(tst_FeedbackParser)
#include "tst_feedbackparser.moc"
