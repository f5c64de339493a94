// A render through the vectorial renderer's stages, one by one, as OmbrexRun
// runs them, ending with an exporter the caller set up (the options
// OmbrexRun does not offer, such as the growth of filled shapes). For the
// tests and benchmarks of PDF and SVG output; needs a current OpenGL context
// with a compatibility profile.
#ifndef KORVANE_TESTS_STAGEDEXPORT_H
#define KORVANE_TESTS_STAGEDEXPORT_H

#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/feedbackparser.h>
#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/optimizer.h>
#include <korvane/vectorial/sortmethod.h>

#include <QString>

#include <GL/gl.h>

#include <algorithm>
#include <vector>

namespace stagedexport {

// Captures what draw() draws, sorts it with the advanced topological sort
// and removes the hidden parts when `sort` is set (a scene that does not
// overlap itself needs neither), and writes it to path with the viewport as
// the box. False when the scene does not fit the buffer of four million
// words.
inline bool write(ombrex::RenderCallback draw, bool sort, ombrex::Exporter& exporter, const QString& path)
{
    using namespace ombrex;
    std::vector<float> buffer(4000000);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw(nullptr);
    const GLint count = glRenderMode(GL_RENDER);
    if (count < 0)
        return false;
    // Deletes the primitives however the stages end.
    struct Owned
    {
        PrimitiveList list;
        ~Owned()
        {
            for (Primitive* p : list)
                delete p;
        }
    } owned;
    PrimitiveList& list = owned.list;
    OmbrexParams params;
    FeedbackParser parser;
    parser.parse(buffer.data(), count, list, params);
    if (sort) {
        TopologicalSortMethod sorting;
        sorting.setAdvanced(true);
        sorting.sort(list, params);
        VisibilityOptimizer visibility;
        visibility.optimize(list, params);
    }
    GLfloat viewport[4];
    glGetFloatv(GL_VIEWPORT, viewport);
    exporter.setBoundingBox(viewport[0], viewport[1], viewport[0] + viewport[2], viewport[1] + viewport[3]);
    exporter.exportFile(path.toLocal8Bit().constData(), list, params);
    return true;
}

} // namespace stagedexport

#endif
