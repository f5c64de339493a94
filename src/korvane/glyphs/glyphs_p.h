// Static glyphs drawn with OpenGL in the current model-view frame (internal,
// not installed): arrows, the world axes with their letters, a square grid and
// the camera glyph. They hold no object state, so the frames and camera code
// can draw them without a viewer; Korvane::drawArrow/drawAxis/drawGrid and
// Camera::drawCamera forward to these functions.
//
// Every function needs a current OpenGL context.
#ifndef KORVANE_GLYPHS_GLYPHS_P_H
#define KORVANE_GLYPHS_GLYPHS_P_H

namespace korvane {

class Vec;

namespace glyphs {

// Arrow along +Z from the origin, `length` long. A negative radius means
// 0.05 * length. The length must be positive (it divides the head proportions).
void drawArrow(float length, float radius, int nbSubdivisions);

// Arrow from `from` to `to` (which must differ).
void drawArrow(const Vec& from, const Vec& to, float radius, int nbSubdivisions);

// The three world axes as coloured arrows with their letters X, Y, Z drawn as
// lines. Leaves lighting and colour material enabled.
void drawAxis(float length);

// A square grid of half size `size` in the plane z = 0, with nbSubdivisions
// cells along each side. Leaves lighting disabled.
void drawGrid(float size, int nbSubdivisions);

// The camera glyph: a wire pyramid from the origin to a view rectangle at
// z = -dist, with a filled "up" arrow above the rectangle. Leaves lighting
// disabled, the polygon mode filled and the line width 1.
void drawCamera(float scale, float aspectRatio, float fieldOfView);

} // namespace glyphs
} // namespace korvane

#endif
