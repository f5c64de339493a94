// Selection in the Korvane viewer through OpenGL's selection render mode:
// a pick matrix around the pixel, the application's drawWithNames(), and the
// reading of the hit records, which keeps the name of the nearest object.
#include <korvane/base/logging_p.h>
#include <korvane/viewer/viewer.h>

#include <korvane/camera/camera.h>

#include <QMouseEvent>

#include <GL/glu.h>

using namespace korvane;

void Korvane::select(const QMouseEvent* event)
{
    Q_EMIT pointSelected(event);
    select(event->pos());
}

void Korvane::select(const QPoint& point)
{
    if (isValid() && !hasFixedFunctionPipeline()) {
        warn(logViewer(), QStringLiteral("Selection needs the fixed-function pipeline of desktop "
                                         "OpenGL, which this viewer's context lacks."));
        setSelectedName(-1);
        return;
    }
    beginSelection(point);
    drawWithNames();
    endSelection(point);
    postSelection(point);
}

void Korvane::setSelectBufferSize(int size)
{
    delete[] selectBuffer_;
    selectBuffer_ = nullptr;
    selectBufferSize_ = size;
    if (size > 0)
        selectBuffer_ = new GLuint[size];
}

void Korvane::beginSelection(const QPoint& point)
{
    makeCurrent();

    // Without a buffer OpenGL cannot enter the selection mode; the drawing
    // then goes to the back buffer, which the next repaint clears, and
    // endSelection() reports no selection.
    if (selectBuffer_) {
        glSelectBuffer(GLsizei(selectBufferSize_), selectBuffer_);
        glRenderMode(GL_SELECT);
        glInitNames();
    }

    // The camera's viewport has its origin at the top left with y downwards,
    // so the pick matrix takes the widget pixel as it is.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLint viewport[4];
    camera()->getViewport(viewport);
    gluPickMatrix(point.x(), point.y(), selectRegionWidth_, selectRegionHeight_, viewport);

    camera()->loadProjectionMatrix(false);
    camera()->loadModelViewMatrix(true);
}

void Korvane::drawWithNames() {}

// The records are walked with their real length (3 words plus one per name),
// so records that do not hold exactly one name never make the reading leave
// the data OpenGL wrote; a record is named by its first name, and a record
// without names is skipped.
void Korvane::endSelection(const QPoint& point)
{
    Q_UNUSED(point);

    glFlush();

    if (!selectBuffer_) {
        setSelectedName(-1);
        return;
    }

    const GLint nbHits = glRenderMode(GL_RENDER);
    if (nbHits <= 0) {
        setSelectedName(-1);
        return;
    }

    int selected = -1;
    GLuint bestDepth = 0;
    bool found = false;
    qint64 index = 0;
    for (GLint hit = 0; hit < nbHits; ++hit) {
        if (index + 3 > selectBufferSize_)
            break;
        const GLuint nbNames = selectBuffer_[index];
        const GLuint minDepth = selectBuffer_[index + 1];
        const qint64 next = index + 3 + qint64(nbNames);
        if (next > selectBufferSize_)
            break;
        if (nbNames > 0 && (!found || minDepth < bestDepth)) {
            selected = int(selectBuffer_[index + 3]);
            bestDepth = minDepth;
            found = true;
        }
        index = next;
    }
    setSelectedName(selected);
}

void Korvane::postSelection(const QPoint& point)
{
    Q_UNUSED(point);
}
