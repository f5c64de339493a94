// Drawing helpers of the Korvane viewer and the decorations that postDraw()
// adds after the application's scene: camera paths, visual hints of mouse
// actions, grid, axes, frame rate, temporary message and depth-buffer view.
// Also the light glyph, text, the screen-coordinates mode and the copy of the
// frame buffer into a texture.
#include <korvane/viewer/viewer.h>

#include <korvane/camera/camera.h>
#include <korvane/frames/frame.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/glyphs/glyphs_p.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtMath>

#include <GL/glu.h>

#include <cmath>
#include <cstring>

using namespace korvane;

// ---------------------------------------------------------------------------
// Static glyphs: the viewer's names for the glyph functions.

void Korvane::drawArrow(float length, float radius, int nbSubdivisions)
{
    glyphs::drawArrow(length, radius, nbSubdivisions);
}

void Korvane::drawArrow(const Vec& from, const Vec& to, float radius, int nbSubdivisions)
{
    glyphs::drawArrow(from, to, radius, nbSubdivisions);
}

void Korvane::drawAxis(float length)
{
    glyphs::drawAxis(length);
}

void Korvane::drawGrid(float size, int nbSubdivisions)
{
    glyphs::drawGrid(size, nbSubdivisions);
}

// ---------------------------------------------------------------------------
// Light, text and screen coordinates

void Korvane::drawLight(GLenum light, float scale) const
{
    static GLUquadric* quadric = gluNewQuadric();

    const float length = 0.2f * scale * sceneRadius();

    GLboolean lightIsOn = GL_FALSE;
    glGetBooleanv(light, &lightIsOn);
    if (!lightIsOn)
        return;

    glPushMatrix();
    // Light positions and spot directions are read in eye coordinates.
    glLoadIdentity();

    GLfloat color[4];
    glGetLightfv(light, GL_DIFFUSE, color);
    glColor4fv(color);

    GLfloat pos[4];
    glGetLightfv(light, GL_POSITION, pos);

    if (pos[3] != 0.0f) {
        glTranslatef(pos[0] / pos[3], pos[1] / pos[3], pos[2] / pos[3]);
        GLfloat cutOff = 180.0f;
        glGetLightfv(light, GL_SPOT_CUTOFF, &cutOff);
        if (cutOff != 180.0f) {
            GLfloat dir[4];
            glGetLightfv(light, GL_SPOT_DIRECTION, dir);
            glMultMatrixd(Quaternion(Vec(0.0f, 0.0f, 1.0f), Vec(dir[0], dir[1], dir[2])).matrix());
            drawArrow(length, -1.0f, 12);
            const float angle = cutOff * 3.14159265f / 180.0f;
            gluCylinder(quadric, 0.0, 0.7 * length * std::sin(angle),
                        0.7 * length * std::cos(angle), 12, 1);
        } else {
            gluSphere(quadric, 0.2 * length, 10, 10);
        }
    } else {
        Vec dir(pos[0], pos[1], pos[2]);
        dir.normalize();
        const Vec world = camera()->frame()->inverseTransformOf(dir);
        Frame frame(camera()->frame()->coordinatesOf(4.0f * length * world),
                    Quaternion(Vec(0.0f, 0.0f, -1.0f), dir));
        glMultMatrixd(frame.matrix());
        drawArrow(length, -1.0f, 12);
    }

    glPopMatrix();
}

