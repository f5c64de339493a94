// The sort strategies of the vectorial renderer. Vector formats have no depth
// buffer, so the primitive list is reordered from back to front: a primitive
// written later paints over those written before. Strategies: no sorting, a
// BSP tree built from the polygons, and a topological sort of the occlusion
// graph (basic, or advanced with cycles broken by cutting primitives).
#ifndef KORVANE_VECTORIAL_SORTMETHOD_H
#define KORVANE_VECTORIAL_SORTMETHOD_H

#include <korvane/vectorial/primitive.h>

namespace ombrex {

class OmbrexParams;

class SortMethod
{
public:
    virtual ~SortMethod();
    // Reorders the list back to front; may replace, delete or add
    // primitives. On failure the exception propagates and the list still
    // owns every live primitive (in some order).
    virtual void sort(PrimitiveList& primitives, OmbrexParams& params) = 0;
};

// Keeps the drawing order.
class DontSortMethod : public SortMethod
{
public:
    void sort(PrimitiveList& primitives, OmbrexParams& params) override;
};

// A BSP tree of the polygons' planes; polygons and segments that cross a
// plane are cut there. Progress label "BSP Construction".
class BSPSortMethod : public SortMethod
{
public:
    void sort(PrimitiveList& primitives, OmbrexParams& params) override;
};

// Writes every primitive after all primitives that lie behind it. The basic
// variant keeps primitives whole; the advanced one breaks occlusion cycles by
// cutting a primitive along the plane of a polygon of the cycle. Progress
// labels "Topological sort" and "Advanced topological sort".
class TopologicalSortMethod : public SortMethod
{
public:
    TopologicalSortMethod();
    void sort(PrimitiveList& primitives, OmbrexParams& params) override;

    bool advanced() const;
    void setAdvanced(bool advanced);

    // What the advanced variant's last sort did with the cycles of the
    // occlusion graph: how many the search met, how many a cut along the
    // plane of the cycle's first polygon broke, a cut along another of its
    // polygons' planes, the cut of all its elements along all its polygons'
    // planes, and how many were left (one overlap then drawn in the wrong
    // order). A cycle met again after a cut counts again.
    struct CycleCounts
    {
        std::size_t met = 0;
        std::size_t brokenByFirstPlane = 0;
        std::size_t brokenByOtherPlane = 0;
        std::size_t brokenByAllPlanes = 0;
        std::size_t left = 0;
    };
    const CycleCounts& cycleCounts() const;

private:
    bool advanced_;
    CycleCounts cycles_;
};

inline SortMethod::~SortMethod() = default;

inline void DontSortMethod::sort(PrimitiveList&, OmbrexParams&) {}

inline TopologicalSortMethod::TopologicalSortMethod() : advanced_(false) {}
inline bool TopologicalSortMethod::advanced() const { return advanced_; }
inline void TopologicalSortMethod::setAdvanced(bool advanced) { advanced_ = advanced; }
inline const TopologicalSortMethod::CycleCounts& TopologicalSortMethod::cycleCounts() const { return cycles_; }

} // namespace ombrex

#endif
