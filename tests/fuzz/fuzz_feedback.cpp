// Fuzz target of the vectorial renderer's stages after the capture. The
// input is a flag byte followed by float words laid out as OpenGL leaves them
// in a GL_3D_COLOR feedback buffer.
//
// Flag bits: 1 cull back faces, 2 remove hidden parts, 4 tight bounding box,
// 8 black and white, 16 background colour, 32 and 64 the sort method (0 none,
// 1 BSP, 2 topological, 3 advanced topological), 128 raw buffer.
//
// Raw buffer: the words go unchanged to the parser, which must refuse or read
// any buffer without reading outside it.
//
// Otherwise the words are first given the values OpenGL can write: the token
// structure is kept, vertex coordinates are made finite and clamped to the
// window range (x and y within +-16384, the largest viewport, z within [0, 1])
// and colours to [0, 1]. Those words are parsed, the primitives optionally
// culled, sorted, optionally cleared of hidden parts and written by every
// exporter (EPS, PS, XFig, PDF, SVG) to /dev/null.
//
// A stage may refuse the data with std::runtime_error (a corrupted buffer, a
// degenerate vector); anything else (a crash, a sanitizer report, a leak, a
// progress fraction outside [0, 1], a refused buffer that left primitives
// behind) is a failure.
#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/feedbackparser.h>
#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/optimizer.h>
#include <korvane/vectorial/primitive.h>
#include <korvane/vectorial/sortmethod.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ombrex;

// Progress fractions must stay within [0, 1]: the progress dialog of the
// viewer shows them as a percentage.
void checkProgress(float fraction, const std::string& label)
{
    if (!(fraction >= 0.0f && fraction <= 1.0f)) {
        std::fprintf(stderr, "progress fraction %g out of [0, 1] for \"%s\"\n", double(fraction),
                     label.c_str());
        std::abort();
    }
}

void deleteAll(PrimitiveList& list)
{
    for (Primitive* p : list)
        delete p;
    list.clear();
}

constexpr int vertexWords = 7;
constexpr float windowLimit = 16384.0f;

float clampWord(float w, float lo, float hi)
{
    return std::isfinite(w) ? std::min(std::max(w, lo), hi) : 0.0f;
}

int tokenOf(float w)
{
    return std::isfinite(w) && std::fabs(w) < 1.0e6f ? int(std::lround(w)) : -1;
}

// Copies `count` vertices from words[i] on into out with the values OpenGL
// can give; false when the words run out first.
bool copyVertices(const std::vector<float>& words, std::size_t& i, int count,
                  std::vector<float>& out)
{
    if (words.size() - i < std::size_t(count) * vertexWords)
        return false;
    for (int v = 0; v < count; ++v, i += vertexWords) {
        out.push_back(clampWord(words[i], -windowLimit, windowLimit));
        out.push_back(clampWord(words[i + 1], -windowLimit, windowLimit));
        for (int k = 2; k < vertexWords; ++k)
            out.push_back(clampWord(words[i + k], 0.0f, 1.0f));
    }
    return true;
}

// The feedback buffer OpenGL could have written with the token structure of
// words. A primitive cut short by the end of the input is dropped.
std::vector<float> asFeedback(const std::vector<float>& words)
{
    std::vector<float> out;
    std::size_t i = 0;
    while (i < words.size()) {
        const std::size_t start = out.size();
        const int token = tokenOf(words[i++]);
        out.push_back(float(token));
        bool complete = true;
        switch (token) {
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            complete = copyVertices(words, i, 1, out);
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            complete = copyVertices(words, i, 2, out);
            break;
        case GL_POLYGON_TOKEN: {
            // Clipping a triangle by the six frustum planes leaves from three
            // to nine vertices.
            int n = i < words.size() ? tokenOf(words[i++]) : 0;
            if (n < 3 || n > 9)
                n = 3 + std::abs(n % 7);
            out.push_back(float(n));
            complete = copyVertices(words, i, n, out);
            break;
        }
        case GL_PASS_THROUGH_TOKEN:
            complete = i < words.size();
            if (complete)
                out.push_back(clampWord(words[i++], -1.0e6f, 1.0e6f));
            break;
        default:
            out.back() = 0.0f; // a word the parser skips
            break;
        }
        if (!complete) {
            out.resize(start);
            break;
        }
    }
    return out;
}

