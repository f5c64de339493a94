// The common export driver: opens the file, writes header, primitives in list
// order and footer, and reports progress about 200 times per file.
#include <korvane/vectorial/exporter.h>

#include <korvane/vectorial/ombrex.h>

#include <clocale>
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

Exporter::Exporter()
    : clearColor_{0.0f, 0.0f, 0.0f}, pointSize_(1.0f),
      xmin_(0.0f), xmax_(0.0f), ymin_(0.0f), ymax_(0.0f),
      colorBackground_(false), blackAndWhite_(false)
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

void Exporter::exportFile(const char* filename, const PrimitiveList& list,
                          const OmbrexParams& params)
{
    const std::string name = filename ? filename : "";
    FILE* file = filename ? std::fopen(filename, "w") : nullptr;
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

} // namespace ombrex
