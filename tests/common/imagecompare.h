// Comparison of two images of a scene, one drawn by OpenGL and one rasterised
// from a vectorial file: every pixel that is not white in either image must
// find a pixel of close colour within one pixel in the other. The tolerance
// covers the PostScript Gouraud fill, which stops cutting a triangle once its
// vertex colours differ by less than 0.05 and fills each piece with their
// mean (up to about 8.5 / 255 off), plus rounding on both sides.
#ifndef KORVANE_TESTS_IMAGECOMPARE_H
#define KORVANE_TESTS_IMAGECOMPARE_H

#include <QImage>

#include <cstdlib>

namespace imagecompare {

// Largest difference of a channel (0-255) for two colours to match.
constexpr int colourTolerance = 16;

inline bool close(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= colourTolerance
           && std::abs(qGreen(a) - qGreen(b)) <= colourTolerance
           && std::abs(qBlue(a) - qBlue(b)) <= colourTolerance;
}

inline bool isBackground(QRgb c)
{
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
}

// True when some pixel of image within one pixel of (x, y) is close to c.
inline bool matchesNear(const QImage& image, int x, int y, QRgb c)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height()
                && close(image.pixel(nx, ny), c))
                return true;
        }
    return false;
}

struct Comparison
{
    int covered = 0; // pixels not background in either image
    int wrong = 0;   // pixels of either image without a close pixel near it in the other
    QImage errors;   // wrong pixels in red, for inspection
    double fraction() const { return covered ? double(wrong) / covered : 0.0; }
};

// a and b must have the same size.
inline Comparison compareImages(const QImage& a, const QImage& b)
{
    Comparison c;
    c.errors = QImage(a.size(), QImage::Format_RGB32);
    c.errors.fill(Qt::white);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            if (isBackground(pa) && isBackground(pb))
                continue;
            ++c.covered;
            if (!matchesNear(b, x, y, pa) || !matchesNear(a, x, y, pb)) {
                ++c.wrong;
                c.errors.setPixel(x, y, qRgb(255, 0, 0));
            } else {
                c.errors.setPixel(x, y, qRgb(200, 200, 200));
            }
        }
    return c;
}

} // namespace imagecompare

#endif
