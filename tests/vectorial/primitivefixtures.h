// Small helpers shared by the sorting, positioning and optimizer tests:
// hand-built primitives, a list that deletes what it still holds, a recorder
// of progress reports and a capture of standard output.
#ifndef KORVANE_TESTS_PRIMITIVEFIXTURES_H
#define KORVANE_TESTS_PRIMITIVEFIXTURES_H

#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/primitive.h>

#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fixtures {

using namespace ombrex;

inline FeedbackVertex vtx(double x, double y, double z, float r = 0.5f, float g = 0.5f, float b = 0.5f)
{
    return FeedbackVertex(Vector3(x, y, z), r, g, b, 1.0f);
}

inline Polygone* triangle(const FeedbackVertex& a, const FeedbackVertex& b, const FeedbackVertex& c)
{
    return new Polygone(std::vector<FeedbackVertex>{a, b, c});
}

// A counter-clockwise triangle parallel to the screen at depth z.
inline Polygone* flatTriangle(double x0, double y0, double x1, double y1, double x2, double y2, double z)
{
    return triangle(vtx(x0, y0, z), vtx(x1, y1, z), vtx(x2, y2, z));
}

inline Segment* segment(const FeedbackVertex& a, const FeedbackVertex& b) { return new Segment(a, b); }
inline Point* point(double x, double y, double z) { return new Point(vtx(x, y, z)); }

// A primitive list that deletes the primitives it still holds.
struct OwnedList
{
    PrimitiveList list;
    OwnedList() = default;
    OwnedList(std::initializer_list<Primitive*> l) : list(l) {}
    ~OwnedList()
    {
        for (Primitive* p : list)
            delete p;
    }
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    std::size_t size() const { return list.size(); }
    Primitive* operator[](std::size_t i) const { return list[i]; }
};

// Records the progress reports of a stage.
struct ProgressLog
{
    static std::vector<std::pair<float, std::string>>& reports()
    {
        static std::vector<std::pair<float, std::string>> r;
        return r;
    }
    static void record(float fraction, const std::string& label) { reports().emplace_back(fraction, label); }
};

// Redirects standard output (C stdio) to a temporary file while alive.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        file_.open();
        saved_ = dup(fileno(stdout));
        dup2(file_.handle(), fileno(stdout));
    }
    ~StdoutCapture() { restore(); }
    // Stops the capture and returns what was written.
    QString text()
    {
        restore();
        file_.seek(0);
        return QString::fromUtf8(file_.readAll());
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        dup2(saved_, fileno(stdout));
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

} // namespace fixtures

#endif