std::unique_ptr<SortMethod> makeSort(int method)
{
    switch (method) {
    case NoSorting:
        return std::unique_ptr<SortMethod>(new DontSortMethod());
    case BSPSort:
        return std::unique_ptr<SortMethod>(new BSPSortMethod());
    default: {
        std::unique_ptr<TopologicalSortMethod> sort(new TopologicalSortMethod());
        sort->setAdvanced(method == AdvancedTopologicalSort);
        return std::unique_ptr<SortMethod>(sort.release());
    }
    }
}

std::unique_ptr<Exporter> makeExporter(int format)
{
    switch (format) {
    case EPS:
        return std::unique_ptr<Exporter>(new EPSExporter());
    case PS:
        return std::unique_ptr<Exporter>(new PSExporter());
    case PDF:
        return std::unique_ptr<Exporter>(new PDFExporter());
    case SVG:
        return std::unique_ptr<Exporter>(new SVGExporter());
    default:
        return std::unique_ptr<Exporter>(new FIGExporter());
    }
}

// One render of the words with one sort method.
void render(const std::vector<float>& words, int method, unsigned flags)
{
    OmbrexParams params;
    params.setProgressFunction(checkProgress);
    params.setSortMethod(method);
    params.setOption(CullBackFaces, flags & 1);
    params.setOption(RemoveHidden, flags & 2);
    params.setOption(TightenBBox, flags & 4);
    params.setOption(BlackAndWhite, flags & 8);
    params.setOption(ColorBackground, flags & 16);

    // The parser rewrites depths in place: each method gets its own copy.
    std::vector<float> buffer(words);
    PrimitiveList list;
    FeedbackParser parser;
    try {
        parser.parse(buffer.data(), int(buffer.size()), list, params);
    } catch (const std::runtime_error&) {
        // Refused before anything was appended.
        if (!list.empty()) {
            std::fprintf(stderr, "parser refused the buffer but kept %zu primitives\n",
                         list.size());
            std::abort();
        }
        return;
    }

    try {
        if (params.isEnabled(CullBackFaces)) {
            BackFaceCullingOptimizer culling;
            culling.optimize(list, params);
        }
        makeSort(method)->sort(list, params);
        if (params.isEnabled(RemoveHidden)) {
            VisibilityOptimizer visibility;
            visibility.optimize(list, params);
        }
        for (int format : {EPS, PS, XFIG, PDF, SVG}) {
            std::unique_ptr<Exporter> exporter = makeExporter(format);
            if (params.isEnabled(TightenBBox))
                exporter->setBoundingBox(parser.xmin(), parser.ymin(), parser.xmax(),
                                         parser.ymax());
            else
                exporter->setBoundingBox(0.0f, 0.0f, 640.0f, 480.0f);
            exporter->setBlackAndWhite(params.isEnabled(BlackAndWhite));
            exporter->setColorBackground(params.isEnabled(ColorBackground));
            exporter->setBackgroundColor(0.2f, 0.3f, 0.4f);
            exporter->exportFile("/dev/null", list, params);
        }
    } catch (const std::runtime_error&) {
        // A stage may refuse degenerate geometry; the list still owns every
        // live primitive, which the leak check verifies.
    }
    deleteAll(list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned flags = data[0];
    std::vector<float> words((size - 1) / sizeof(float));
    if (!words.empty())
        std::memcpy(words.data(), data + 1, words.size() * sizeof(float));

    if (flags & 128) {
        OmbrexParams params;
        params.setProgressFunction(checkProgress);
        PrimitiveList list;
        FeedbackParser parser;
        try {
            parser.parse(words.data(), int(words.size()), list, params);
        } catch (const std::runtime_error&) {
            if (!list.empty())
                std::abort();
        }
        deleteAll(list);
        return 0;
    }

    render(asFeedback(words), int(flags >> 5) & 3, flags);
    return 0;
}
