// The common export driver: opens the file, writes header, primitives in list
// order and footer, and reports progress about 200 times per file. Also the
// helpers the writers share: the shaded-polygon test, the pieces of a shaded
// segment and the fixed-notation numbers of PDF and SVG.
#include <korvane/vectorial/exporter.h>

#include <korvane/config.h>
#include <korvane/vectorial/ombrex.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <locale.h>
#include <stdexcept>
#include <string>

namespace ombrex {

namespace {

// Switches the calling thread to the C numeric locale while it lives, so that
// "%g" writes a decimal point even in an application that adopted a locale
// with a decimal comma (which PostScript and XFig readers would reject).
class CNumericLocale
{
public:
    CNumericLocale()
        : c_(newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr))),
          previous_(c_ ? uselocale(c_) : locale_t(nullptr))
    {
    }
    ~CNumericLocale()
    {
        if (c_) {
            uselocale(previous_);
            freelocale(c_);
        }
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t c_;
    locale_t previous_;
};

// Closes the output file on every path; close() tells whether every write
// and the final flush reached the disk (a full disk shows up only there).
class FileCloser
{
public:
    explicit FileCloser(FILE* f) : f_(f) {}
    ~FileCloser()
    {
        if (f_)
            std::fclose(f_);
    }
    bool close()
    {
        FILE* const f = f_;
        f_ = nullptr;
        const bool written = !std::ferror(f);
        return std::fclose(f) == 0 && written;
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    FILE* f_;
};

} // namespace

const char* const Exporter::banner = "Ombrex library, version " KORVANE_VERSION_STRING;

Exporter::Exporter()
    : clearColor_{0.0f, 0.0f, 0.0f}, pointSize_(1.0f),
      xmin_(0.0f), xmax_(0.0f), ymin_(0.0f), ymax_(0.0f),
      colorBackground_(false), blackAndWhite_(false), growth_(defaultGrowth), openMode_("w")
{
}

Exporter::~Exporter() = default;

void Exporter::setBoundingBox(float xmin, float ymin, float xmax, float ymax)
{
    xmin_ = xmin;
    ymin_ = ymin;
    xmax_ = xmax;
    ymax_ = ymax;
}

void Exporter::setBackgroundColor(float r, float g, float b)
{
    clearColor_[0] = r;
    clearColor_[1] = g;
    clearColor_[2] = b;
}

void Exporter::setColorBackground(bool on) { colorBackground_ = on; }
void Exporter::setBlackAndWhite(bool on) { blackAndWhite_ = on; }

void Exporter::setGrowth(double pixels)
{
    growth_ = std::isfinite(pixels) ? std::max(0.0, pixels) : defaultGrowth;
}

void Exporter::exportFile(const char* filename, const PrimitiveList& list,
                          const OmbrexParams& params)
{
    const std::string name = filename ? filename : "";
    FILE* file = filename ? std::fopen(filename, openMode_) : nullptr;
    if (!file)
        throw std::runtime_error("could not open file " + name);
    FileCloser closer(file);
    CNumericLocale cLocale;

    writeHeader(file);

    const std::size_t n = list.size();
    const std::size_t step = n / 200 + 1;
    const std::string label = "Exporting to file " + name;
    for (std::size_t i = 0; i < n; ++i) {
        const Primitive* p = list[i];
        if (const Point* point = dynamic_cast<const Point*>(p))
            writePoint(point, file);
        else if (const Segment* segment = dynamic_cast<const Segment*>(p))
            writeSegment(segment, file);
        else if (const Polygone* polygon = dynamic_cast<const Polygone*>(p))
            writePolygon(polygon, file);
        if (i % step == 0)
            params.progress(float(i) / float(n), label);
    }

    writeFooter(file);
    if (!closer.close())
        throw std::runtime_error("could not write file " + name);
}

bool Exporter::isShaded(const Polygone* p, float tolerance)
{
    const int n = p->vertexCount();
    if (n == 0)
        return false;
    const FeedbackVertex& v0 = p->colorVertex(0);
    for (int j = 1; j < n; ++j) {
        const FeedbackVertex& v = p->colorVertex(j);
        if (std::fabs(v.red() - v0.red()) > tolerance || std::fabs(v.green() - v0.green()) > tolerance
            || std::fabs(v.blue() - v0.blue()) > tolerance)
            return true;
    }
    return false;
}

std::vector<Exporter::SegmentPiece> Exporter::segmentPieces(const Segment* s) const
{
    const FeedbackVertex& a = s->first();
    const FeedbackVertex& b = s->second();

    int k = 0;
    if (!blackAndWhite_ && (a.red() != b.red() || a.green() != b.green() || a.blue() != b.blue())) {
        const double d = std::max({std::fabs(double(b.red()) - a.red()),
                                   std::fabs(double(b.green()) - a.green()),
                                   std::fabs(double(b.blue()) - a.blue())});
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        // Kept to a million pieces: a segment of absurd length is still drawn.
        k = int(std::min(1.0e6, std::max(1.0, d * length * 0.06)) + 0.5);
    }

    std::vector<SegmentPiece> pieces;
    pieces.reserve(std::size_t(k) + 1);
    SegmentPiece piece{a.x(), a.y(), b.x(), b.y(), 0.0, 0.0, 0.0};
    if (!blackAndWhite_) {
        piece.red = a.red();
        piece.green = a.green();
        piece.blue = a.blue();
    }
    if (k > 0) {
        const double dx = (b.x() - a.x()) / k;
        const double dy = (b.y() - a.y()) / k;
        const double dr = (double(b.red()) - a.red()) / k;
        const double dg = (double(b.green()) - a.green()) / k;
        const double db = (double(b.blue()) - a.blue()) / k;
        for (int j = 1; j <= k; ++j) {
            const double f = j - 0.5;
            piece.x1 = a.x() + f * dx;
            piece.y1 = a.y() + f * dy;
            pieces.push_back(piece);
            piece = SegmentPiece{piece.x1, piece.y1, b.x(), b.y(), a.red() + f * dr,
                                 a.green() + f * dg, a.blue() + f * db};
        }
    }
    pieces.push_back(piece);
    return pieces;
}

bool Exporter::grownOutline(std::vector<double>& corners, double growth, std::vector<double>& out)
{
    out.clear();
    std::size_t m = 0;
    for (std::size_t i = 0; i + 1 < corners.size(); i += 2) {
        if (m >= 2 && std::fabs(corners[m - 2] - corners[i]) < 1e-9
            && std::fabs(corners[m - 1] - corners[i + 1]) < 1e-9)
            continue;
        corners[m++] = corners[i];
        corners[m++] = corners[i + 1];
    }
    while (m >= 6 && std::fabs(corners[0] - corners[m - 2]) < 1e-9
           && std::fabs(corners[1] - corners[m - 1]) < 1e-9)
        m -= 2;
    corners.resize(m);
    const std::size_t n = m / 2;
    if (n < 3)
        return false;
    double area = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        area += corners[2 * i] * corners[2 * j + 1] - corners[2 * j] * corners[2 * i + 1];
    }
    area /= 2.0;
    if (!(std::fabs(area) >= 1e-6))
        return false;
    if (growth == 0.0) {
        out = corners;
        return true;
    }
    // Outward normals point right of the edges of a counter-clockwise outline.
    const double side = area > 0.0 ? growth : -growth;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t h = (i + n - 1) % n, j = (i + 1) % n;
        const double x = corners[2 * i], y = corners[2 * i + 1];
        double ax = x - corners[2 * h], ay = y - corners[2 * h + 1];
        double bx = corners[2 * j] - x, by = corners[2 * j + 1] - y;
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        ax /= la;
        ay /= la;
        bx /= lb;
        by /= lb;
        // Unit normals of the edges into and out of the corner; the mitre
        // point is side * (na + nb) / (1 + cos), of length
        // side * sqrt(2 / (1 + cos)), at most twice the growth when
        // 1 + cos >= 1/2.
        const double nax = ay, nay = -ax, nbx = by, nby = -bx;
        const double cosine = nax * nbx + nay * nby;
        if (1.0 + cosine >= 0.5) {
            const double f = side / (1.0 + cosine);
            out.push_back(x + f * (nax + nbx));
            out.push_back(y + f * (nay + nby));
        } else {
            out.push_back(x + side * nax);
            out.push_back(y + side * nay);
            out.push_back(x + side * nbx);
            out.push_back(y + side * nby);
        }
    }
    return true;
}

