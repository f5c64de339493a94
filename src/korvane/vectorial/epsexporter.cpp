// Encapsulated PostScript and PostScript output. Flat polygons are filled
// paths; polygons whose vertex colours differ are fans of triangles shaded by
// the prologue's recursive Gouraud procedure "gdt"; shaded segments are cut
// into strokes of sampled colours.
#include <korvane/vectorial/exporter.h>

#include <climits>

namespace ombrex {

namespace {

// Truncation towards zero, kept inside the int range.
int truncated(float v)
{
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // returns here and never reaches the cast.
    if (!(v > float(INT_MIN)))
        return INT_MIN;
    // float(INT_MAX) rounds up to 2147483648, one more than an int holds, so a v equal to it must
    // be caught here as well: converting an out-of-range float to int is undefined.
    if (!(v < float(INT_MAX)))
        return INT_MAX;
    return int(v);
}

// Written with fputs, not as a printf format, so each % reaches the file as it stands and starts a
// PostScript comment.
const char* const contributors =
    "%\n"
    "% Contributors:\n"
    "%\n"
    "%   The Korvane shading group (shading@korvane.invalid)\n"
    "%        Gouraud triangle PostScript fragment\n"
    "%\n"
    "%   The Korvane vectorial group (vectorial@korvane.invalid)\n"
    "%        BSP Sort,\n"
    "%        Topological and advanced topological Sort,\n"
    "%        Hidden surface removal,\n"
    "%        Xfig3.2 (and EPS) format\n"
    "%\n"
    "\n";

// Procedures of the document prologue. triangle: [x1 x2 x3 y1 y2 y3] [r g b]
// fills the triangle in that colour. gdt: [x1 x2 x3 y1 y2 y3] c1 c2 c3 cuts
// the triangle at its edge midpoints while two vertex colours differ by
// threshold or more in a component, and fills each piece with the average of
// its vertex colours.
const char* const prologue[] = {
    "/bd {bind def} bind def",
    "/triangle { aload pop setrgbcolor aload pop 5 3 roll 4 2 roll 3 2 roll exch",
    "  moveto lineto lineto closepath fill } bd",
    "/computediff1 { 2 copy sub abs threshold ge {pop pop pop true}",
    "  { exch 2 index sub abs threshold ge {pop pop true} {sub abs threshold ge} ifelse } ifelse } bd",
    "/computediff3 { 3 copy 0 get 3 1 roll 0 get 3 1 roll 0 get computediff1 {true}",
    "  { 3 copy 1 get 3 1 roll 1 get 3 1 roll 1 get computediff1 {true}",
    "  { 3 copy 2 get 3 1 roll 2 get 3 1 roll 2 get computediff1 } ifelse } ifelse } bd",
    "/middlecolor { 2 dict begin /cb exch def /ca exch def",
    "  [ ca 0 get cb 0 get add 2 div ca 1 get cb 1 get add 2 div ca 2 get cb 2 get add 2 div ] end } bd",
    "/gdt { computediff3",
    "  { 20 dict begin /c3 exch def /c2 exch def /c1 exch def",
    "    aload pop /y3 exch def /y2 exch def /y1 exch def /x3 exch def /x2 exch def /x1 exch def",
    "    /x12 x1 x2 add 2 div def /y12 y1 y2 add 2 div def /c12 c1 c2 middlecolor def",
    "    /x13 x1 x3 add 2 div def /y13 y1 y3 add 2 div def /c13 c1 c3 middlecolor def",
    "    /x23 x2 x3 add 2 div def /y23 y2 y3 add 2 div def /c23 c2 c3 middlecolor def",
    "    [x1 x12 x13 y1 y12 y13] c1 c12 c13",
    "    [x12 x2 x23 y12 y2 y23] c12 c2 c23",
    "    [x13 x23 x3 y13 y23 y3] c13 c23 c3",
    "    [x12 x23 x13 y12 y23 y13] c12 c23 c13",
    "    end gdt gdt gdt gdt }",
    "  { 3 dict begin /c3 exch def /c2 exch def /c1 exch def",
    "    [ c1 0 get c2 0 get add c3 0 get add 3 div",
    "      c1 1 get c2 1 get add c3 1 get add 3 div",
    "      c1 2 get c2 2 get add c3 2 get add 3 div ] end triangle }",
    "  ifelse",
    "} bd",
};

} // namespace

// Colour last written through setColor(). The value -1 lies outside the 0 to 1 range of colour
// components, so it means "unknown" and makes the next setColor() write its operator.
float EPSExporter::lastColor_[3] = {-1.0f, -1.0f, -1.0f};

EPSExporter::EPSExporter()
{
    forgetColor();
}

EPSExporter::~EPSExporter() = default;

// To be called after anything that changes the PostScript colour without going through setColor();
// otherwise a later setColor() could match the stale memory and leave out an operator the file
// needs.
void EPSExporter::forgetColor()
{
    lastColor_[0] = lastColor_[1] = lastColor_[2] = -1.0f;
}

void EPSExporter::setColor(FILE* file, float r, float g, float b)
{
    // Compared exactly, with no tolerance: a run of primitives in one colour gets a single
    // setrgbcolor, and the smallest change writes a new one.
    if (r != lastColor_[0] || g != lastColor_[1] || b != lastColor_[2])
        std::fprintf(file, "%g %g %g setrgbcolor\n", r, g, b);
    lastColor_[0] = r;
    lastColor_[1] = g;
    lastColor_[2] = b;
}

void EPSExporter::writeHeader(FILE* file)
{
    std::fputs("%!PS-Adobe-2.0 EPSF-2.0\n", file);
    // In a printf format "%%%%" comes out as the two percent signs of a structuring comment; the
    // fputs calls around it write theirs literally.
    std::fprintf(file, "%%%%BoundingBox: %d %d %d %d\n",
                 truncated(xmin_), truncated(ymin_), truncated(xmax_), truncated(ymax_));
    std::fprintf(file, "%%%%HiResBoundingBox: %g %g %g %g\n", xmin_, ymin_, xmax_, ymax_);
    std::fprintf(file, "%%%%Creator: %s (using OpenGL feedback)\n", banner);
    std::fputs("%%EndComments\n\ngsave\n\n", file);
    std::fputs(contributors, file);
    // Looked up by name when gdt runs, so it has to be defined before the first shaded triangle is
    // drawn.
    std::fprintf(file, "/threshold %g def\n", colourThreshold);
    for (const char* line : prologue) {
        std::fputs(line, file);
        std::fputs("\n", file);
    }
    if (colorBackground_) {
        std::fprintf(file, "%g %g %g setrgbcolor\n", clearColor_[0], clearColor_[1], clearColor_[2]);
        std::fprintf(file, "%g %g %g %g rectfill\n\n", xmin_, ymin_, xmax_, ymax_);
    }
}

// The grestore pairs with the gsave of writeHeader(), handing the graphics state back to a
// document that embeds the file. For the same reason showpage is written only as a comment.
void EPSExporter::writeFooter(FILE* file)
{
    std::fputs("grestore\n\n", file);
    std::fputs("% uncomment next line to be able to print to a printer.\n", file);
    std::fputs("% showpage\n", file);
}

void EPSExporter::writePoint(const Point* p, FILE* file)
{
    const FeedbackVertex& v = p->colorVertex(0);
    if (blackAndWhite_)
        setColor(file, 0.0f, 0.0f, 0.0f);
    else
        setColor(file, v.red(), v.green(), v.blue());
    // The arc's radius is half the point size, so a size of 3 gives a disc of radius 1.5. No
    // newpath is needed: the fill or stroke ending each primitive leaves the path empty.
    std::fprintf(file, "%g %g %g 0 360 arc fill\n\n", v.x(), v.y(), pointSize_ / 2.0);
}

void EPSExporter::writeSegment(const Segment* s, FILE* file)
{
    const std::vector<SegmentPiece> pieces = segmentPieces(s);
    // segmentPieces() always returns at least one piece, so front() and back() are valid.
    const SegmentPiece& first = pieces.front();
    setColor(file, float(first.red), float(first.green), float(first.blue));
    std::fprintf(file, "%g %g moveto\n", first.x0, first.y0);
    // Each pass ends the previous stroke where this piece starts, then changes colour; stroke
    // paints in the colour current at that moment, so the order matters. With red going from 0 to
    // 1 over 100 pixels there are 6 steps and 7 pieces: the first stroke ends at 8.33 and the
    // second has red 0.083.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const SegmentPiece& piece = pieces[i];
        std::fprintf(file, "%g %g lineto stroke\n", piece.x0, piece.y0);
        std::fprintf(file, "%g %g %g setrgbcolor\n", piece.red, piece.green, piece.blue);
        std::fprintf(file, "%g %g moveto\n", piece.x0, piece.y0);
        // The colour above was written directly, so the memory no longer matches the file.
        forgetColor();
    }
    std::fprintf(file, "%g %g lineto stroke\n", pieces.back().x1, pieces.back().y1);
}

