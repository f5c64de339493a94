// BackFaceCullingOptimizer: drops the polygons seen from behind, those whose
// window-space vertices turn clockwise (OpenGL's default front faces turn
// counter-clockwise).
#include <korvane/vectorial/optimizer.h>

#include <algorithm>

namespace ombrex {

namespace {

// True as soon as one corner turns clockwise.
bool isBackFace(const Polygone& p)
{
    const int n = p.vertexCount();
    for (int i = 1; i <= n; ++i) {
        const Vector3 e1 = p.vertex(i) - p.vertex(i - 1);
        const Vector3 e2 = p.vertex(i + 1) - p.vertex(i);
        if ((e2 ^ e1).z() > 0.0)
            return true;
    }
    return false;
}

} // namespace

void BackFaceCullingOptimizer::optimize(PrimitiveList& primitives, OmbrexParams&)
{
    for (Primitive*& entry : primitives) {
        const Polygone* p = dynamic_cast<const Polygone*>(entry);
        if (p && p->vertexCount() > 0 && isBackFace(*p)) {
            delete entry;
            entry = nullptr;
        }
    }
    primitives.erase(std::remove(primitives.begin(), primitives.end(), nullptr), primitives.end());
}

} // namespace ombrex
