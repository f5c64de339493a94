// DomUtils: the attribute readers and writers shared by every XML state
// element of the library (internal, not installed).
//
// Conventions of a saved element:
//  - float and double values are written with QString::number(value, 'g', 6),
//    integers in decimal, booleans as "true" or "false", colours as a child
//    element with integer "red", "green" and "blue" attributes;
//  - reading is tolerant: a missing or malformed attribute prints one warning
//    on Qt's warning output and yields the caller's default, and the caller
//    goes on with the next attribute.
#ifndef KORVANE_GEOMETRY_DOMUTILS_P_H
#define KORVANE_GEOMETRY_DOMUTILS_P_H

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace korvane {
namespace DomUtils {

// Readers: the parsed attribute, or defaultValue with a warning naming the
// attribute and the element's tag.
float floatAttribute(const QDomElement& element, const QString& attribute, float defaultValue);
int intAttribute(const QDomElement& element, const QString& attribute, int defaultValue);
// Accepts "true" and "false" in any letter case.
bool boolAttribute(const QDomElement& element, const QString& attribute, bool defaultValue);

// Writers, in the formats the readers expect.
QString floatText(double value);
QString boolText(bool value);
void setFloatAttribute(QDomElement& element, const QString& attribute, double value);
void setIntAttribute(QDomElement& element, const QString& attribute, int value);
void setBoolAttribute(QDomElement& element, const QString& attribute, bool value);

// A new element of tag name (not inserted) with the colour's 8-bit "red",
// "green" and "blue" components.
QDomElement colorElement(const QColor& color, const QString& name, QDomDocument& document);
// Reads "red", "green", "blue" (default 0 each).
QColor colorFromElement(const QDomElement& element);

// The library version text stored in state documents: "2.1.1".
QString versionString();

// The document as QDomDocument::save(stream, indent) writes it, but with the
// attributes of every element in alphabetical order: QDom keeps them in a
// hash whose order changes from run to run (and between Qt 5 and Qt 6), and
// a state file saved again must come out byte for byte the same.
QString documentText(const QDomDocument& document, int indent);

} // namespace DomUtils
} // namespace korvane

#endif
