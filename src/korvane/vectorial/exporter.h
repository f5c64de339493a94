// The writers of the vectorial renderer's output files: an abstract driver,
// Encapsulated PostScript, PostScript for printing, XFig 3.2, PDF and SVG.
// The list they receive is already sorted back to front, so each writer
// emits the primitives in list order and later ones paint over earlier ones.
#ifndef KORVANE_VECTORIAL_EXPORTER_H
#define KORVANE_VECTORIAL_EXPORTER_H

#include <korvane/vectorial/primitive.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace ombrex {

class OmbrexParams;

class Exporter
{
public:
    Exporter();
    virtual ~Exporter();
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    // Opens filename (throws std::runtime_error("could not open file <name>")
    // when it cannot), writes the header, every non-null primitive of list in
    // order, the footer, and closes the file. Numbers are written with the
    // C locale's decimal point whatever the application's locale.
    virtual void exportFile(const char* filename, const PrimitiveList& list,
                            const OmbrexParams& params);

    void setBoundingBox(float xmin, float ymin, float xmax, float ymax);
    void setBackgroundColor(float r, float g, float b);
    void setColorBackground(bool on);
    void setBlackAndWhite(bool on);

    // How far the PDF and SVG writers grow filled shapes outward, in pixels
    // (see grownOutline()): 0.5 unless set; 0 writes them as they are, to
    // measure the seams the growth prevents. The other writers ignore it.
    static constexpr double defaultGrowth = 0.5;
    void setGrowth(double pixels);

protected:
    virtual void writePoint(const Point* p, FILE* file) = 0;
    virtual void writeSegment(const Segment* s, FILE* file) = 0;
    virtual void writePolygon(const Polygone* p, FILE* file) = 0;
    virtual void writeHeader(FILE* file) = 0;
    virtual void writeFooter(FILE* file) = 0;

    // The renderer's name and version, written into every file that has a
    // place for it.
    static const char* const banner;

    // Largest difference of a colour component between the corners of a
    // flat-filled piece of a shaded triangle (the PostScript prologue's
    // "threshold"; the SVG writer keeps within it too).
    static constexpr double colourThreshold = 0.05;

    // True when some vertex colour differs from the first one by more than
    // `tolerance` in a component: the polygon is drawn shaded, otherwise flat
    // in the first vertex's colour. The PostScript writers allow 0.01.
    static bool isShaded(const Polygone* p, float tolerance);

    // A shaded segment is drawn as strokes of sampled colours: k steps give
    // k + 1 pieces, half a step in the first end's colour, k - 1 full steps
    // in the colours at their starts' sampling points, and a last half step.
    // k is 0 (one piece) for a one-coloured segment or in black and white,
    // otherwise about 0.06 times the colour difference times the length.
    struct SegmentPiece {
        double x0, y0, x1, y1;
        double red, green, blue;
    };
    std::vector<SegmentPiece> segmentPieces(const Segment* s) const;

    // Replaces `corners` (x, y pairs of a polygon's outline, its repeated
    // corners dropped) and fills `out` with the outline grown outward by
    // `growth` pixels: each edge moved out along its normal, neighbouring
    // edges meeting at a mitre, or at a bevel where the mitre would be longer
    // than twice the growth (corners under 60 degrees). Anti-aliasing
    // renderers blend every shape into the pixels its edges cross, so two
    // shapes sharing an edge let the background show through along it; half
    // a pixel of growth covers those pixels. False (out empty) for an outline
    // of less than 1e-6 square pixels, which covers no pixel worth drawing.
    static bool grownOutline(std::vector<double>& corners, double growth, std::vector<double>& out);

    // A colour component as an 8-bit value, rounded; outside [0, 1] (and
    // not a number) clamped.
    static int colourByte(double c);

    // Appends v in fixed notation with at most `decimals` (0 to 6) digits
    // after the point, trailing zeros and a leading "0" dropped (".5",
    // "-.25", "12"): the form PDF requires (no exponent) and the shortest SVG
    // accepts. A value that is not finite is written as 0.
    static void appendNumber(std::string& out, double v, int decimals);

    float clearColor_[3];
    float pointSize_;
    float xmin_, xmax_, ymin_, ymax_;
    bool colorBackground_;
    bool blackAndWhite_;
    double growth_;
    // Mode the output file is opened with: "w", or "wb" for binary content.
    const char* openMode_;
};

// Encapsulated PostScript. Shaded triangles are drawn by the prologue's
// recursive Gouraud procedure; "setrgbcolor" is written only when the colour
// changes (a colour memory shared by the PostScript writers of the process,
// reset by each one's construction).
class EPSExporter : public Exporter
{
public:
    EPSExporter();
    ~EPSExporter() override;

protected:
    void writePoint(const Point* p, FILE* file) override;
    void writeSegment(const Segment* s, FILE* file) override;
    void writePolygon(const Polygone* p, FILE* file) override;
    void writeHeader(FILE* file) override;
    void writeFooter(FILE* file) override;

