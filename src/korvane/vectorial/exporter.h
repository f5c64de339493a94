// The writers of the vectorial renderer's output files: an abstract driver,
// Encapsulated PostScript, PostScript for printing, and XFig 3.2. The list
// they receive is already sorted back to front, so each writer emits the
// primitives in list order and later ones paint over earlier ones.
#ifndef KORVANE_VECTORIAL_EXPORTER_H
#define KORVANE_VECTORIAL_EXPORTER_H

#include <korvane/vectorial/primitive.h>

#include <cstdio>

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

protected:
    virtual void writePoint(const Point* p, FILE* file) = 0;
    virtual void writeSegment(const Segment* s, FILE* file) = 0;
    virtual void writePolygon(const Polygone* p, FILE* file) = 0;
    virtual void writeHeader(FILE* file) = 0;
    virtual void writeFooter(FILE* file) = 0;

    float clearColor_[3];
    float pointSize_;
    float xmin_, xmax_, ymin_, ymax_;
    bool colorBackground_;
    bool blackAndWhite_;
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

} // namespace ombrex

#endif
