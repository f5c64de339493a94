// GLContext: a current OpenGL compatibility context drawing into an
// off-screen framebuffer of a given size, for the vectorial renderer's tests
// (feedback mode needs the fixed-function pipeline). Needs a display with GLX.
#ifndef KORVANE_TESTS_GLCONTEXT_H
#define KORVANE_TESTS_GLCONTEXT_H

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include <memory>

class GLContext
{
public:
    // False when no context could be made current (no display, no GL).
    bool create(int width, int height)
    {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        format.setRedBufferSize(8);
        format.setGreenBufferSize(8);
        format.setBlueBufferSize(8);
        surface_.setFormat(format);
        surface_.create();
        context_.setFormat(format);
        if (!context_.create() || !context_.makeCurrent(&surface_))
            return false;
        fbo_.reset(new QOpenGLFramebufferObject(width, height,
                                                QOpenGLFramebufferObject::CombinedDepthStencil));
        if (!fbo_->isValid() || !fbo_->bind())
            return false;
        width_ = width;
        height_ = height;
        return true;
    }

    void makeCurrent()
    {
        context_.makeCurrent(&surface_);
        fbo_->bind();
    }

    // The frame buffer as an image with its top row first.
    QImage readPixels() const
    {
        glFinish();
        QImage image(width_, height_, QImage::Format_RGB32);
        std::unique_ptr<unsigned char[]> rgba(new unsigned char[std::size_t(width_) * height_ * 4]);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
        for (int y = 0; y < height_; ++y) {
            const unsigned char* row = rgba.get() + std::size_t(height_ - 1 - y) * width_ * 4;
            QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width_; ++x)
                out[x] = qRgb(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
        }
        return image;
    }

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    int width_ = 0;
    int height_ = 0;
};

#endif
