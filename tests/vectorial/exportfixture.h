// Helpers of the PDF and SVG writers' tests: window-space vertices with a
// colour, polygons of them, a writer of a primitive list into numbered
// files of a temporary directory (with the tests' background colour and the
// exporter set up by the test), and the message of a failed export.
#ifndef KORVANE_TESTS_EXPORTFIXTURE_H
#define KORVANE_TESTS_EXPORTFIXTURE_H

#include <korvane/vectorial/exporter.h>
#include <korvane/vectorial/ombrex.h>

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>
#include <vector>

namespace exportfixture {

using namespace ombrex;

inline FeedbackVertex fv(double x, double y, float r = 0, float g = 0, float b = 0)
{
    return FeedbackVertex(Vector3(x, y, 0.0), r, g, b);
}

inline Polygone* polygon(const std::vector<FeedbackVertex>& vs)
{
    return new Polygone(vs);
}

class Writer
{
public:
    // Writes list with an exporter E into a new file of the given extension,
    // for the box (x0, y0, x1, y1) and the background colour (0.2, 0.3, 0.4);
    // returns the file's path.
    template <typename E>
    QString write(const PrimitiveList& list, const char* extension, float x0, float y0, float x1, float y1,
                  const std::function<void(E&)>& setup)
    {
        last_ = dir_.filePath(QString("out%1.%2").arg(++files_).arg(extension));
        E e;
        e.setBoundingBox(x0, y0, x1, y1);
        e.setBackgroundColor(0.2f, 0.3f, 0.4f);
        if (setup)
            setup(e);
        OmbrexParams params;
        e.exportFile(last_.toLocal8Bit().constData(), list, params);
        return last_;
    }

    const QString& lastPath() const { return last_; }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    int files_ = 0;
    QString last_;
};

// The message an export of list into `name` fails with (empty if it does
// not fail).
template <typename E>
QString exportError(const PrimitiveList& list, const QString& name)
{
    E e;
    e.setBoundingBox(0, 0, 600, 400);
    OmbrexParams params;
    try {
        e.exportFile(name.toLocal8Bit().constData(), list, params);
    } catch (const std::runtime_error& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return QString();
}

} // namespace exportfixture

#endif
