// Tests of the viewer on a high-density screen (a device pixel ratio of 2,
// through QT_SCALE_FACTOR): the viewer fills its window, and mouse motions,
// selection, the point under a pixel, zoom on region and the revolve-point
// hint act on what is under the pointer, given in widget pixels.
#include "viewertest.h"

#include <korvane/camera/camera.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include <QtTest>

#include <cmath>

using namespace korvane;
using viewertest::TestViewer;

namespace {

// The right half of a square of side 2 in the plane z = 0, unlit.
void drawRightHalf()
{
    // Lighting is off so that the drawn color is exactly the one given to glColor3ub, which the
    // pixel checks compare without tolerance. The push and pop keep the disabled lighting from
    // reaching what is drawn next.
    glPushAttrib(GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glColor3ub(20, 20, 120);
    glBegin(GL_QUADS);
    glVertex3f(0.2f, -1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glVertex3f(0.2f, 1.0f, 0.0f);
    glEnd();
    glPopAttrib();
}

// Must stay equal to the color set in drawRightHalf.
const QColor quadColor(20, 20, 120);

QPointF projected(const Korvane& v, const Vec& point)
{
    const Vec p = v.camera()->projectedCoordinatesOf(point);
    return QPointF(p.x, p.y);
}

// The tolerance is strict and applies to each axis on its own, so a diagonal error may be a little
// longer than it.
bool closeTo(QPointF a, QPointF b, double tolerance)
{
    return std::fabs(a.x() - b.x()) < tolerance && std::fabs(a.y() - b.y()) < tolerance;
}

// A viewer whose two halves are selectable objects 1 (left) and 2 (right).
class HalvesViewer : public TestViewer
{
protected:
    // Each half is drawn under its own name, popped before the next push, so a hit carries one
    // name. Name 1 covers x from -1 to 0, name 2 covers 0 to 1.
    void drawWithNames() override
    {
        for (int name = 1; name <= 2; ++name) {
            const float x0 = name == 1 ? -1.0f : 0.0f;
            glPushName(GLuint(name));
            glBegin(GL_QUADS);
            glVertex3f(x0, -1.0f, 0.0f);
            glVertex3f(x0 + 1.0f, -1.0f, 0.0f);
            glVertex3f(x0 + 1.0f, 1.0f, 0.0f);
            glVertex3f(x0, 1.0f, 0.0f);
            glEnd();
            glPopName();
        }
    }
};

} // namespace

class tst_ViewerHighDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void viewerFillsWindow();
    void translateDragFollowsCursor();
    void selectionUnderCursor();
    void pointUnderPixel();
    void revolvePointClickAndHint();
    void zoomOnRegion();
};

void tst_ViewerHighDpi::viewerFillsWindow()
{
    TestViewer v;
    v.scene = drawRightHalf;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    // Guards the whole test: with a ratio of 1, widget and device pixels would be the same and the
    // checks below would prove nothing.
    QCOMPARE(v.devicePixelRatioF(), 2.0);
    QCOMPARE(v.camera()->screenWidth(), 600);
    QCOMPARE(v.camera()->screenHeight(), 400);

    v.makeCurrent();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    QCOMPARE(viewport[2], 1200);
    QCOMPARE(viewport[3], 800);
    QCOMPARE(v.frame.size(), QSize(1200, 800));

    // The quad's edges are where the camera projects them, in widget pixels.
    const QPointF left = projected(v, Vec(0.2f, 0.0f, 0.0f));
    const QPointF right = projected(v, Vec(1.0f, 0.0f, 0.0f));
    // Bounds the projection independently of the picture: a result in device pixels would be near
    // 900 to 1000 instead.
    QVERIFY(right.x() > 450.0 && right.x() < 500.0);
    // Probes sit 3 widget pixels (6 device pixels) from an edge, which leaves room for rounding.
    // The one at y = 380 is close to the bottom of the 400 pixel high widget, so a picture filling
    // only part of the window would miss it.
    QCOMPARE(viewertest::pixel(v.frame, v, QPointF(left.x() + 3, 200)), quadColor);
    QCOMPARE(viewertest::pixel(v.frame, v, QPointF(right.x() - 3, 380)), quadColor);
    QCOMPARE(viewertest::pixel(v.frame, v, QPointF(left.x() - 3, 200)), QColor(51, 51, 51));
    QCOMPARE(viewertest::pixel(v.frame, v, QPointF(right.x() + 3, 200)), QColor(51, 51, 51));
}

void tst_ViewerHighDpi::translateDragFollowsCursor()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    const Vec point = v.camera()->revolveAroundPoint();

