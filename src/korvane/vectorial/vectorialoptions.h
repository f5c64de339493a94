// Named values for vectorial snapshots (EPS, PS, XFig, PDF and SVG output of
// the viewer): the option bits and the polygon sorting methods accepted by
// Korvane::exportVectorialSnapshot().
#ifndef KORVANE_VECTORIAL_VECTORIALOPTIONS_H
#define KORVANE_VECTORIAL_VECTORIALOPTIONS_H

namespace korvane {
/// The choices of a vectorial snapshot, for Korvane::exportVectorialSnapshot():
/// \code
/// viewer->exportVectorialSnapshot("figure.eps", "EPS",
///                                 korvane::Vectorial::RemoveHidden | korvane::Vectorial::TightenBBox,
///                                 korvane::Vectorial::BSPSort, &error);
/// \endcode
namespace Vectorial {

/// Option bits, combined with |. Other bits have no meaning and are ignored.
enum Option {
    RemoveHidden = 1,     ///< drop the parts hidden by nearer polygons
    CullBackFaces = 4,    ///< drop polygons seen from behind
    BlackAndWhite = 8,    ///< black lines and points, white polygons
    ColorBackground = 16, ///< paint the background with the clear colour (all formats but XFig)
    TightenBBox = 32      ///< fit the bounding box to the drawn scene instead of the window
};

/// How polygons are ordered from back to front (a vector file has no depth
/// buffer: what is written last covers the rest).
enum SortMethod {
    NoSorting = 0,              ///< drawing order
    BSPSort = 1,                ///< binary space partition: exact, may split polygons
    TopologicalSort = 2,        ///< occlusion graph
    AdvancedTopologicalSort = 3 ///< occlusion graph, splitting polygons to break cycles
};

} // namespace Vectorial
} // namespace korvane

#endif
