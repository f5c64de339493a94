// Vec: the non-inline parts (XML element, deprecated accessor, debug output).
#include <korvane/base/logging_p.h>
#include <korvane/geometry/domutils_p.h>
#include <korvane/geometry/vec.h>

#include <QDebug>

namespace korvane {

Vec::Vec(const QDomElement& element)
{
    // Read in the order x, y, z, so that warnings come in that order.
    x = DomUtils::floatAttribute(element, QStringLiteral("x"), 0.0f);
    y = DomUtils::floatAttribute(element, QStringLiteral("y"), 0.0f);
    z = DomUtils::floatAttribute(element, QStringLiteral("z"), 0.0f);
}

#ifndef KORVANE_DISABLE_DEPRECATED
const float* Vec::address() const
{
    warn(logGeometry(), QStringLiteral("Vec::address() is deprecated, use operator const float* instead."));
    return &x;
}
#endif

QDomElement Vec::domElement(const QString& name, QDomDocument& document) const
{
    QDomElement element = document.createElement(name);
    DomUtils::setFloatAttribute(element, QStringLiteral("x"), x);
    DomUtils::setFloatAttribute(element, QStringLiteral("y"), y);
    DomUtils::setFloatAttribute(element, QStringLiteral("z"), z);
    return element;
}

QDebug operator<<(QDebug debug, const Vec& v)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Vec(" << v.x << ", " << v.y << ", " << v.z << ')';
    return debug;
}

} // namespace korvane
