// The attribute readers and writers shared by the library's XML state
// elements, and the version text stored in state documents.
#include <korvane/config.h>
#include <korvane/geometry/domutils_p.h>
#include <korvane/base/logging_p.h>

#include <QtGlobal>

namespace korvane {
namespace DomUtils {

namespace {

QString missingMessage(const QDomElement& element, const QString& attribute, const QString& value)
{
    return QStringLiteral("\"%1\" attribute missing in initialization of \"%2\". Setting value to %3.")
        .arg(attribute, element.tagName(), value);
}

QString badSyntaxMessage(const char* kind, const QDomElement& element, const QString& attribute,
                         const QString& value)
{
    return QStringLiteral("Bad %1 syntax for attribute \"%2\" in initialization of \"%3\". Setting value to %4.")
        .arg(QLatin1String(kind), attribute, element.tagName(), value);
}

} // namespace

float floatAttribute(const QDomElement& element, const QString& attribute, float defaultValue)
{
    if (!element.hasAttribute(attribute)) {
        warn(logState(), missingMessage(element, attribute, floatText(defaultValue)));
        return defaultValue;
    }
    bool ok = false;
    const float value = element.attribute(attribute).toFloat(&ok);
    if (ok)
        return value;
    warn(logState(), badSyntaxMessage("float", element, attribute, floatText(defaultValue)));
    return defaultValue;
}

int intAttribute(const QDomElement& element, const QString& attribute, int defaultValue)
{
    if (!element.hasAttribute(attribute)) {
        warn(logState(), missingMessage(element, attribute, QString::number(defaultValue)));
        return defaultValue;
    }
    bool ok = false;
    const int value = element.attribute(attribute).toInt(&ok, 10);
    if (ok)
        return value;
    warn(logState(), badSyntaxMessage("integer", element, attribute, QString::number(defaultValue)));
    return defaultValue;
}

bool boolAttribute(const QDomElement& element, const QString& attribute, bool defaultValue)
{
    if (!element.hasAttribute(attribute)) {
        warn(logState(), missingMessage(element, attribute, boolText(defaultValue)));
        return defaultValue;
    }
    const QString text = element.attribute(attribute).toLower();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    warn(logState(), QStringLiteral("Bad boolean syntax for attribute \"%1\" in initialization of \"%2\" "
                           "(should be \"true\" or \"false\").")
                .arg(attribute, element.tagName()));
    warn(logState(), QStringLiteral("Setting value to %1.").arg(boolText(defaultValue)));
    return defaultValue;
}

QString floatText(double value)
{
    return QString::number(value, 'g', 6);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void setFloatAttribute(QDomElement& element, const QString& attribute, double value)
{
    element.setAttribute(attribute, floatText(value));
}

void setIntAttribute(QDomElement& element, const QString& attribute, int value)
{
    element.setAttribute(attribute, QString::number(value));
}

void setBoolAttribute(QDomElement& element, const QString& attribute, bool value)
{
    element.setAttribute(attribute, boolText(value));
}

QDomElement colorElement(const QColor& color, const QString& name, QDomDocument& document)
{
    QDomElement element = document.createElement(name);
    setIntAttribute(element, QStringLiteral("red"), color.red());
    setIntAttribute(element, QStringLiteral("green"), color.green());
    setIntAttribute(element, QStringLiteral("blue"), color.blue());
    return element;
}

QColor colorFromElement(const QDomElement& element)
{
    const int red = intAttribute(element, QStringLiteral("red"), 0);
    const int green = intAttribute(element, QStringLiteral("green"), 0);
    const int blue = intAttribute(element, QStringLiteral("blue"), 0);
    QColor color;
    color.setRgb(red, green, blue);
    return color;
}

QString versionString()
{
    return QString::number(KORVANE_VERSION_MAJOR) + QLatin1Char('.')
           + QString::number(KORVANE_VERSION_MINOR) + QLatin1Char('.')
           + QString::number(KORVANE_VERSION_PATCH);
}

} // namespace DomUtils
} // namespace korvane
