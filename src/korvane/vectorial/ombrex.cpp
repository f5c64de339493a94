// OmbrexParams and OmbrexRun: the order of the renderer's stages, the capture
// of the scene in OpenGL feedback mode with a buffer that grows for the rest
// of the process, and the error path that reports "Render aborted: ".
#include <korvane/vectorial/ombrex.h>

#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/feedbackparser.h>
#include <korvane/vectorial/optimizer.h>
#include <korvane/vectorial/primitive.h>
#include <korvane/vectorial/sortmethod.h>

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define KORVANE_FEEDBACK_MAPPING 1
#endif

namespace ombrex {

namespace {

// Feedback-buffer size in floats; only grows, and is kept for later renders.
int feedbackSize = 1000000;

constexpr std::size_t maxFilenameLength = 10000;

// Leaves feedback mode if a render callback fails while OpenGL is in it, so
// that OpenGL never writes into a buffer that has been freed.
class RenderModeGuard
{
public:
    RenderModeGuard() = default;
    ~RenderModeGuard()
    {
        if (active_)
            glRenderMode(GL_RENDER);
    }
    RenderModeGuard(const RenderModeGuard&) = delete;
    RenderModeGuard& operator=(const RenderModeGuard&) = delete;
    void setActive(bool on) { active_ = on; }

private:
    bool active_ = false;
};

// Deletes the primitives still owned by a list.
class ListOwner
{
public:
    explicit ListOwner(PrimitiveList& list) : list_(list) {}
    ~ListOwner()
    {
        for (Primitive* p : list_)
            delete p;
        list_.clear();
    }
    ListOwner(const ListOwner&) = delete;
    ListOwner& operator=(const ListOwner&) = delete;

private:
    PrimitiveList& list_;
};

// The feedback buffer. Where the system maps memory, it is a mapping of its
// own rather than a heap block: only the pages OpenGL writes become resident
// (a scene of 983,040 triangles writes 90 MB of its 128 MB buffer), and the
// pages the parser has read go back to the system while the primitive list
// grows, instead of the whole buffer staying until the end of the parse.
class FeedbackBuffer
{
public:
    // Throws "Out of memory during feedback buffer allocation." on failure.
    explicit FeedbackBuffer(int words);
    ~FeedbackBuffer();
    FeedbackBuffer(const FeedbackBuffer&) = delete;
    FeedbackBuffer& operator=(const FeedbackBuffer&) = delete;

