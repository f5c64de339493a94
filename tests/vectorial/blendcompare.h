// The image comparison for anti-aliased rasters. OpenGL draws every pixel
// in the colour of the shape over its centre; an anti-aliasing renderer
// blends the colours of the shapes that share a pixel, so every pixel along
// every edge differs from the OpenGL frame, and the plain comparison
// (imagecompare.h) counts all of them wrong. This one takes the plain
// comparison's wrong pixels and keeps those whose colour is not a blend of
// two colours of the frame within one pixel of them (within the same
// tolerance): what is left are the pixels that no anti-aliasing explains.
#ifndef KORVANE_TESTS_BLENDCOMPARE_H
#define KORVANE_TESTS_BLENDCOMPARE_H

#include <imagecompare.h>

#include <QImage>

namespace blendcompare {

inline bool nearBlend(QRgb s, QRgb a, QRgb b)
{
    for (int step = 0; step <= 16; ++step) {
        const double t = step / 16.0;
        const QRgb m = qRgb(int(qRed(a) + t * (qRed(b) - qRed(a)) + 0.5),
                            int(qGreen(a) + t * (qGreen(b) - qGreen(a)) + 0.5),
                            int(qBlue(a) + t * (qBlue(b) - qBlue(a)) + 0.5));
        if (imagecompare::close(s, m))
            return true;
    }
    return false;
}

// The pixels of c (the plain comparison of frame and raster) that are wrong
// beyond the blends of anti-aliasing; the blends are marked orange in
// c.errors, the others stay red. A frame pixel that the raster does not show
// near it is wrong whatever the blends.
inline int wrongBeyondBlends(const QImage& frame, const QImage& raster, imagecompare::Comparison& c)
{
    int wrong = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            if (c.errors.pixel(x, y) != qRgb(255, 0, 0))
                continue;
            if (!imagecompare::matchesNear(raster, x, y, frame.pixel(x, y))) {
                ++wrong;
                continue;
            }
            QRgb near[9];
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < frame.width() && ny < frame.height())
                        near[n++] = frame.pixel(nx, ny);
                }
            const QRgb s = raster.pixel(x, y);
            bool blend = false;
            for (int i = 0; i < n && !blend; ++i)
                for (int j = i + 1; j < n && !blend; ++j)
                    blend = nearBlend(s, near[i], near[j]);
            if (blend)
                c.errors.setPixel(x, y, qRgb(255, 160, 0));
            else
                ++wrong;
        }
    return wrong;
}

} // namespace blendcompare

#endif
