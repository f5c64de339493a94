// SVG output. SVG has no Gouraud shading, so a shaded polygon is cut into
// flat pieces: along the iso-lines of its most varying colour component into
// equal bands narrower than the threshold, then each band the same way for
// the components still varying over it. A colour that varies in one
// direction across a triangle (the common case) becomes a few bands rather
// than the 4, 16 or 64 triangles of a subdivision at edge midpoints. Each
// piece is filled with the middle of its colour ranges, within half the
// threshold of the exact colour everywhere in it.
//
// Anti-aliasing renderers blend every shape into the pixels its edges cross,
// so two shapes that share an edge leave the background showing through
// along it (about a quarter of it where the edge halves a pixel): the light
// seams of tiled output. Each filled shape is grown outward by half a pixel
// (Exporter::grownOutline()), so that every pixel along a shared edge is
// covered by the shape drawn first, and the one drawn over it leaves no gap.
#include <korvane/vectorial/exporter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ombrex {

namespace {

// Two digits after the point: a hundredth of a pixel.
constexpr int decimals = 2;

const char hexDigits[] = "0123456789abcdef";

// The part of `in` where component k is at least `level` (above) or at most
// it (below), clipped with the component as the distance to the cut: exact
// for the affine colours of a triangle and its cut pieces.
template <typename Vertex>
void clip(const std::vector<Vertex>& in, int k, double level, bool above, std::vector<Vertex>& out)
{
    out.clear();
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vertex& a = in[i];
        const Vertex& b = in[(i + 1) % n];
        const double fa = above ? a.c[k] - level : level - a.c[k];
        const double fb = above ? b.c[k] - level : level - b.c[k];
        if (fa >= 0.0)
            out.push_back(a);
        if ((fa >= 0.0) != (fb >= 0.0)) {
            const double t = fa / (fa - fb);
            Vertex v;
            v.x = a.x + t * (b.x - a.x);
            v.y = a.y + t * (b.y - a.y);
            for (int j = 0; j < 3; ++j)
                v.c[j] = a.c[j] + t * (b.c[j] - a.c[j]);
            v.c[k] = level;
            out.push_back(v);
        }
    }
}

} // namespace

// Two scratch pieces per level of cuts, made once: writeShaded() holds
// references to them across its recursion.
SVGExporter::SVGExporter() : bands_(8) {}
SVGExporter::~SVGExporter() = default;

void SVGExporter::drain(FILE* file, bool all)
{
    if (out_.size() < (std::size_t(1) << 16) && !all)
        return;
    std::fwrite(out_.data(), 1, out_.size(), file);
    out_.clear();
}

void SVGExporter::appendX(double x)
{
    appendNumber(out_, x - xmin_, decimals);
}

void SVGExporter::appendY(double y)
{
    appendNumber(out_, double(ymax_) - y, decimals);
}

void SVGExporter::appendColor(double r, double g, double b)
{
    out_ += '#';
    for (double c : {r, g, b}) {
        const int v = colourByte(c);
        out_ += hexDigits[v >> 4];
        out_ += hexDigits[v & 15];
    }
}

void SVGExporter::writeHeader(FILE* file)
{
    out_.clear();
    // A view box of no area would make renderers draw nothing.
    if (!(xmax_ > xmin_))
        xmax_ = xmin_ + 1.0f;
    if (!(ymax_ > ymin_))
        ymax_ = ymin_ + 1.0f;
    std::string width, height;
    appendNumber(width, double(xmax_) - xmin_, decimals);
    appendNumber(height, double(ymax_) - ymin_, decimals);

    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    out_ += "<!-- Created by ";
    out_ += banner;
    out_ += " (using OpenGL feedback) -->\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width
            + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + ' ' + height + "\">\n";
    if (colorBackground_) {
        out_ += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"";
        appendColor(clearColor_[0], clearColor_[1], clearColor_[2]);
        out_ += "\"/>\n";
    }
    // Segments are the only stroked shapes; fills are given per shape.
    out_ += "<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"round\">\n";
    drain(file, false);
}

void SVGExporter::writeFooter(FILE* file)
{
    out_ += "</g>\n</svg>\n";
    drain(file, true);
}

