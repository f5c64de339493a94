// GL test helpers for the camera and glyph tests: an offscreen OpenGL context
// with a colour + depth framebuffer object of a given size, and a capture of
// what a drawing sends through OpenGL feedback mode (segments and polygons,
// mapped back from window coordinates into the coordinates of a known
// orthographic box).
#ifndef KORVANE_TESTS_GLTESTCONTEXT_H
#define KORVANE_TESTS_GLTESTCONTEXT_H

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <QVector>
#include <QtGlobal>
#include <qopengl.h>

#include <array>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <link.h>
#include <memory>

// Keeps the OpenGL driver modules loaded until the process ends. The GLX
// client unloads its DRI driver when the display closes; the driver's
// process-wide allocations would then lose their roots and, with the module
// gone, could no longer be matched by the leak checker's suppressions.
inline void pinGLDriverModules()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")
                         || std::strstr(name, "libLLVM")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// A current compatibility-profile context rendering into an FBO of
// width x height pixels with a depth buffer.
class GLTestContext
{
public:
    GLTestContext(int width, int height)
    {
        QSurfaceFormat format;
        format.setDepthBufferSize(24);
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context_.setFormat(format);
        if (!context_.create())
            return;
        surface_.setFormat(context_.format());
        surface_.create();
        if (!context_.makeCurrent(&surface_))
            return;
        pinGLDriverModules();
        fbo_.reset(new QOpenGLFramebufferObject(width, height, QOpenGLFramebufferObject::Depth));
        ok_ = fbo_->isValid() && fbo_->bind();
        glViewport(0, 0, width, height);
    }
    ~GLTestContext()
    {
        if (context_.makeCurrent(&surface_))
            fbo_.reset();
        context_.doneCurrent();
    }
    bool isValid() const { return ok_; }

private:
    QOpenGLContext context_;
    QOffscreenSurface surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    bool ok_ = false;
};

// What a drawing sent through the feedback buffer, in the coordinates of the
// orthographic box [-extent, extent]^3 set up by capture() (the model-view
// matrix is the identity unless the drawing changes it).
struct Feedback
{
    using Point = std::array<float, 3>;
    QVector<std::array<Point, 2>> segments;
    QVector<QVector<Point>> polygons;
    int points = 0;
    bool overflow = false;

    // Runs draw() in feedback mode in a viewport of size x size pixels.
    static Feedback capture(const std::function<void()>& draw, float extent = 2.0f, int size = 400)
    {
        Feedback result;
        QVector<GLfloat> buffer(1 << 20);
        glViewport(0, 0, size, size);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-extent, extent, -extent, extent, -extent, extent);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        glFeedbackBuffer(buffer.size(), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint n = glRenderMode(GL_RENDER);
        if (n < 0) {
            result.overflow = true;
            return result;
        }

        // Window coordinates back into the box.
        auto vertex = [&](int& i) {
            const float x = buffer[i] / size * 2.0f * extent - extent;
            const float y = buffer[i + 1] / size * 2.0f * extent - extent;
            // glOrtho maps z_eye to window depth (1 - z_eye / extent) / 2.
            const float z = (1.0f - 2.0f * buffer[i + 2]) * extent;
            i += 3;
            return Point{{x, y, z}};
        };
        int i = 0;
        while (i < n) {
            const int token = static_cast<int>(buffer[i++]);
            switch (token) {
            case GL_POINT_TOKEN:
            case GL_BITMAP_TOKEN:
            case GL_DRAW_PIXEL_TOKEN:
            case GL_COPY_PIXEL_TOKEN:
                vertex(i);
                ++result.points;
                break;
            case GL_LINE_TOKEN:
            case GL_LINE_RESET_TOKEN: {
                const Point a = vertex(i);
                const Point b = vertex(i);
                result.segments.append(std::array<Point, 2>{{a, b}});
                break;
            }
            case GL_POLYGON_TOKEN: {
                const int count = static_cast<int>(buffer[i++]);
                QVector<Point> polygon;
                for (int k = 0; k < count; ++k)
                    polygon.append(vertex(i));
                result.polygons.append(polygon);
                break;
            }
            case GL_PASS_THROUGH_TOKEN:
                ++i;
                break;
            default:
                return result;
            }
        }
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return result;
    }
};

#endif
