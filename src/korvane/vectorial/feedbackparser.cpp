// Feedback-buffer parsing: an extent pass, a depth rescaling pass and a
// primitive pass over the same token walk. The first pass also checks that
// every primitive lies inside the buffer and that its words are finite, so
// that the later passes never read outside the data OpenGL wrote.
#include <korvane/vectorial/feedbackparser.h>

#include <korvane/vectorial/ombrex.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ombrex {

namespace {

constexpr int vertexWords = 7;
constexpr float startBound = 3.4028235e38f;

enum class Kind { Point, Line, Polygon };

// A token or a vertex count, read as the rounded integer of the float word.
// Words that are not finite or far out of the int range give -1, which is
// neither a token nor a valid count.
int wordAsInt(float w)
{
    if (!std::isfinite(w) || w < -2.0e9f || w > 2.0e9f)
        return -1;
    return int(std::lround(w));
}

[[noreturn]] void truncated()
{
    throw std::runtime_error("Corrupted feedback buffer: a primitive runs past the end of the buffer.");
}

// Walks the tokens of buffer[0, count) and calls
// visit(kind, first vertex word, vertex count, position of the token).
template <class Visit>
void walk(const float* buffer, int count, Visit&& visit)
{
    int pos = 0;
    while (pos < count) {
        const int left = count - pos;
        switch (wordAsInt(buffer[pos])) {
        case GL_POINT_TOKEN:
            if (left < 1 + vertexWords)
                truncated();
            visit(Kind::Point, pos + 1, 1, pos);
            pos += 1 + vertexWords;
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            if (left < 1 + 2 * vertexWords)
                truncated();
            visit(Kind::Line, pos + 1, 2, pos);
            pos += 1 + 2 * vertexWords;
            break;
        case GL_POLYGON_TOKEN: {
            if (left < 2)
                truncated();
            const int n = wordAsInt(buffer[pos + 1]);
            if (n < 0)
                throw std::runtime_error("Corrupted feedback buffer: invalid polygon vertex count.");
            if ((left - 2) / vertexWords < n)
                truncated();
            visit(Kind::Polygon, pos + 2, n, pos);
            pos += 2 + vertexWords * n;
            break;
        }
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            // Raster operations carry their raster position: skip it whole so
            // that its words are not taken for tokens.
            pos += left < 1 + vertexWords ? left : 1 + vertexWords;
            break;
        case GL_PASS_THROUGH_TOKEN:
            pos += left < 2 ? left : 2; // the token and the application's value
            break;
        default:
            ++pos;
            break;
        }
    }
}

} // namespace

FeedbackParser::FeedbackParser()
{
    reset();
}

void FeedbackParser::reset()
{
    xmin_ = ymin_ = zmin_ = startBound;
    xmax_ = ymax_ = zmax_ = -startBound;
    points_ = segments_ = polygons_ = 0;
    degeneratedSegments_ = degeneratedPolygons_ = 0;
}

void FeedbackParser::parse(float* buffer, int count, PrimitiveList& list, const OmbrexParams& params,
                           const std::function<void(int)>& release)
{
    reset();
    if (count < 0)
        throw std::runtime_error("Corrupted feedback buffer: negative size.");
    if (count > 0 && !buffer)
        throw std::runtime_error("Corrupted feedback buffer: no data.");

    // 1. Extent of every vertex, and validation of the whole buffer.
    walk(buffer, count, [&](Kind, int first, int n, int) {
        for (int v = 0; v < n; ++v) {
            const float* w = buffer + first + v * vertexWords;
            for (int k = 0; k < vertexWords; ++k)
                if (!std::isfinite(w[k]))
                    throw std::runtime_error("Corrupted feedback buffer: non-finite vertex value.");
            xmin_ = std::fmin(xmin_, w[0]);
            ymin_ = std::fmin(ymin_, w[1]);
            zmin_ = std::fmin(zmin_, w[2]);
            xmax_ = std::fmax(xmax_, w[0]);
            ymax_ = std::fmax(ymax_, w[1]);
            zmax_ = std::fmax(zmax_, w[2]);
        }
    });

    // 2. Depth in the unit of x and y.
    if (zmin_ < zmax_) { // false too when the buffer holds no vertex
        const double m = std::fmax(double(xmax_) - xmin_, double(ymax_) - ymin_);
        const double zmin = zmin_;
        const double zrange = double(zmax_) - zmin_;
        walk(buffer, count, [&](Kind, int first, int n, int) {
            for (int v = 0; v < n; ++v) {
                float& z = buffer[first + v * vertexWords + 2];
                z = float(m * (z - zmin) / zrange);
            }
        });
        zmin_ = 0.0f;
        zmax_ = float(m);
    }

    // 3. Primitives.
    const int step = count / 200 + 1;
    int nextReport = 0;
    walk(buffer, count, [&](Kind kind, int first, int n, int pos) {
        if (pos >= nextReport) {
            params.progress(float(pos) / float(count), "Parsing feedback buffer.");
            nextReport = (pos / step + 1) * step;
            if (release)
                release(pos); // the walk reads from pos on
        }
        const float* w = buffer + first;
        switch (kind) {
        case Kind::Point:
            ++points_;
            list.push_back(new Point(FeedbackVertex(w)));
            break;
        case Kind::Line: {
            ++segments_;
            Segment* s = new Segment(FeedbackVertex(w), FeedbackVertex(w + vertexWords));
            Primitive* kept = checkSegment(s);
            if (kept != s)
                ++degeneratedSegments_;
            list.push_back(kept);
            break;
        }
        case Kind::Polygon: {
            ++polygons_;
            if (n < 3) {
                std::printf("unexpected case: Polygon with %d vertices !\n", n);
                ++degeneratedPolygons_;
                break;
            }
            // A polygon of n vertices is convex (OpenGL's clipping keeps it
            // so): a fan around its first vertex covers it exactly.
            const FeedbackVertex v0(w);
            for (int i = 1; i + 1 < n; ++i) {
                const FeedbackVertex triangle[3] = {v0, FeedbackVertex(w + i * vertexWords),
                                                    FeedbackVertex(w + (i + 1) * vertexWords)};
                Polygone* p = new Polygone(triangle, 3);
                Primitive* kept = checkPolygon(p);
                if (kept != p)
                    ++degeneratedPolygons_;
                if (kept)
                    list.push_back(kept);
            }
            break;
        }
        }
    });
}

} // namespace ombrex
