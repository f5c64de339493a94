// XFig 3.2 output: filled polygons at a grey level, black polylines for
// segments and points, coordinates scaled to at most 10 x 5.8 inches at 1200
// units per inch with the y axis pointing down.
#include <korvane/vectorial/exporter.h>

#include <climits>
#include <cmath>

namespace ombrex {

namespace {

// Integer part, kept inside the int range.
int integerPart(double v)
{
    // The negated comparison is also true for NaN, which therefore gives INT_MIN; converting NaN
    // or an out-of-range double to int would be undefined.
    if (!(v > double(INT_MIN)))
        return INT_MIN;
    if (!(v < double(INT_MAX)))
        return INT_MAX;
    return int(v);
}

// Weights the channels and truncates to steps of a twentieth: pure green gives 0.6 * 20 = 12,
// while green at 0.99 gives 11.88 and so 11.
int greyLevel(double r, double g, double b)
{
    return integerPart((0.3 * r + 0.6 * g + 0.1 * b) * 20.0);
}

} // namespace

FIGExporter::FIGExporter() : sizeX_(1), sizeY_(1), currentDepth_(999) {}
FIGExporter::~FIGExporter() = default;

void FIGExporter::writeHeader(FILE* file)
{
    std::fputs("#FIG 3.2\nPortrait\nCenter\nInches\nLetter\n100.00\nSingle\n0\n1200 2\n", file);
    currentDepth_ = 999;
    sizeX_ = integerPart(double(xmax_) + 0.5 - xmin_);
    sizeY_ = integerPart(double(ymax_) + 0.5 - ymin_);
    // An empty box would divide by zero below; one pixel keeps the output sane.
    if (sizeX_ < 1)
        sizeX_ = 1;
    if (sizeY_ < 1)
        sizeY_ = 1;
}

void FIGExporter::writeFooter(FILE*) {}

int FIGExporter::figX(double x) const
{
    // Height the drawing would have at a width of 12000. For 800 x 600 it is 9000, over 7000, so w
    // shrinks to 9333.3 and x = 400 maps to 4667. figY must use the same r, or the aspect ratio
    // changes.
    const double r = double(sizeY_) * 12000.0 / sizeX_;
    const double w = r <= 7000.0 ? 12000.0 : 7000.0 / r * 12000.0;
    return integerPart(x * w / sizeX_ + 0.5);
}

int FIGExporter::figY(double y) const
{
    const double r = double(sizeY_) * 12000.0 / sizeX_;
    const double h = r < 7000.0 ? r : 7000.0;
    // The subtraction flips the axis: with h = 7000 and sizeY_ = 600, y = 0 gives 7000 and y = 600
    // gives 0.
    return integerPart(h * (1.0 - y / sizeY_) + 0.5);
}

int FIGExporter::nextDepth()
{
    // XFig draws smaller depths on top, so counting down from 999 keeps the list's back-to-front
    // order. From the thousandth object on, the depth stays 0.
    const int depth = currentDepth_;
    if (currentDepth_ > 0)
        --currentDepth_;
    return depth;
}

void FIGExporter::writePoint(const Point* p, FILE* file)
{
    std::fprintf(file, "2 1 0 5 0 7 %d 0 -1 0.000 0 1 -1 0 0 1\n", nextDepth());
    std::fprintf(file, "\t %d %d\n", figX(p->vertex(0).x()), figY(p->vertex(0).y()));
}

void FIGExporter::writeSegment(const Segment* s, FILE* file)
{
    std::fprintf(file, "2 1 0 1 0 7 %d 0 -1 0.000 0 0 -1 0 0 2\n", nextDepth());
    std::fprintf(file, "\t %d %d", figX(s->vertex(0).x()), figY(s->vertex(0).y()));
    std::fprintf(file, " %d %d\n", figX(s->vertex(1).x()), figY(s->vertex(1).y()));
}

void FIGExporter::writePolygon(const Polygone* p, FILE* file)
{
    const int n = p->vertexCount();
    // Leaving here avoids the division by n and the read of vertex 0, and uses up no depth.
    if (n == 0)
        return;
    if (blackAndWhite_) {
        std::fprintf(file, "2 3 0 0 0 7 %d 0 20 0.000 0 0 -1 0 0 %d\n", nextDepth(), n + 1);
    } else {
        double r = 0.0, g = 0.0, b = 0.0;
        for (int i = 0; i < n; ++i) {
            r += p->colorVertex(i).red();
            g += p->colorVertex(i).green();
            b += p->colorVertex(i).blue();
        }
        // The count is n + 1 because the first vertex is written again at the end to close the
        // outline.
        std::fprintf(file, "2 3 0 0 0 7 %d 0 %d 0.000 0 0 -1 0 0 %d\n", nextDepth(),
                     greyLevel(r / n, g / n, b / n), n + 1);
    }
    std::fputs("\t", file);
    for (int i = 0; i < n; ++i)
        std::fprintf(file, " %d %d", figX(p->vertex(i).x()), figY(p->vertex(i).y()));
    std::fprintf(file, " %d %d\n", figX(p->vertex(0).x()), figY(p->vertex(0).y()));
}

} // namespace ombrex