    float* data() const { return data_; }
    // Gives back the whole pages that lie before word `words`; they must not
    // be read again.
    void releaseBefore(int words);

private:
    float* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t released_ = 0; // bytes given back from the start
};

FeedbackBuffer::FeedbackBuffer(int words) : bytes_(std::size_t(words) * sizeof(float))
{
#ifdef KORVANE_FEEDBACK_MAPPING
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED)
        data_ = static_cast<float*>(p);
#else
    data_ = new (std::nothrow) float[std::size_t(words)];
#endif
    if (!data_)
        throw std::runtime_error("Out of memory during feedback buffer allocation.");
}

FeedbackBuffer::~FeedbackBuffer()
{
#ifdef KORVANE_FEEDBACK_MAPPING
    if (bytes_ > released_)
        munmap(reinterpret_cast<char*>(data_) + released_, bytes_ - released_);
#else
    delete[] data_;
#endif
}

void FeedbackBuffer::releaseBefore(int words)
{
#ifdef KORVANE_FEEDBACK_MAPPING
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t end = std::min(bytes_, std::size_t(words) * sizeof(float)) / page * page;
    if (end > released_ && munmap(reinterpret_cast<char*>(data_) + released_, end - released_) == 0)
        released_ = end;
#else
    (void)words;
#endif
}

// Draws the scene into a feedback buffer until it fits and returns the number
// of words written.
int capture(RenderCallback render, void* renderParam, std::unique_ptr<FeedbackBuffer>& buffer)
{
    for (;;) {
        buffer.reset();
        buffer.reset(new (std::nothrow) FeedbackBuffer(feedbackSize));
        if (!buffer)
            throw std::runtime_error("Out of memory during feedback buffer allocation.");

        RenderModeGuard guard;
        glFeedbackBuffer(feedbackSize, GL_3D_COLOR, buffer->data());
        glRenderMode(GL_FEEDBACK);
        GLint mode = 0;
        glGetIntegerv(GL_RENDER_MODE, &mode);
        if (mode != GL_FEEDBACK) {
            glRenderMode(GL_RENDER);
            throw std::runtime_error("Could not enter OpenGL feedback mode (is an OpenGL "
                                     "compatibility context current?).");
        }
        guard.setActive(true);
        render(renderParam);
        guard.setActive(false);
        const GLint count = glRenderMode(GL_RENDER);
        if (count >= 0)
            return count;

        if (feedbackSize > INT_MAX / 2)
            throw std::runtime_error("Out of memory during feedback buffer allocation.");
        feedbackSize *= 2;
    }
}

std::unique_ptr<SortMethod> makeSortMethod(int method)
{
    switch (method) {
    case NoSorting:
        return std::unique_ptr<SortMethod>(new DontSortMethod());
    case BSPSort:
        return std::unique_ptr<SortMethod>(new BSPSortMethod());
    case TopologicalSort:
    case AdvancedTopologicalSort: {
        TopologicalSortMethod* sort = new TopologicalSortMethod();
        sort->setAdvanced(method == AdvancedTopologicalSort);
        return std::unique_ptr<SortMethod>(sort);
    }
    default:
        throw std::runtime_error("Unknown sorting method.");
    }
}

std::unique_ptr<Exporter> makeExporter(int format)
{
    switch (format) {
    case EPS:
        return std::unique_ptr<Exporter>(new EPSExporter());
    case PS:
        return std::unique_ptr<Exporter>(new PSExporter());
    case XFIG:
        return std::unique_ptr<Exporter>(new FIGExporter());
    case PDF:
        return std::unique_ptr<Exporter>(new PDFExporter());
    case SVG:
        return std::unique_ptr<Exporter>(new SVGExporter());
    default:
        throw std::runtime_error("Sorry, this output format is not handled now. "
                                 "Only EPS and PS are currently supported.");
    }
}

void run(RenderCallback render, void* renderParam, OmbrexParams& params)
{
    if (!render)
        throw std::runtime_error("No render callback.");

    params.progress(0.0f, "Rendering");
    std::unique_ptr<FeedbackBuffer> buffer;
    const int count = capture(render, renderParam, buffer);

    PrimitiveList list;
    ListOwner owner(list);
    FeedbackParser parser;
    FeedbackBuffer& words = *buffer;
    parser.parse(words.data(), count, list, params, [&words](int read) { words.releaseBefore(read); });
    buffer.reset();

    if (params.isEnabled(CullBackFaces)) {
        BackFaceCullingOptimizer culling;
        culling.optimize(list, params);
    }

    std::unique_ptr<SortMethod> sort = makeSortMethod(params.sortMethod);
    sort->sort(list, params);

    if (params.isEnabled(RemoveHidden)) {
        VisibilityOptimizer visibility;
        visibility.setPolygonsPerTile(params.polygonsPerTile);
        visibility.optimize(list, params);
    }

    std::unique_ptr<Exporter> exporter = makeExporter(params.format);

    GLfloat clearColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GLfloat viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glGetFloatv(GL_VIEWPORT, viewport);

    if (params.isEnabled(TightenBBox))
        exporter->setBoundingBox(parser.xmin(), parser.ymin(), parser.xmax(), parser.ymax());
    else
        exporter->setBoundingBox(viewport[0], viewport[1], viewport[0] + viewport[2],
                                 viewport[1] + viewport[3]);

    exporter->setBlackAndWhite(params.isEnabled(BlackAndWhite));
    exporter->setColorBackground(params.isEnabled(ColorBackground));
    exporter->setBackgroundColor(clearColor[0], clearColor[1], clearColor[2]);

    exporter->exportFile(params.filename, list, params);
}

} // namespace

OmbrexParams::OmbrexParams()
    : sortMethod(BSPSort), format(EPS), progressFunction(nullptr), options(0), filename(nullptr),
      polygonsPerTile(VisibilityOptimizer::defaultPolygonsPerTile)
{
}

OmbrexParams::~OmbrexParams()
{
    delete[] filename;
}

void OmbrexParams::setFilename(const char* name)
{
    if (!name)
        throw std::runtime_error("OmbrexRun: no filename.");
    const std::size_t length = std::strlen(name);
    if (length > maxFilenameLength)
        throw std::runtime_error("OmbrexRun: filename too long.");
    // Copy before freeing: name may be the current filename itself.
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
        std::memcpy(copy, name, length + 1);
    delete[] filename;
    filename = copy;
    if (!filename)
        throw std::runtime_error("could not copy supplied filename. Out of memory ?");
}

int feedbackBufferSize()
{
    return feedbackSize;
}

void OmbrexRun(RenderCallback render, void* renderParam, OmbrexParams& params)
{
    try {
        run(render, renderParam, params);
    } catch (const std::exception& e) {
        std::printf("Render aborted: %s\n", e.what());
        std::fflush(stdout);
        throw std::runtime_error(e.what());
    }
}

} // namespace ombrex
