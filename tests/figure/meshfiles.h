// A small scene and its files for the korvane-figure tests: two boxes and a
// slanted plate, one in front of the other from the usual views, written as
// OBJ, ASCII and binary PLY and STL, OFF and glTF by plain code, so that the
// tests depend on no sample file. Quads are kept in the formats that have
// them; STL and glTF get each quad cut along the same diagonal.
#ifndef KORVANE_TESTS_MESHFILES_H
#define KORVANE_TESTS_MESHFILES_H

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <QVector>

#include <array>
#include <cmath>

namespace meshfiles {

// Builds one small scene in memory and turns it into the bytes of several mesh formats.
// testScenePart makes a part, with addBox for the boxes, and testScene joins both parts; a writer
// then takes the finished Scene and returns a QByteArray, which save puts on disk. OBJ, OFF and
// PLY write the quads as they are, while STL and glTF go through triangles(). Faces name vertices
// by zero-based index, so vertices must keep their places once a quad refers to them.
struct Scene
{
    QVector<std::array<float, 3>> vertices;
    QVector<std::array<int, 4>> quads; // counter-clockwise seen from outside
    // Optional per-vertex colours (0-255), for the colour tests.
    QVector<std::array<int, 3>> colors;

    // Cuts each quad from its first to its third corner: {0, 2, 3, 1} gives {0, 2, 3} and {0, 3,
    // 1}. Both halves keep the quad's winding, so their normals stay outward.
    QVector<std::array<int, 3>> triangles() const
    {
        QVector<std::array<int, 3>> t;
        for (const auto& q : quads) {
            t.push_back({q[0], q[1], q[2]});
            t.push_back({q[0], q[2], q[3]});
        }
        return t;
    }
    // The cross product of the two edges leaving the first corner, scaled to length one. The
    // triangle must have some area, because the product's length is the divisor.
    std::array<float, 3> normal(const std::array<int, 3>& t) const
    {
        const auto &a = vertices[t[0]], &b = vertices[t[1]], &c = vertices[t[2]];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                  u[0] * v[1] - u[1] * v[0]};
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& x : n)
            x /= l;
        return n;
    }
};

inline void addBox(Scene& s, float cx, float cy, float cz, float hx, float hy, float hz)
{
    // Corners are numbered after those already in the scene: the second box gets base 8 and its
    // faces use vertices 8 to 15.
    const int base = s.vertices.size();
    // The bits of i choose the corner: bit 0 the side in x, bit 1 in y, bit 2 in z. Corner 5,
    // binary 101, lies at +hx, -hy, +hz.
    for (int i = 0; i < 8; ++i)
        s.vertices.push_back({cx + (i & 1 ? hx : -hx), cy + (i & 2 ? hy : -hy),
                              cz + (i & 4 ? hz : -hz)});
    // The faces are, in turn, -z, +z, -y, +y, -x and +x. The order of the corners within a face
    // decides where its normal points, so reversing one would turn that face inside out.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        s.quads.push_back({base + f[0], base + f[1], base + f[2], base + f[3]});
}

// Two boxes of different sizes, the small one standing in front of the big
// one, and a plate leaning through the space between them; the first part is
// the boxes, the second the plate.
inline Scene testScenePart(int part)
{
    Scene s;
    if (part == 0) {
        addBox(s, 0.0f, 0.0f, 0.0f, 1.0f, 0.8f, 0.6f);
        addBox(s, 0.9f, -0.3f, 1.3f, 0.35f, 0.5f, 0.35f);
    } else {
        // The four corners lie in one plane, so cutting the quad into triangles does not change
        // the surface. The plate has no thickness.
        s.vertices.push_back({-1.6f, -0.9f, 0.9f});
        s.vertices.push_back({0.2f, -0.9f, 1.1f});
        s.vertices.push_back({0.2f, 0.9f, 0.7f});
        s.vertices.push_back({-1.6f, 0.9f, 0.5f});
        s.quads.push_back({0, 1, 2, 3});
    }
    return s;
}