void SVGExporter::writePoint(const Point* p, FILE* file)
{
    const FeedbackVertex& v = p->colorVertex(0);
    out_ += "<circle fill=\"";
    if (blackAndWhite_)
        appendColor(0.0, 0.0, 0.0);
    else
        appendColor(v.red(), v.green(), v.blue());
    out_ += "\" cx=\"";
    appendX(v.x());
    out_ += "\" cy=\"";
    appendY(v.y());
    out_ += "\" r=\"";
    appendNumber(out_, pointSize_ / 2.0, decimals);
    out_ += "\"/>\n";
    drain(file, false);
}

void SVGExporter::writeSegment(const Segment* s, FILE* file)
{
    for (const SegmentPiece& piece : segmentPieces(s)) {
        out_ += "<path stroke=\"";
        appendColor(piece.red, piece.green, piece.blue);
        out_ += "\" d=\"M";
        appendX(piece.x0);
        out_ += ' ';
        appendY(piece.y0);
        out_ += ' ';
        appendX(piece.x1);
        out_ += ' ';
        appendY(piece.y1);
        out_ += "\"/>\n";
    }
    drain(file, false);
}

void SVGExporter::writePolygon(const Polygone* p, FILE* file)
{
    const int n = p->vertexCount();
    if (n == 0)
        return;
    // Colours are written in [0, 1]; clamped first, they need at most 21
    // bands per component.
    auto component = [](float c) { return c > 0.0f ? (c < 1.0f ? double(c) : 1.0) : 0.0; };
    Piece piece(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const FeedbackVertex& v = p->colorVertex(i);
        piece[std::size_t(i)] =
            ColourVertex{v.x(), v.y(), {component(v.red()), component(v.green()), component(v.blue())}};
    }
    if (blackAndWhite_)
        writeFilled(piece, 1.0, 1.0, 1.0);
    else
        writeShaded(piece, 0);
    drain(file, false);
}

void SVGExporter::writeShaded(const Piece& piece, int depth)
{
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k)
        lo[k] = hi[k] = piece[0].c[k];
    for (const ColourVertex& v : piece)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v.c[k]);
            hi[k] = std::max(hi[k], v.c[k]);
        }
    int widest = 0;
    for (int k = 1; k < 3; ++k)
        if (hi[k] - lo[k] > hi[widest] - lo[widest])
            widest = k;
    const double range = hi[widest] - lo[widest];

    // Each cut leaves one more component within the threshold, so three
    // levels of cuts are enough.
    if (!(range >= colourThreshold) || depth >= 3) {
        writeFilled(piece, (lo[0] + hi[0]) / 2.0, (lo[1] + hi[1]) / 2.0, (lo[2] + hi[2]) / 2.0);
        return;
    }

    // n bands of range / n < threshold each (the factor keeps a range of
    // exactly two thresholds from giving bands of exactly one).
    const int n = int(std::floor(range / colourThreshold * (1.0 + 1e-9))) + 1;
    for (int b = 0; b < n; ++b) {
        Piece& above = bands_[std::size_t(2 * depth)];
        Piece& band = bands_[std::size_t(2 * depth + 1)];
        if (b > 0)
            clip(piece, widest, lo[widest] + range * b / n, true, above);
        else
            above = piece;
        if (b + 1 < n)
            clip(above, widest, lo[widest] + range * (b + 1) / n, false, band);
        else
            band = above;
        if (band.size() >= 3)
            writeShaded(band, depth + 1);
    }
}

void SVGExporter::writeFilled(const Piece& piece, double r, double g, double b)
{
    corners_.clear();
    for (const ColourVertex& v : piece) {
        corners_.push_back(v.x);
        corners_.push_back(v.y);
    }
    if (!grownOutline(corners_, growth_, grown_))
        return;
    out_ += "<path fill=\"";
    appendColor(r, g, b);
    out_ += "\" d=\"M";
    for (std::size_t i = 0; i < grown_.size(); i += 2) {
        if (i > 0)
            out_ += ' ';
        appendX(grown_[i]);
        out_ += ' ';
        appendY(grown_[i + 1]);
    }
    out_ += "z\"/>\n";
}

} // namespace ombrex
