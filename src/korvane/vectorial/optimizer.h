// Optional passes that shrink the primitive list before it is written: the
// removal of back faces (on the list as parsed, before sorting) and of
// primitives hidden behind nearer polygons (on the sorted list, which it
// walks from the nearest primitive to the farthest).
#ifndef KORVANE_VECTORIAL_OPTIMIZER_H
#define KORVANE_VECTORIAL_OPTIMIZER_H

#include <korvane/vectorial/primitive.h>

#include <cstddef>

namespace ombrex {

class OmbrexParams;

class Optimizer
{
public:
    // Filters the list in place; removed primitives are deleted.
    virtual void optimize(PrimitiveList& primitives, OmbrexParams& params) = 0;
    virtual ~Optimizer();
};

// Removes the polygons whose vertices turn clockwise on screen. Points and
// segments stay. The removed entries leave the list.
class BackFaceCullingOptimizer : public Optimizer
{
public:
    void optimize(PrimitiveList& primitives, OmbrexParams& params) override;
};

// Removes the segments and polygons that nearer polygons cover completely;
// the list must be sorted back to front. A removed primitive leaves a null
// entry, which the exporters skip. Points always stay, and nothing is cut.
// Progress label "Visibility optimization".
//
// Large scenes are split into screen tiles walked independently, on up to
// QThreadPool::globalInstance()->maxThreadCount() threads: a primitive is
// hidden when its part in every tile it touches is covered by the nearer
// polygons seen in that tile. The tiles follow from the scene alone, so the
// result is the same for any number of threads. A scene of fewer than twice
// polygonsPerTile() polygons is one tile, walked on the calling thread.
class VisibilityOptimizer : public Optimizer
{
public:
    static constexpr std::size_t defaultPolygonsPerTile = 2048;

    void optimize(PrimitiveList& primitives, OmbrexParams& params) override;

    // About how many polygons a tile gets (at least 1).
    std::size_t polygonsPerTile() const { return polygonsPerTile_; }
    void setPolygonsPerTile(std::size_t count) { polygonsPerTile_ = count ? count : 1; }

private:
    std::size_t polygonsPerTile_ = defaultPolygonsPerTile;
};

inline Optimizer::~Optimizer() = default;

} // namespace ombrex

#endif
