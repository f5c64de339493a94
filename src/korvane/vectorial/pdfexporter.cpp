// PDF output: a one-page document drawn in window coordinates (one unit per
// pixel, origin at the bottom left). Consecutive shaded triangles are
// gathered into one free-form Gouraud triangle mesh (shading type 4), which
// PDF readers interpolate themselves, so that smooth shading costs about 20
// bytes per triangle instead of the tens of flat pieces a subdivision needs.
// Everything is kept in memory and written by writeFooter(): the compressed
// streams' lengths and every object's offset are known before the first byte
// reaches the file, and the cross-reference table is exact.
#include <korvane/vectorial/exporter.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>

namespace ombrex {

namespace {

// Digits after the point of coordinates and colour components in the
// content stream: a thousandth of a pixel, and finer than the 1/255 steps
// of an 8-bit colour.
constexpr int decimals = 3;

// Control points of a quarter circle of radius 1 drawn with one cubic
// Bezier curve.
constexpr double kappa = 0.5522847498;

std::string compressed(const std::string& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                                 reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
                                 Z_DEFAULT_COMPRESSION);
    if (status == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (status != Z_OK)
        throw std::runtime_error("could not compress the PDF content");
    out.resize(size);
    return out;
}

// The stream object text after "N 0 obj\n": dictionary, data, end.
std::string streamObject(const std::string& dictionary, const std::string& data)
{
    std::string object = dictionary.empty() ? "<<" : "<< " + dictionary;
    object += " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n";
    object += data;
    object += "\nendstream";
    return object;
}

// Appends the top `bits` bits of v's big-endian form.
void appendBits(std::string& out, std::uint32_t v, int bits)
{
    for (int shift = bits - 8; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xff);
}

std::uint32_t quantized(double v, double lo, double hi, std::uint32_t top)
{
    const double t = (v - lo) / (hi - lo);
    if (!(t > 0.0))
        return 0;
    if (!(t < 1.0))
        return top;
    return std::uint32_t(std::lround(t * top));
}

} // namespace

PDFExporter::PDFExporter() : fill_{-1.0, -1.0, -1.0}, stroke_{-1.0, -1.0, -1.0}
{
    openMode_ = "wb";
}

PDFExporter::~PDFExporter() = default;

void PDFExporter::appendOperator(std::initializer_list<double> operands, const char* op)
{
    for (double v : operands) {
        appendNumber(content_, v, decimals);
        content_ += ' ';
    }
    content_ += op;
    content_ += '\n';
}

void PDFExporter::setColor(double* memory, double r, double g, double b, const char* op)
{
    if (r == memory[0] && g == memory[1] && b == memory[2])
        return;
    memory[0] = r;
    memory[1] = g;
    memory[2] = b;
    appendOperator({r, g, b}, op);
}

void PDFExporter::setFillColor(double r, double g, double b)
{
    setColor(fill_, r, g, b, "rg");
}

void PDFExporter::setStrokeColor(double r, double g, double b)
{
    setColor(stroke_, r, g, b, "RG");
}

void PDFExporter::writeHeader(FILE*)
{
    content_.clear();
    mesh_.clear();
    shadings_.clear();
    fill_[0] = fill_[1] = fill_[2] = -1.0;
    stroke_[0] = stroke_[1] = stroke_[2] = -1.0;
    if (colorBackground_) {
        setFillColor(clearColor_[0], clearColor_[1], clearColor_[2]);
        appendOperator({xmin_, ymin_, double(xmax_) - xmin_, double(ymax_) - ymin_}, "re f");
    }
}

void PDFExporter::writePoint(const Point* p, FILE*)
{
    flushMesh();
    const FeedbackVertex& v = p->colorVertex(0);
    if (blackAndWhite_)
        setFillColor(0.0, 0.0, 0.0);
    else
        setFillColor(v.red(), v.green(), v.blue());
    // A disc of half the point size, as four quarter circles.
    const double r = pointSize_ / 2.0, k = kappa * r, x = v.x(), y = v.y();
    appendOperator({x + r, y}, "m");
    appendOperator({x + r, y + k, x + k, y + r, x, y + r}, "c");
    appendOperator({x - k, y + r, x - r, y + k, x - r, y}, "c");
    appendOperator({x - r, y - k, x - k, y - r, x, y - r}, "c");
    appendOperator({x + k, y - r, x + r, y - k, x + r, y}, "c");
    content_ += "f\n";
}

void PDFExporter::writeSegment(const Segment* s, FILE*)
{
    flushMesh();
    for (const SegmentPiece& piece : segmentPieces(s)) {
        setStrokeColor(piece.red, piece.green, piece.blue);
        appendOperator({piece.x0, piece.y0}, "m");
        appendOperator({piece.x1, piece.y1}, "l S");
    }
}

void PDFExporter::appendPath(const Outline& outline)
{
    for (std::size_t j = 0; j < outline.size(); j += 2)
        appendOperator({outline[j], outline[j + 1]}, j == 0 ? "m" : "l");
    content_ += "h\n";
}

void PDFExporter::writePolygon(const Polygone* p, FILE*)
{
    const int n = p->vertexCount();
    if (n == 0)
        return;
    // Shaded unless every vertex has the first one's colour to within half
    // an 8-bit step: nearly flat triangles of a smooth surface stay in its
    // mesh, so that a run is broken only by what must be drawn between.
    if (!blackAndWhite_ && n >= 3 && isShaded(p, 0.5f / 255.0f)) {
        // A fan around vertex 0: the first triangle whole, then each vertex
        // with flag 2 makes a triangle with vertex 0 and the previous one.
        meshPolygons_.push_back(mesh_.size());
        for (int j = 0; j < n; ++j) {
            const FeedbackVertex& v = p->colorVertex(j);
            mesh_.push_back(MeshVertex{v.x(), v.y(), {v.red(), v.green(), v.blue()},
                                       static_cast<unsigned char>(j < 3 ? 0 : 2)});
        }
        return;
    }

    flushMesh();
    corners_.clear();
    for (int j = 0; j < n; ++j) {
        corners_.push_back(p->vertex(j).x());
        corners_.push_back(p->vertex(j).y());
    }
    if (!grownOutline(corners_, growth_, grown_))
        return;
    const FeedbackVertex& v0 = p->colorVertex(0);
    if (blackAndWhite_)
        setFillColor(1.0, 1.0, 1.0);
    else
        setFillColor(v0.red(), v0.green(), v0.blue());
    appendPath(grown_);
    content_ += "f\n";
}

void PDFExporter::flushMesh()
{
    if (mesh_.empty())
        return;
    double x0 = mesh_[0].x, x1 = x0, y0 = mesh_[0].y, y1 = y0;
    for (const MeshVertex& v : mesh_) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
        x0 = y0 = 0.0;
        x1 = y1 = 1.0;
    }
    if (!(x1 > x0))
        x1 = x0 + 1.0;
    if (!(y1 > y0))
        y1 = y0 + 1.0;
    // 16 bits place a vertex within 1/32 pixel on a mesh up to 2048 pixels
    // wide; larger ones get 24 bits.
    const int bits = std::max(x1 - x0, y1 - y0) <= 2048.0 ? 16 : 24;
    const std::uint32_t top = (std::uint32_t(1) << bits) - 1;