void Korvane::startScreenCoordinatesSystem(bool upward) const
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (upward)
        glOrtho(0, width(), 0, height(), 0.0, -1.0);
    else
        glOrtho(0, width(), height(), 0, 0.0, -1.0);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void Korvane::stopScreenCoordinatesSystem() const
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Text is drawn in the current OpenGL colour, (x, y) being the left end of
// its base line in widget pixels. In render mode the text is painted once
// into a texture kept for later frames (a QPainter pass on every frame would
// cost more than the scene's decorations together); in feedback and
// selection modes, where a textured quad would be recorded as a plain
// polygon, QGLWidget's renderText() draws it; QOpenGLWidget has no such
// call, and the text is left out of those modes with Qt 6.
void Korvane::drawText(int x, int y, const QString& text, const QFont& font)
{
    if (!textIsEnabled() || text.isEmpty())
        return;

    GLint renderMode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    const QColor color = QColor::fromRgbF(qBound(0.0f, c[0], 1.0f), qBound(0.0f, c[1], 1.0f),
                                          qBound(0.0f, c[2], 1.0f), qBound(0.0f, c[3], 1.0f));
    if (renderMode != GL_RENDER) {
#if QT_VERSION_MAJOR < 6
        renderText(x, y, text, font);
#endif
        return;
    }

    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT
                 | GL_TRANSFORM_BIT | GL_POLYGON_BIT);
    const TextTexture* const texture = textTexture(text, font, color);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width(), height(), 0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // the image is premultiplied

    const GLfloat left = GLfloat(x + texture->origin.x());
    const GLfloat top = GLfloat(y + texture->origin.y());
    const GLfloat right = left + GLfloat(texture->extent.width());
    const GLfloat bottom = top + GLfloat(texture->extent.height());
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, top);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(right, top);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(right, bottom);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, bottom);
    glEnd();

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopAttrib();
}

namespace {

void appendHex(QString& out, quint64 value)
{
    do {
        out.append(QLatin1Char("0123456789abcdef"[value & 0xf]));
        value >>= 4;
    } while (value != 0);
}

// The key of a text texture: the text, the font's key, the colour and the
// pixel ratio. Built at every drawText() call, so it is made in a string kept
// from call to call (with the last font's key), which allocates only when a
// longer text or another font comes.
const QString& textTextureKey(const QString& text, const QFont& font, const QColor& color,
                              qreal ratio)
{
    static QString key;
    static QString fontKey;
    // Never destroyed: a font outliving the application at exit would free
    // font engine data that the application has already freed.
    static QFont* const keyedFont = new QFont(font);
    if (fontKey.isNull() || !(font == *keyedFont)) {
        *keyedFont = font;
        fontKey = font.key();
    }
    if (key.capacity() < text.size() + fontKey.size() + 48)
        key.reserve(2 * (text.size() + fontKey.size() + 48));
    key.resize(0);
    key.append(text).append(QChar(0x1f)).append(fontKey).append(QChar(0x1f));
    appendHex(key, color.rgba());
    key.append(QChar(0x1f));
    quint64 ratioBits;
    static_assert(sizeof ratioBits == sizeof ratio, "qreal is a double");
    std::memcpy(&ratioBits, &ratio, sizeof ratio);
    appendHex(key, ratioBits);
    return key;
}

} // namespace

// The texture of one text in one font and colour at the current pixel
// ratio, painted on first use. At most 64 are kept; the least recently used
// goes first.
const Korvane::TextTexture* Korvane::textTexture(const QString& text, const QFont& font,
                                                 const QColor& color)
{
    const qreal ratio = devicePixelRatioF();
    const QString& key = textTextureKey(text, font, color, ratio);

    auto it = textTextures_.find(key);
    if (it != textTextures_.end() && glIsTexture(it->id)) {
        it->lastUse = ++textTextureUses_;
        return &it.value();
    }
    if (it != textTextures_.end())
        textTextures_.erase(it); // its context was lost

    if (textTextures_.size() >= 64) {
        auto oldest = textTextures_.begin();
        for (auto t = textTextures_.begin(); t != textTextures_.end(); ++t)
            if (t->lastUse < oldest->lastUse)
                oldest = t;
        glDeleteTextures(1, &oldest->id);
        textTextures_.erase(oldest);
    }

    // One pixel of margin around the glyphs' bounding box keeps the
    // antialiased edges.
    // The image gets the widget's resolution, so that the font has the
    // size it has on the widget.
    const QFontMetricsF metrics(font, this);
    const QRectF bounds = metrics.boundingRect(text).adjusted(-1.0, -1.0, 1.0, 1.0);
    const QSize size(qMax(1, qCeil(bounds.width() * ratio)), qMax(1, qCeil(bounds.height() * ratio)));
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(ratio, ratio);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(-bounds.left(), -bounds.top()), text);
    }

    TextTexture texture;
    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.constBits());
    glPopClientAttrib();
    texture.size = size;
    texture.origin = bounds.topLeft();
    texture.extent = QSizeF(size.width() / ratio, size.height() / ratio);
    texture.lastUse = ++textTextureUses_;
    // A copy of its own: the key string is rewritten at the next call.
    return &textTextures_.insert(QString(key.constData(), key.size()), texture).value();
}