void EPSExporter::writePolygon(const Polygone* p, FILE* file)
{
    const int n = p->vertexCount();
    if (n == 0)
        return;
    const FeedbackVertex& v0 = p->colorVertex(0);

    // The 0.01 here is finer than the prologue's threshold of 0.05: a polygon whose colours differ
    // by 0.02 takes this branch, yet gdt fills each of its triangles uncut, in its average colour.
    if (!blackAndWhite_ && isShaded(p, 0.01f)) {
        // Fan around vertex 0: a quadrilateral gives triangles 0 1 2 and 0 2 3. It matches the
        // polygon's area when the outline is convex.
        for (int j = 1; j + 1 < n; ++j) {
            const FeedbackVertex& v1 = p->colorVertex(j);
            const FeedbackVertex& v2 = p->colorVertex(j + 1);
            // All three x come before the three y, the order in which gdt unpacks its array.
            std::fprintf(file, "[%g %g %g %g %g %g]", v0.x(), v1.x(), v2.x(), v0.y(), v1.y(), v2.y());
            // Each cut halves the colour differences: reds of 0, 0 and 1 need five levels to fall
            // from 1 to 0.03, which makes 1024 filled triangles.
            std::fprintf(file, " [%g %g %g] [%g %g %g] [%g %g %g] gdt\n",
                         v0.red(), v0.green(), v0.blue(), v1.red(), v1.green(), v1.blue(),
                         v2.red(), v2.green(), v2.blue());
            // gdt leaves the colour of its last filled piece current, which the exporter cannot
            // know.
            forgetColor();
        }
        return;
    }

    std::fputs("newpath\n", file);
    // In black and white the polygon is filled with white, so it still hides whatever was drawn
    // before it.
    if (blackAndWhite_)
        setColor(file, 1.0f, 1.0f, 1.0f);
    else
        setColor(file, v0.red(), v0.green(), v0.blue());
    std::fprintf(file, "%g %g moveto\n", v0.x(), v0.y());
    for (int j = 1; j < n; ++j)
        std::fprintf(file, "%g %g lineto\n", p->vertex(j).x(), p->vertex(j).y());
    std::fputs("closepath fill\n\n", file);
}

PSExporter::PSExporter() = default;
PSExporter::~PSExporter() = default;

void PSExporter::writeFooter(FILE* file)
{
    // Here showpage is a live operator, so that a printer puts out the page.
    std::fputs("showpage\n", file);
}

} // namespace ombrex
