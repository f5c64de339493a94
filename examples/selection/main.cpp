// korvane-selection: picking one object among many with the mouse.
//
// Shift + left click starts a selection. The viewer renders the scene once
// more in OpenGL's selection mode, in a small region around the pointer,
// calling drawWithNames(): there the application draws each selectable
// object under a name of its own (glPushName(id) ... glPopName()). The viewer
// keeps the name of the nearest object hit, selectedName() (-1 when nothing
// was under the pointer), and calls postSelection(), where the application
// reacts. Here a click toggles the object under the pointer; a click on the
// background clears the selection.
//
// Usage: korvane-selection [--snapshot DIR]
// With --snapshot the viewer picks a few objects by itself, checks what it
// got, saves DIR/selection.png and quits.
#include <korvane/korvane.h>

#include "examplesnapshot.h"

#include <QApplication>
#include <QSet>

#include <cstdio>

using korvane::Vec;

class Viewer : public Korvane
{
public:
    static const int Rows = 6, Columns = 6, Count = Rows * Columns;

    // Where object `id` stands, and which objects are selected.
    static Vec position(int id);
    const QSet<int>& selection() const { return selection_; }

protected:
    void init() override;
    void draw() override;
    void drawWithNames() override;
    void postSelection(const QPoint& point) override;
    QString helpString() const override;

private:
    QSet<int> selection_;
};

Vec Viewer::position(int id)
{
    return Vec(0.6f * (id % Columns - (Columns - 1) / 2.0f),
               0.6f * (id / Columns - (Rows - 1) / 2.0f), 0.0f);
}

void Viewer::init()
{
    setSceneRadius(2.2f);
    camera()->setUpVector(Vec(0.0f, 0.0f, 1.0f));
    camera()->setPosition(Vec(0.0f, -1.8f, 4.0f));
    camera()->lookAt(sceneCenter());
    showEntireScene();
}

// A box standing on the ground at `base`, of half width w and height h.
static void drawBox(const Vec& base, float w, float h)
{
    const float x0 = base.x - w, x1 = base.x + w, y0 = base.y - w, y1 = base.y + w;
    const float z0 = base.z, z1 = base.z + h;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(x0, y0, z1); glVertex3f(x1, y0, z1); glVertex3f(x1, y1, z1); glVertex3f(x0, y1, z1);
    glNormal3f(0, -1, 0);
    glVertex3f(x0, y0, z0); glVertex3f(x1, y0, z0); glVertex3f(x1, y0, z1); glVertex3f(x0, y0, z1);
    glNormal3f(1, 0, 0);
    glVertex3f(x1, y0, z0); glVertex3f(x1, y1, z0); glVertex3f(x1, y1, z1); glVertex3f(x1, y0, z1);
    glNormal3f(0, 1, 0);
    glVertex3f(x1, y1, z0); glVertex3f(x0, y1, z0); glVertex3f(x0, y1, z1); glVertex3f(x1, y1, z1);
    glNormal3f(-1, 0, 0);
    glVertex3f(x0, y1, z0); glVertex3f(x0, y0, z0); glVertex3f(x0, y0, z1); glVertex3f(x0, y1, z1);
    glNormal3f(0, 0, -1);
    glVertex3f(x0, y1, z0); glVertex3f(x1, y1, z0); glVertex3f(x1, y0, z0); glVertex3f(x0, y0, z0);
    glEnd();
}

static float boxHeight(int id)
{
    return 0.2f + 0.1f * ((id * 7) % 5);
}

void Viewer::draw()
{
    for (int id = 0; id < Count; ++id) {
        if (selection_.contains(id))
            glColor3f(1.0f, 0.8f, 0.1f);
        else
            glColor3f(0.4f, 0.5f + 0.5f * (id % Columns) / Columns, 0.9f);
        drawBox(position(id), 0.2f, boxHeight(id));
    }
}

// The same objects, each under its own name. Colours and lighting do not
// matter here: nothing is drawn on screen.
void Viewer::drawWithNames()
{
    for (int id = 0; id < Count; ++id) {
        glPushName(id);
        drawBox(position(id), 0.2f, boxHeight(id));
        glPopName();
    }
}

void Viewer::postSelection(const QPoint&)
{
    const int id = selectedName();
    if (id < 0) {
        selection_.clear();
        displayMessage("Selection cleared");
    } else if (selection_.contains(id)) {
        selection_.remove(id);
        displayMessage(QString("Object %1 deselected").arg(id));
    } else {
        selection_.insert(id);
        displayMessage(QString("Object %1 selected").arg(id));
    }
}

QString Viewer::helpString() const
{
    return "<h2>korvane-selection</h2>"
           "<p><b>Shift + left click</b> on a box selects it (yellow), a second click "
           "deselects it, a click on the background clears the selection.</p>"
           "<p>Each box is drawn under its own name in <code>drawWithNames()</code>; the "
           "viewer finds the nearest one under the pointer and "
           "<code>postSelection()</code> toggles it.</p>";
}

// ---------------------------------------------------------------------------
// The self-check used by the test suite.

// Picks at the pixel where the top of object `id` is drawn, as a Shift +
// left click there would.
static int pickObject(Viewer& viewer, int id)
{
    const Vec top = Viewer::position(id) + Vec(0.0f, 0.0f, boxHeight(id));
    const Vec pixel = viewer.camera()->projectedCoordinatesOf(top);
    viewer.select(QPoint(int(pixel.x), int(pixel.y)));
    viewer.updateGL(); // selection leaves OpenGL set up for picking
    return viewer.selectedName();
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const ExampleSnapshot snapshot;

    Viewer viewer;
    viewer.setWindowTitle("korvane-selection");
    viewer.show();
    if (!snapshot.requested())
        return application.exec();

    if (const int failure = snapshot.start(viewer))
        return failure;
    viewer.updateGL();

    for (int id : { 14, 3, 33, 20 }) {
        const int picked = pickObject(viewer, id);
        if (picked != id) {
            std::fprintf(stderr, "korvane-selection: picking object %d gave %d\n", id, picked);
            return 1;
        }
        std::printf("picked object %d\n", id);
    }
    // The top left corner of the window shows only the background.
    viewer.select(QPoint(2, 2));
    if (viewer.selectedName() != -1 || !viewer.selection().isEmpty()) {
        std::fprintf(stderr, "korvane-selection: the background gave %d\n", viewer.selectedName());
        return 1;
    }
    std::printf("picked nothing on the background\n");
    // Leave three objects selected for the picture.
    for (int id : { 14, 3, 33 })
        pickObject(viewer, id);

    return snapshot.save(viewer, "selection.png") ? 0 : 1;
}