    // Writes "setrgbcolor" unless (r, g, b) is the colour last written.
    static void setColor(FILE* file, float r, float g, float b);
    static void forgetColor();

private:
    static float lastColor_[3];
};

// PostScript for printing: the EPS output ending with "showpage".
class PSExporter : public EPSExporter
{
public:
    PSExporter();
    ~PSExporter() override;

protected:
    void writeFooter(FILE* file) override;
};

// XFig 3.2: grey-level filled polygons and black polylines, each object one
// depth in front of the previous one (down to depth 0).
class FIGExporter : public Exporter
{
public:
    FIGExporter();
    ~FIGExporter() override;

protected:
    void writePoint(const Point* p, FILE* file) override;
    void writeSegment(const Segment* s, FILE* file) override;
    void writePolygon(const Polygone* p, FILE* file) override;
    void writeHeader(FILE* file) override;
    void writeFooter(FILE* file) override;

private:
    int figX(double x) const;
    int figY(double y) const;
    int nextDepth();

    int sizeX_;
    int sizeY_;
    int currentDepth_;
};

// PDF 1.4: one page whose media box is the output box, one unit per pixel,
// origin at the bottom left like the window coordinates. Runs of shaded
// polygons are free-form Gouraud triangle meshes (shading type 4), one
// shading object per run, painted through a clip of the run's polygons;
// one-coloured polygons are filled paths grown like SVG shapes, segments
// strokes and points small discs as in EPS. Every stream is
// Flate-compressed, and the cross-reference table gives the exact offset of
// every object.
class PDFExporter : public Exporter
{
public:
    PDFExporter();
    ~PDFExporter() override;

protected:
    void writePoint(const Point* p, FILE* file) override;
    void writeSegment(const Segment* s, FILE* file) override;
    void writePolygon(const Polygone* p, FILE* file) override;
    void writeHeader(FILE* file) override;
    void writeFooter(FILE* file) override;

private:
    struct MeshVertex {
        double x, y;
        float rgb[3];
        unsigned char flag; // 0 starts a triangle, 2 continues a fan
    };
    typedef std::vector<double> Outline; // x, y pairs

    // Writes the colour operator `op` unless (r, g, b) is the colour last
    // written with it, remembered in `memory` (fill and stroke colours are
    // separate in PDF).
    void setColor(double* memory, double r, double g, double b, const char* op);
    void setFillColor(double r, double g, double b);
    void setStrokeColor(double r, double g, double b);
    // Appends the operands and the operator `op` as one line of content.
    void appendOperator(std::initializer_list<double> operands, const char* op);
    void appendPath(const Outline& outline);
    // Ends the current run of shaded triangles: compresses it into a new
    // shading object and paints it in the content stream, clipped to the
    // run's polygons.
    void flushMesh();

    // The page content, compressed at the end.
    std::string content_;
    // The shaded triangles of the current run.
    std::vector<MeshVertex> mesh_;
    // Where each polygon of the run starts in mesh_.
    std::vector<std::size_t> meshPolygons_;
    Outline corners_, grown_; // scratch
    // The shading objects so far, compressed, with their dictionaries.
    std::vector<std::string> shadings_;
    double fill_[3];
    double stroke_[3];
};

// SVG 1.1: width and height in pixels with the matching view box, y pointing
// down. Polygons are cut along the iso-lines of their colours into flat
// pieces over each of which no colour component varies by as much as the
// threshold; the pieces are paths, grown outward by half a pixel so that
// anti-aliasing renderers show no light seam where two shapes meet.
// Segments are stroked paths with round caps, points circles.
class SVGExporter : public Exporter
{
public:
    SVGExporter();
    ~SVGExporter() override;

protected:
    void writePoint(const Point* p, FILE* file) override;
    void writeSegment(const Segment* s, FILE* file) override;
    void writePolygon(const Polygone* p, FILE* file) override;
    void writeHeader(FILE* file) override;
    void writeFooter(FILE* file) override;

private:
    struct ColourVertex {
        double x, y;
        double c[3];
    };
    typedef std::vector<ColourVertex> Piece;

    // Cuts a shaded piece along the iso-lines of its most varying colour
    // component until every component stays within the threshold.
    void writeShaded(const Piece& piece, int depth);
    void writeFilled(const Piece& piece, double r, double g, double b);
    void appendColor(double r, double g, double b);
    void appendX(double x);
    void appendY(double y);
    // Writes the buffered text once it is large.
    void drain(FILE* file, bool all);

    std::string out_;
    std::vector<Piece> bands_;    // scratch of writeShaded, two per depth
    std::vector<double> corners_; // scratch of writeFilled
    std::vector<double> grown_;
};

} // namespace ombrex

#endif