    std::string data;
    data.reserve(mesh_.size() * std::size_t(1 + 2 * bits / 8 + 3));
    for (const MeshVertex& v : mesh_) {
        data += char(v.flag);
        appendBits(data, quantized(v.x, x0, x1, top), bits);
        appendBits(data, quantized(v.y, y0, y1, top), bits);
        for (float c : v.rgb)
            data += char(colourByte(c));
    }

    // Ghostscript and poppler paint a shading on every pixel it touches,
    // whatever the fill rule asked for, where a filled path paints the
    // pixels whose centre it covers. The clip, a path of the run's polygons
    // all turning the same way (their union under the non-zero rule), gives
    // the run the edges of a fill: pixel-centre ones where the reader fills
    // so, anti-aliased ones in viewers. A run of polygons of no area paints
    // nothing and is left out.
    std::string clip;
    meshPolygons_.push_back(mesh_.size());
    std::swap(clip, content_);
    for (std::size_t k = 0; k + 1 < meshPolygons_.size(); ++k) {
        corners_.clear();
        for (std::size_t i = meshPolygons_[k]; i < meshPolygons_[k + 1]; ++i) {
            corners_.push_back(mesh_[i].x);
            corners_.push_back(mesh_[i].y);
        }
        if (!grownOutline(corners_, 0.0, grown_))
            continue;
        double area = 0.0;
        const std::size_t m = grown_.size() / 2;
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t j = (i + 1) % m;
            area += grown_[2 * i] * grown_[2 * j + 1] - grown_[2 * j] * grown_[2 * i + 1];
        }
        if (area < 0.0)
            for (std::size_t i = 0, j = m - 1; i < j; ++i, --j) {
                std::swap(grown_[2 * i], grown_[2 * j]);
                std::swap(grown_[2 * i + 1], grown_[2 * j + 1]);
            }
        appendPath(grown_);
    }
    std::swap(clip, content_);
    meshPolygons_.clear();
    mesh_.clear();
    if (clip.empty())
        return;
    content_ += "q\n";
    content_ += clip;
    content_ += "W n\n/Sh" + std::to_string(shadings_.size()) + " sh\nQ\n";

    std::string dictionary = "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate ";
    dictionary += std::to_string(bits);
    dictionary += " /BitsPerComponent 8 /BitsPerFlag 8 /Decode [";
    for (double d : {x0, x1, y0, y1}) {
        appendNumber(dictionary, d, 6);
        dictionary += ' ';
    }
    dictionary += "0 1 0 1 0 1]";
    shadings_.push_back(streamObject(dictionary, compressed(data)));
}

