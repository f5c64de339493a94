// Optional passes that shrink the primitive list before it is written: the
// removal of back faces (on the list as parsed, before sorting) and of
// primitives hidden behind nearer polygons (on the sorted list, which it
// walks from the nearest primitive to the farthest).
#ifndef KORVANE_VECTORIAL_OPTIMIZER_H
#define KORVANE_VECTORIAL_OPTIMIZER_H

#include <korvane/vectorial/primitive.h>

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
class VisibilityOptimizer : public Optimizer
{
public:
    void optimize(PrimitiveList& primitives, OmbrexParams& params) override;
};

inline Optimizer::~Optimizer() = default;

} // namespace ombrex

#endif
