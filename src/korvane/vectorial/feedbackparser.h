// FeedbackParser: turns the flat float array of an OpenGL GL_3D_COLOR
// feedback buffer into points, segments and triangles. It also measures the
// extent of every vertex and rescales window depth to the unit of x and y,
// so that later stages compare depths and screen distances alike.
#ifndef KORVANE_VECTORIAL_FEEDBACKPARSER_H
#define KORVANE_VECTORIAL_FEEDBACKPARSER_H

#include <korvane/vectorial/primitive.h>

#include <functional>

namespace ombrex {

class OmbrexParams;

class FeedbackParser
{
public:
    FeedbackParser();

    // Reads the first count words of buffer, appends the primitives to list
    // in buffer order and rewrites the z values of the buffer in place.
    // Polygons of more than three vertices are cut into a fan of triangles
    // around their first vertex. A buffer that ends inside a primitive, a
    // vertex count that runs past the end, or a non-finite vertex word is
    // refused with std::runtime_error before anything is appended.
    // While it builds the primitives, the parser calls release(words), when
    // given, at each progress report with the number of leading words it
    // will not read again, so that the caller can return their memory as the
    // list grows beside the buffer.
    void parse(float* buffer, int count, PrimitiveList& list, const OmbrexParams& params,
               const std::function<void(int)>& release = nullptr);

    float xmin() const;
    float ymin() const;
    float zmin() const;
    float xmax() const;
    float ymax() const;
    float zmax() const;

    // What the last parse read, and how many of those were replaced by a
    // simpler primitive (a point for a segment, a segment or point for a
    // flat triangle, nothing for a polygon of fewer than three vertices).
    int pointsRead() const;
    int segmentsRead() const;
    int polygonsRead() const;
    int segmentsDegenerated() const;
    int polygonsDegenerated() const;

private:
    void reset();

    float xmin_, ymin_, zmin_;
    float xmax_, ymax_, zmax_;
    int points_;
    int segments_;
    int polygons_;
    int degeneratedSegments_;
    int degeneratedPolygons_;
};

inline float FeedbackParser::xmin() const { return xmin_; }
inline float FeedbackParser::ymin() const { return ymin_; }
inline float FeedbackParser::zmin() const { return zmin_; }
inline float FeedbackParser::xmax() const { return xmax_; }
inline float FeedbackParser::ymax() const { return ymax_; }
inline float FeedbackParser::zmax() const { return zmax_; }
inline int FeedbackParser::pointsRead() const { return points_; }
inline int FeedbackParser::segmentsRead() const { return segments_; }
inline int FeedbackParser::polygonsRead() const { return polygons_; }
inline int FeedbackParser::segmentsDegenerated() const { return degeneratedSegments_; }
inline int FeedbackParser::polygonsDegenerated() const { return degeneratedPolygons_; }

} // namespace ombrex

#endif
