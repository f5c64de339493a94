// Mesh files read through assimp into triangle lists ready to draw: world
// positions, the normals of the chosen shading and one colour per vertex.
#ifndef KORVANE_FIGURE_MESHLOADER_H
#define KORVANE_FIGURE_MESHLOADER_H

#include <QColor>
#include <QString>
#include <QVector>

struct FigureMesh
{
    // Three consecutive vertices per triangle; xyz for positions and
    // normals, rgb in 0..1 for colours.
    QVector<float> positions;
    QVector<float> normals;
    QVector<float> colors;
    // One per vertex: whether the edge from this vertex to the next one of
    // its triangle is an edge of the file's polygon (glEdgeFlag), so that
    // outlines do not show how polygons were cut into triangles.
    QVector<unsigned char> edgeFlags;
    int triangleCount() const { return positions.size() / 9; }
};

struct MeshBounds
{
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    bool empty = true;
    void add(const FigureMesh& mesh);
};

// Reads fileName into mesh. Node transforms are applied; polygons are cut
// into a fan of triangles (convex polygons, the faces of usual meshes, come
// out exact); lines and points are left out. Colours come from the file's
// vertex colours, else from its materials, else `fallback`. Normals are
// computed here from the triangles, the same for every file format: the face
// normal (flat), or the area-weighted mean of the faces meeting at a position
// (smooth). Returns false with a one-line reason in error (without the file
// name) when the file cannot be read or holds no triangle.
bool loadMesh(const QString& fileName, const QColor& fallback, bool smooth, FigureMesh& mesh,
              QString& error);

#endif