    viewertest::press(v, Qt::RightButton, QPoint(300, 200));
    // The drag moves by (50, -30). A motion wrong by the factor of 2 would leave the point near
    // (325, 185) or (400, 140).
    viewertest::dragTo(v, QPoint(300, 200), QPoint(350, 170), 5, 0);
    viewertest::release(v, Qt::RightButton, QPoint(350, 170));
    v.updateGL();
    const QPointF p = projected(v, point);
    QVERIFY2(closeTo(p, QPointF(350, 170), 0.5), qPrintable(QString("(%1, %2)").arg(p.x()).arg(p.y())));
}

void tst_ViewerHighDpi::selectionUnderCursor()
{
    HalvesViewer v;
    QVERIFY(viewertest::showViewer(v));

    viewertest::press(v, Qt::LeftButton, QPoint(250, 100), Qt::ShiftModifier);
    viewertest::release(v, Qt::LeftButton, QPoint(250, 100), Qt::ShiftModifier);
    QCOMPARE(v.selectedName(), 1);
    // If this position were taken for device pixels it would mean widget pixel (175, 150), which
    // is on the left half and would give name 1.
    viewertest::press(v, Qt::LeftButton, QPoint(350, 300), Qt::ShiftModifier);
    viewertest::release(v, Qt::LeftButton, QPoint(350, 300), Qt::ShiftModifier);
    QCOMPARE(v.selectedName(), 2);
    v.select(QPoint(20, 20));
    QCOMPARE(v.selectedName(), -1);
}

void tst_ViewerHighDpi::pointUnderPixel()
{
    TestViewer v;
    v.scene = drawRightHalf;
    QVERIFY(viewertest::showViewer(v));
    v.makeCurrent();

    bool found = false;
    const Vec onQuad = v.camera()->pointUnderPixel(QPoint(400, 300), found);
    QVERIFY(found);
    QVERIFY(std::fabs(onQuad.z) < 1e-2f);
    QVERIFY(closeTo(projected(v, onQuad), QPointF(400, 300), 1.0));

    // This pixel is left of the quad, over the background, so found has to go from true back to
    // false.
    v.camera()->pointUnderPixel(QPoint(200, 100), found);
    QVERIFY(!found);
}

void tst_ViewerHighDpi::revolvePointClickAndHint()
{
    TestViewer v;
    v.scene = drawRightHalf;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));

    // The right button is held during the left double click, the combination bound to setting the
    // revolve point.
    viewertest::press(v, Qt::RightButton, QPoint(420, 120));
    viewertest::doubleClick(v, Qt::LeftButton, QPoint(420, 120));
    viewertest::release(v, Qt::RightButton, QPoint(420, 120));
    v.updateGL();

    const Vec point = v.camera()->revolveAroundPoint();
    const QPointF p = projected(v, point);
    QVERIFY2(closeTo(p, QPointF(420, 120), 1.0), qPrintable(QString("(%1, %2)").arg(p.x()).arg(p.y())));
    // The hint cross is drawn around it, 15 widget pixels each way.
    const QColor arm = viewertest::pixel(v.frame, v, QPointF(432, 120));
    // x = 432 is 12 pixels from the center, inside the 15 pixel arm. An arm measured in device
    // pixels would end after 7.5 and show the quad here.
    QVERIFY2(std::abs(arm.red() - 180) < 20 && std::abs(arm.blue() - 180) < 20,
             qPrintable(arm.name()));
    // 20 pixels from the center is past the arm, so the quad shows again; an arm of 30 would fail.
    QCOMPARE(viewertest::pixel(v.frame, v, QPointF(440, 120)), quadColor);
}

void tst_ViewerHighDpi::zoomOnRegion()
{
    TestViewer v;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    const float depth = c->projectedCoordinatesOf(c->sceneCenter()).z;
    const QRect region(QPoint(350, 220), QPoint(450, 300));
    // Computed before the zoom moves the camera. The region's center is (400, 260), unprojected at
    // the depth of the scene center.
    const Vec center = c->unprojectedCoordinatesOf(
        Vec(float(region.center().x()), float(region.center().y()), depth));

    viewertest::press(v, Qt::MiddleButton, region.topLeft(), Qt::ShiftModifier);
    viewertest::dragTo(v, region.topLeft(), region.bottomRight(), 4, 0);
    // The rectangle is drawn along the dragged region.
    const QColor top = viewertest::pixel(v.frame, v, QPointF(400, 220));
    // Sampled at the middle of the top edge while the button is still down, since the release
    // performs the zoom.
    QVERIFY2(std::abs(top.red() - 180) < 20, qPrintable(top.name()));
    viewertest::release(v, Qt::MiddleButton, region.bottomRight(), Qt::ShiftModifier);
    v.updateGL();

    QVERIFY(closeTo(projected(v, center), QPointF(300, 200), 0.5));
    QVERIFY((c->position() - center).norm() < 1.5f);
}

// Written out because QTEST_MAIN would create the application before the scale factor could be
// set.
int main(int argc, char** argv)
{
    // Before the application exists: every widget pixel is 2 x 2 device pixels.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    tst_ViewerHighDpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewer_highdpi.moc"