void Korvane::releaseTextTextures()
{
    for (const TextTexture& t : qAsConst(textTextures_))
        glDeleteTextures(1, &t.id);
    textTextures_.clear();
}

void Korvane::displayMessage(const QString& message, int delay)
{
    message_ = message;
    displayMessage_ = true;
    // A running timer is restarted with the new delay.
    messageTimer_.start(delay);
    if (textIsEnabled() && updateGLOK_)
        updateGL();
}

void Korvane::hideMessage()
{
    displayMessage_ = false;
    if (textIsEnabled())
        updateGL();
}

void Korvane::displayFPS()
{
    const QFont appFont = QApplication::font();
    const int size = appFont.pixelSize() >= 1 ? appFont.pixelSize() : appFont.pointSize();
    drawText(10, int(1.5 * size), fpsString_, QFont());
}

// ---------------------------------------------------------------------------
// Visual hints

void Korvane::setVisualHintsMask(int mask, int delay)
{
    visualHint_ |= mask;
    QTimer::singleShot(delay, this, &Korvane::resetVisualHints);
}

void Korvane::resetVisualHints()
{
    visualHint_ = 0;
}

void Korvane::drawVisualHints()
{
    ManipulatedCameraFrame* const cameraFrame = camera()->frame();

    // The revolve-around point: a cross of 30 pixels.
    if (visualHint_ & 1) {
        const Vec p = camera()->projectedCoordinatesOf(camera()->revolveAroundPoint());
        startScreenCoordinatesSystem(false);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glLineWidth(3.0f);
        glBegin(GL_LINES);
        glVertex2f(p.x - 15.0f, p.y);
        glVertex2f(p.x + 15.0f, p.y);
        glVertex2f(p.x, p.y - 15.0f);
        glVertex2f(p.x, p.y + 15.0f);
        glEnd();
        glEnable(GL_DEPTH_TEST);
        stopScreenCoordinatesSystem();
    }

    // Screen rotation: a line from the rotation centre to the pointer.
    const ManipulatedFrame* rotated = nullptr;
    Vec center;
    if (cameraFrame->currentMouseAction() == SCREEN_ROTATE) {
        rotated = cameraFrame;
        center = cameraFrame->revolveAroundPoint();
    }
    if (manipulatedFrame() && manipulatedFrame()->currentMouseAction() == SCREEN_ROTATE) {
        rotated = manipulatedFrame();
        center = manipulatedFrame()->position();
    }
    if (rotated) {
        const Vec c = camera()->projectedCoordinatesOf(center);
        const QPoint pointer = rotated->previousPosition();
        startScreenCoordinatesSystem(false);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glLineWidth(3.0f);
        glBegin(GL_LINES);
        glVertex2f(c.x, c.y);
        glVertex2i(pointer.x(), pointer.y());
        glEnd();
        glEnable(GL_DEPTH_TEST);
        stopScreenCoordinatesSystem();
    }

    // Zoom on region: the rectangle being dragged.
    if (cameraFrame->currentMouseAction() == ZOOM_ON_REGION) {
        const QPoint press = cameraFrame->pressPosition();
        const QPoint previous = cameraFrame->previousPosition();
        startScreenCoordinatesSystem(false);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glLineWidth(2.0f);
        glBegin(GL_LINE_LOOP);
        glVertex2i(press.x(), press.y());
        glVertex2i(previous.x(), press.y());
        glVertex2i(previous.x(), previous.y());
        glVertex2i(press.x(), previous.y());
        glEnd();
        glEnable(GL_DEPTH_TEST);
        stopScreenCoordinatesSystem();
    }
}