void PDFExporter::writeFooter(FILE* file)
{
    flushMesh();

    // Objects: 1 catalog, 2 page tree, 3 page, 4 content, 5 information,
    // then the shadings.
    const std::size_t firstShading = 6;
    std::vector<std::string> objects;
    objects.reserve(firstShading - 1 + shadings_.size());
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");

    // A box of no area would make readers refuse the page.
    const double x0 = xmin_, y0 = ymin_;
    const double x1 = xmax_ > xmin_ ? double(xmax_) : x0 + 1.0;
    const double y1 = ymax_ > ymin_ ? double(ymax_) : y0 + 1.0;
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [";
    for (double d : {x0, y0, x1, y1}) {
        appendNumber(page, d, decimals);
        page += ' ';
    }
    page += "] /Resources << ";
    if (!shadings_.empty()) {
        page += "/Shading <<";
        for (std::size_t i = 0; i < shadings_.size(); ++i)
            page += " /Sh" + std::to_string(i) + ' ' + std::to_string(firstShading + i) + " 0 R";
        page += " >> ";
    }
    page += ">> /Contents 4 0 R >>";
    objects.push_back(std::move(page));

    std::string content = compressed(content_);
    content_.clear();
    content_.shrink_to_fit();
    objects.push_back(streamObject(std::string(), content));
    content.clear();
    content.shrink_to_fit();
    objects.push_back(std::string("<< /Producer (") + banner + ") >>");
    for (std::string& shading : shadings_)
        objects.push_back(std::move(shading));
    shadings_.clear();

    // The header's second line marks the file as binary for transfer tools.
    std::string head = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::size_t offset = 0;
    std::vector<std::size_t> offsets;
    offsets.reserve(objects.size());
    auto put = [&](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), file);
        offset += text.size();
    };
    put(head);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(offset);
        put(std::to_string(i + 1) + " 0 obj\n");
        put(objects[i]);
        put("\nendobj\n");
        std::string().swap(objects[i]);
    }

    // Each entry is exactly 20 bytes, its end of line included.
    const std::size_t xref = offset;
    std::string table = "xref\n0 " + std::to_string(objects.size() + 1) + "\n";
    table += "0000000000 65535 f \n";
    char entry[32];
    for (std::size_t at : offsets) {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
        table += entry;
    }
    table += "trailer\n<< /Size " + std::to_string(objects.size() + 1)
             + " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    put(table);
}

} // namespace ombrex