int Exporter::colourByte(double c)
{
    if (!(c > 0.0))
        return 0;
    if (!(c < 1.0))
        return 255;
    return int(std::lround(c * 255.0));
}

void Exporter::appendNumber(std::string& out, double v, int decimals)
{
    static const double scales[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    decimals = std::min(std::max(decimals, 0), 6);
    if (!std::isfinite(v))
        v = 0.0;
    // Beyond 1e12 the digits after the point do not matter; the integer part
    // of such a value still fits in 64 bits once scaled.
    v = std::min(std::max(v, -1.0e12), 1.0e12);
    const std::int64_t scaled = std::llround(v * scales[decimals]);
    std::uint64_t magnitude = scaled < 0 ? std::uint64_t(-scaled) : std::uint64_t(scaled);
    if (magnitude == 0) {
        out += '0';
        return;
    }
    if (scaled < 0)
        out += '-';
    char digits[32];
    int n = 0;
    int fraction = decimals;
    // Trailing zeros of the fraction are not written.
    while (fraction > 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        --fraction;
    }
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (fraction > 0) {
        while (n < fraction)
            digits[n++] = '0';
        for (int i = n - 1; i >= fraction; --i)
            out += digits[i];
        out += '.';
        for (int i = fraction - 1; i >= 0; --i)
            out += digits[i];
    } else {
        for (int i = n - 1; i >= 0; --i)
            out += digits[i];
    }
}

} // namespace ombrex
