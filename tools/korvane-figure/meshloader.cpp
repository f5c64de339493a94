// Reading of mesh files through assimp. Only assimp parses files; this code
// turns its scene into flat triangle arrays and computes the normals itself,
// so that an OBJ, a PLY and an STL of the same surface give the same picture
// (their files carry different normals, or none).
#include "meshloader.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <array>
#include <cmath>

namespace {

using Vec3 = std::array<float, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 normalized(const Vec3& v)
{
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n <= 0.0f || !std::isfinite(n))
        return {0.0f, 0.0f, 1.0f};
    return {v[0] / n, v[1] / n, v[2] / n};
}

// The colour of a material when the file gave it one. assimp gives every
// mesh a material: the readers of files without materials (OFF, PLY, STL, a
// glTF primitive without one) make up one without a name or with assimp's
// default name, which is left out.
bool materialColor(const aiMaterial* material, Vec3& color)
{
    if (!material)
        return false;
    aiString name;
    if (material->Get(AI_MATKEY_NAME, name) != AI_SUCCESS || name.length == 0
        || QString::fromUtf8(name.C_Str()) == QLatin1String(AI_DEFAULT_MATERIAL_NAME))
        return false;
    aiColor4D c;
    if (material->Get(AI_MATKEY_BASE_COLOR, c) != AI_SUCCESS
        && material->Get(AI_MATKEY_COLOR_DIFFUSE, c) != AI_SUCCESS)
        return false;
    color = {c.r, c.g, c.b};
    return true;
}

// A key of a position for the smooth normals: vertices at the same place
// share one normal, whether or not the file shared them.
struct PositionKey
{
    float x, y, z;
    bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

uint qHash(const PositionKey& k, uint seed = 0)
{
    return qHashBits(&k, sizeof k, seed);
}

// Adding +0 turns -0 into +0, which compare equal but hash differently.
PositionKey keyOf(const float* p)
{
    return PositionKey{p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
}

} // namespace

void MeshBounds::add(const FigureMesh& mesh)
{
    for (int i = 0; i + 2 < mesh.positions.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            const float v = mesh.positions[i + k];
            if (empty || v < min[k])
                min[k] = v;
            if (empty || v > max[k])
                max[k] = v;
            if (k == 2)
                empty = false;
        }
}

bool loadMesh(const QString& fileName, const QColor& fallback, bool smooth, FigureMesh& mesh,
              QString& error)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        error = QStringLiteral("no such file");
        return false;
    }
    if (info.isDir()) {
        error = QStringLiteral("is a directory");
        return false;
    }
    QFile probe(fileName);
    if (!probe.open(QIODevice::ReadOnly)) {
        error = probe.errorString();
        return false;
    }
    probe.close();

    Assimp::Importer importer;
    // Lines and points are dropped by the reader itself.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_LINE | aiPrimitiveType_POINT);
    const aiScene* scene = importer.ReadFile(
        QFile::encodeName(fileName).constData(),
        aiProcess_PreTransformVertices | aiProcess_SortByPType
            | aiProcess_FindDegenerates | aiProcess_ValidateDataStructure);
    if (!scene) {
        QString reason = QString::fromLocal8Bit(importer.GetErrorString()).simplified();
        if (reason.isEmpty())
            reason = QStringLiteral("not a mesh file assimp can read");
        error = reason;
        return false;
    }

    const Vec3 fallbackColor = {float(fallback.redF()), float(fallback.greenF()),
                                float(fallback.blueF())};
    mesh = FigureMesh();
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* part = scene->mMeshes[m];
        if (!part || !part->mVertices)
            continue;
        Vec3 partColor = fallbackColor;
        const bool vertexColors = part->HasVertexColors(0);
        if (!vertexColors && part->mMaterialIndex < scene->mNumMaterials)
            materialColor(scene->mMaterials[part->mMaterialIndex], partColor);
        auto addVertex = [&](unsigned index, bool edge) {
            const aiVector3D& p = part->mVertices[index];
            mesh.positions << p.x << p.y << p.z;
            if (vertexColors) {
                const aiColor4D& c = part->mColors[0][index];
                mesh.colors << c.r << c.g << c.b;
            } else {
                mesh.colors << partColor[0] << partColor[1] << partColor[2];
            }
            mesh.edgeFlags << (edge ? 1 : 0);
        };
        for (unsigned f = 0; f < part->mNumFaces; ++f) {
            const aiFace& face = part->mFaces[f];
            const unsigned n = face.mNumIndices;
            if (n < 3 || !face.mIndices)
                continue;
            bool valid = true;
            for (unsigned k = 0; k < n && valid; ++k) {
                const unsigned index = face.mIndices[k];
                valid = index < part->mNumVertices && std::isfinite(part->mVertices[index].x)
                        && std::isfinite(part->mVertices[index].y)
                        && std::isfinite(part->mVertices[index].z);
            }
            if (!valid)
                continue;
            // Triangle (0, k, k + 1) of the fan: its edge k -> k + 1 is on
            // the polygon, 0 -> k only for the first triangle and
            // k + 1 -> 0 only for the last.
            for (unsigned k = 1; k + 1 < n; ++k) {
                addVertex(face.mIndices[0], k == 1);
                addVertex(face.mIndices[k], true);
                addVertex(face.mIndices[k + 1], k + 2 == n);
            }
        }
    }
    if (mesh.triangleCount() == 0) {
        error = QStringLiteral("the file holds no triangle");
        return false;
    }

    // Face normals, then (smooth) their area-weighted sums per position:
    // the cross product's length is twice the triangle's area.
    const int triangles = mesh.triangleCount();
    QVector<Vec3> faceNormals(triangles);
    for (int t = 0; t < triangles; ++t) {
        const float* p = mesh.positions.constData() + 9 * t;
        const Vec3 a = {p[0], p[1], p[2]}, b = {p[3], p[4], p[5]}, c = {p[6], p[7], p[8]};
        faceNormals[t] = cross(sub(b, a), sub(c, a));
    }
    mesh.normals.resize(mesh.positions.size());
    if (smooth) {
        QHash<PositionKey, Vec3> sums;
        for (int t = 0; t < triangles; ++t)
            for (int k = 0; k < 3; ++k) {
                const float* p = mesh.positions.constData() + 9 * t + 3 * k;
                Vec3& sum = sums[keyOf(p)];
                for (int i = 0; i < 3; ++i)
                    sum[i] += faceNormals[t][i];
            }
        for (int v = 0; v < 3 * triangles; ++v) {
            const float* p = mesh.positions.constData() + 3 * v;
            const Vec3 n = normalized(sums.value(keyOf(p)));
            for (int i = 0; i < 3; ++i)
                mesh.normals[3 * v + i] = n[i];
        }
    } else {
        for (int t = 0; t < triangles; ++t) {
            const Vec3 n = normalized(faceNormals[t]);
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 3; ++i)
                    mesh.normals[9 * t + 3 * k + i] = n[i];
        }
    }
    return true;
}