// ---------------------------------------------------------------------------
// Buffer texture and depth display

namespace {

int textureSide(int pixels)
{
    int side = 16;
    while (side < pixels)
        side *= 2;
    return side;
}

} // namespace

// The frame buffer is measured in device pixels, which differ from widget
// pixels on high-density screens.
void Korvane::copyBufferToTexture(GLint internalFormat, GLenum format)
{
    const qreal ratio = devicePixelRatioF();
    const int w = qRound(width() * ratio);
    const int h = qRound(height() * ratio);

    const int texWidth = textureSide(w);
    const int texHeight = textureSide(h);
    bool reallocate = false;
    if (texWidth != bufferTextureWidth_ || texHeight != bufferTextureHeight_) {
        bufferTextureWidth_ = texWidth;
        bufferTextureHeight_ = texHeight;
        bufferTextureMaxU_ = float(w) / float(texWidth);
        bufferTextureMaxV_ = float(h) / float(texHeight);
        reallocate = true;
    }

    if (bufferTextureId() == 0) {
        glGenTextures(1, &bufferTextureId_);
        glBindTexture(GL_TEXTURE_2D, bufferTextureId_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        reallocate = true;
    } else {
        glBindTexture(GL_TEXTURE_2D, bufferTextureId_);
    }

    if (format != previousBufferTextureFormat_
        || internalFormat != previousBufferTextureInternalFormat_) {
        previousBufferTextureFormat_ = format;
        previousBufferTextureInternalFormat_ = internalFormat;
        reallocate = true;
    }

    if (reallocate) {
        const GLenum pixelFormat = format == GL_NONE ? GLenum(internalFormat) : format;
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, texWidth, texHeight, 0, pixelFormat,
                     GL_UNSIGNED_BYTE, nullptr);
    }

    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
}

void Korvane::displayZBuffer() const
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();

    startScreenCoordinatesSystem(true);

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_S);

    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(0, 0);
    glTexCoord2f(bufferTextureMaxU_, 0.0f);
    glVertex2i(width(), 0);
    glTexCoord2f(bufferTextureMaxU_, bufferTextureMaxV_);
    glVertex2i(width(), height());
    glTexCoord2f(0.0f, bufferTextureMaxV_);
    glVertex2i(0, height());
    glEnd();
    glDisable(GL_TEXTURE_2D);

    stopScreenCoordinatesSystem();
}

// ---------------------------------------------------------------------------
// postDraw: the decorations, in the camera's model-view matrix whatever the
// application left, with the OpenGL attributes restored afterwards.

void Korvane::postDraw()
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    camera()->loadModelViewMatrix(true);

    glPushAttrib(GL_ALL_ATTRIB_BITS);

    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_COLOR_MATERIAL);

    // What qglColor() does, without the lookup of the context's function
    // table that allocates at every call.
    const QColor foreground = foregroundColor();
    glColor4f(GLfloat(foreground.redF()), GLfloat(foreground.greenF()),
              GLfloat(foreground.blueF()), GLfloat(foreground.alphaF()));

    if (cameraIsEdited())
        camera()->drawAllPaths();

    drawVisualHints();

    if (gridIsDrawn())
        drawGrid(camera()->sceneRadius(), 10);
    if (axisIsDrawn())
        drawAxis(camera()->sceneRadius());

    measureFrameRate();

    const GLfloat color[4] = { foreground.red() / 255.0f, foreground.green() / 255.0f,
                               foreground.blue() / 255.0f, 1.0f };
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, color);
    glDisable(GL_LIGHTING);

    if (FPSIsDisplayed())
        displayFPS();
    if (displayMessage_)
        drawText(10, height() - 10, message_, QFont());

    if (zBufferIsDisplayed()) {
        copyBufferToTexture(GL_DEPTH_COMPONENT);
        displayZBuffer();
    }

    glPopAttrib();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
