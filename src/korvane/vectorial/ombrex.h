// The vectorial renderer's entry point and its parameter record. OmbrexRun
// lets a callback draw the scene in OpenGL feedback mode, parses the feedback
// buffer into primitives, optionally culls back faces, sorts the primitives
// back to front, optionally removes hidden ones, and writes an EPS, PS,
// XFig 3.2, PDF or SVG file. Failures are thrown as std::runtime_error.
#ifndef KORVANE_VECTORIAL_OMBREX_H
#define KORVANE_VECTORIAL_OMBREX_H

#include <cstddef>
#include <string>

namespace ombrex {

// Sort methods (OmbrexParams::sortMethod).
constexpr int NoSorting = 0;
constexpr int BSPSort = 1;
constexpr int TopologicalSort = 2;
constexpr int AdvancedTopologicalSort = 3;

// Output formats (OmbrexParams::format). 3 is no format: it has always been
// refused, and callers may rely on that.
constexpr int EPS = 0;
constexpr int PS = 1;
constexpr int XFIG = 2;
constexpr int PDF = 4;
constexpr int SVG = 5;

// Option bits (OmbrexParams::options).
constexpr int RemoveHidden = 1;
constexpr int CullBackFaces = 4;
constexpr int BlackAndWhite = 8;
constexpr int ColorBackground = 16;
constexpr int TightenBBox = 32;

typedef void (*ProgressFunction)(float fraction, const std::string& label);
typedef void (*RenderCallback)(void* param);

class OmbrexParams
{
public:
    OmbrexParams();
    ~OmbrexParams();
    OmbrexParams(const OmbrexParams&) = delete;
    OmbrexParams& operator=(const OmbrexParams&) = delete;

    void setSortMethod(int method);
    void setFormat(int format);
    void setProgressFunction(ProgressFunction function);
    void setOption(int mask, bool on);
    bool isEnabled(int mask) const;

    // Stores a heap copy of name. Throws std::runtime_error for a name longer
    // than 10000 characters (the previous name is kept) or a null name.
    void setFilename(const char* name);

    // Forwards to progressFunction when there is one.
    void progress(float fraction, const std::string& label) const;

    int sortMethod;
    int format;
    ProgressFunction progressFunction;
    int options;
    char* filename;
    // About how many polygons each screen tile of the hidden-part removal
    // gets (VisibilityOptimizer::setPolygonsPerTile); 2,048 by default.
    std::size_t polygonsPerTile;
};

// Renders the scene drawn by render(renderParam) in the current OpenGL
// context into params.filename. Prints "Render aborted: <reason>" on standard
// output and rethrows when a stage fails.
void OmbrexRun(RenderCallback render, void* renderParam, OmbrexParams& params);

// The feedback-buffer size (in floats) the next render starts with. It starts
// at 1,000,000 and doubles, for the rest of the process, on every overflow.
int feedbackBufferSize();

// Inline members

inline void OmbrexParams::setSortMethod(int method) { sortMethod = method; }
inline void OmbrexParams::setFormat(int f) { format = f; }
inline void OmbrexParams::setProgressFunction(ProgressFunction function) { progressFunction = function; }
inline void OmbrexParams::setOption(int mask, bool on) { if (on) options |= mask; else options &= ~mask; }
inline bool OmbrexParams::isEnabled(int mask) const { return (options & mask) != 0; }
inline void OmbrexParams::progress(float fraction, const std::string& label) const
{
    if (progressFunction)
        progressFunction(fraction, label);
}

} // namespace ombrex

#endif