inline Scene testScene()
{
    Scene s = testScenePart(0);
    const Scene plate = testScenePart(1);
    // Taken before the plate's vertices are appended: the boxes hold 16, so the plate's quad {0,
    // 1, 2, 3} becomes {16, 17, 18, 19}.
    const int base = s.vertices.size();
    s.vertices += plate.vertices;
    for (auto q : plate.quads) {
        for (int& i : q)
            i += base;
        s.quads.push_back(q);
    }
    return s;
}

// Replaces an existing file. False when the file cannot be opened, as in a missing folder, or when
// not all bytes are taken.
inline bool save(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Nine significant digits are enough to read back the very same float, so the text formats hold
// the same coordinates as the binary ones.
inline QByteArray number(float v)
{
    return QByteArray::number(double(v), 'g', 9);
}

inline QByteArray obj(const Scene& s)
{
    QByteArray out = "# test scene\n";
    for (const auto& v : s.vertices)
        out += "v " + number(v[0]) + ' ' + number(v[1]) + ' ' + number(v[2]) + '\n';
    // OBJ counts vertices from 1: the quad {0, 2, 3, 1} is written as f 1 3 4 2.
    for (const auto& q : s.quads)
        out += "f " + QByteArray::number(q[0] + 1) + ' ' + QByteArray::number(q[1] + 1) + ' '
               + QByteArray::number(q[2] + 1) + ' ' + QByteArray::number(q[3] + 1) + '\n';
    return out;
}

inline QByteArray off(const Scene& s)
{
    QByteArray out = "OFF\n" + QByteArray::number(s.vertices.size()) + ' '
                     + QByteArray::number(s.quads.size()) + " 0\n";
    for (const auto& v : s.vertices)
        out += number(v[0]) + ' ' + number(v[1]) + ' ' + number(v[2]) + '\n';
    for (const auto& q : s.quads)
        out += "4 " + QByteArray::number(q[0]) + ' ' + QByteArray::number(q[1]) + ' '
               + QByteArray::number(q[2]) + ' ' + QByteArray::number(q[3]) + '\n';
    return out;
}

// Declares the properties in the order in which plyAscii and plyBinary write the values. Both test
// colors for emptiness just as this does, so the three must be changed together.
inline QByteArray plyHeader(const Scene& s, const char* format)
{
    QByteArray h = QByteArray("ply\nformat ") + format + " 1.0\nelement vertex "
                   + QByteArray::number(s.vertices.size())
                   + "\nproperty float x\nproperty float y\nproperty float z\n";
    if (!s.colors.isEmpty())
        h += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    h += "element face " + QByteArray::number(s.quads.size())
         + "\nproperty list uchar int vertex_indices\nend_header\n";
    return h;
}

inline QByteArray plyAscii(const Scene& s)
{
    QByteArray out = plyHeader(s, "ascii");
    for (int i = 0; i < s.vertices.size(); ++i) {
        const auto& v = s.vertices[i];
        out += number(v[0]) + ' ' + number(v[1]) + ' ' + number(v[2]);
        // A scene with colours needs one for each vertex, since the list is indexed by the vertex
        // number.
        if (!s.colors.isEmpty())
            for (int c : s.colors[i])
                out += ' ' + QByteArray::number(c);
        out += '\n';
    }
    for (const auto& q : s.quads)
        out += "4 " + QByteArray::number(q[0]) + ' ' + QByteArray::number(q[1]) + ' '
               + QByteArray::number(q[2]) + ' ' + QByteArray::number(q[3]) + '\n';
    return out;
}

inline QByteArray plyBinary(const Scene& s)
{
    QByteArray out = plyHeader(s, "binary_little_endian");
    QDataStream d(&out, QIODevice::Append);
    // QDataStream writes big-endian numbers, and floats as doubles, unless told otherwise. With
    // these settings a vertex takes 12 bytes, or 15 with colours, and a quad 17: the count byte
    // and four 4-byte indices.
    d.setByteOrder(QDataStream::LittleEndian);
    d.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (int i = 0; i < s.vertices.size(); ++i) {
        for (float x : s.vertices[i])
            d << x;
        if (!s.colors.isEmpty())
            for (int c : s.colors[i])
                d << quint8(c);
    }
    for (const auto& q : s.quads) {
        d << quint8(4);
        for (int i : q)
            d << qint32(i);
    }
    return out;
}

inline QByteArray stlAscii(const Scene& s)
{
    QByteArray out = "solid scene\n";
    for (const auto& t : s.triangles()) {
        const auto n = s.normal(t);
        out += "facet normal " + number(n[0]) + ' ' + number(n[1]) + ' ' + number(n[2])
               + "\n outer loop\n";
        for (int i : t) {
            const auto& v = s.vertices[i];
            out += "  vertex " + number(v[0]) + ' ' + number(v[1]) + ' ' + number(v[2]) + '\n';
        }
        out += " endloop\nendfacet\n";
    }
    return out + "endsolid scene\n";
}

inline QByteArray stlBinary(const Scene& s)
{
    // The 80-byte header must not start with "solid", the ASCII keyword.
    QByteArray out(80, ' ');
    out.replace(0, 11, "binary test");
    QDataStream d(&out, QIODevice::Append);
    d.setByteOrder(QDataStream::LittleEndian);
    d.setFloatingPointPrecision(QDataStream::SinglePrecision);
    const auto triangles = s.triangles();
    d << quint32(triangles.size());
    for (const auto& t : triangles) {
        for (float x : s.normal(t))
            d << x;
        for (int i : t)
            for (float x : s.vertices[i])
                d << x;
        // Ends the facet's 50 bytes: 12 floats of 4 bytes and this 2-byte field. The whole scene's
        // 26 triangles make a file of 84 + 26 * 50 = 1384 bytes.
        d << quint16(0);
    }
    return out;
}

// glTF 2.0 with its buffer embedded as a data URI: float positions and
// unsigned 16-bit triangle indices.
inline QByteArray gltf(const Scene& s)
{
    QByteArray buffer;
    QDataStream d(&buffer, QIODevice::WriteOnly);
    d.setByteOrder(QDataStream::LittleEndian);
    d.setFloatingPointPrecision(QDataStream::SinglePrecision);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const auto& v : s.vertices)
        for (int k = 0; k < 3; ++k) {
            d << v[k];
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    const int positionBytes = buffer.size();
    const auto triangles = s.triangles();
    // The indices are cut to 16 bits, so the scene must stay below 65536 vertices.
    for (const auto& t : triangles)
        for (int i : t)
            d << quint16(i);
    // Measured before the padding, which belongs to neither view. The whole scene has 240 bytes of
    // positions and 78 * 2 = 156 of indices; an odd number of triangles would need two zero bytes
    // to reach a multiple of four.
    const int indexBytes = buffer.size() - positionBytes;
    while (buffer.size() % 4)
        buffer.append('\0');

    QByteArray json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                      "\"nodes\":[{\"mesh\":0}],"
                      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},"
                      "\"indices\":1,\"mode\":4}]}],";
    json += "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":"
            + QByteArray::number(s.vertices.size()) + ",\"type\":\"VEC3\",\"min\":["
            + number(lo[0]) + ',' + number(lo[1]) + ',' + number(lo[2]) + "],\"max\":["
            + number(hi[0]) + ',' + number(hi[1]) + ',' + number(hi[2]) + "]},"
            + "{\"bufferView\":1,\"componentType\":5123,\"count\":"
            + QByteArray::number(3 * triangles.size()) + ",\"type\":\"SCALAR\"}],";
    json += "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":"
            + QByteArray::number(positionBytes) + ",\"target\":34962},"
            + "{\"buffer\":0,\"byteOffset\":" + QByteArray::number(positionBytes)
            + ",\"byteLength\":" + QByteArray::number(indexBytes) + ",\"target\":34963}],";
    json += "\"buffers\":[{\"byteLength\":" + QByteArray::number(buffer.size())
            + ",\"uri\":\"data:application/octet-stream;base64," + buffer.toBase64() + "\"}]}\n";
    return json;
}

} // namespace meshfiles

#endif
