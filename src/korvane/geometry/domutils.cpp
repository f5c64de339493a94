// The attribute readers and writers shared by the library's XML state
// elements, and the version text stored in state documents.
#include <korvane/config.h>
#include <korvane/geometry/domutils_p.h>
#include <korvane/base/logging_p.h>

#include <QMap>
#include <QTextStream>
#include <QtGlobal>

namespace korvane {
namespace DomUtils {

namespace {

// The three texts go through one arg() call, which substitutes them in a single pass, so a "%1"
// inside an attribute name or value is not expanded again.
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

// A missing attribute and an unreadable one both give the default, but with different warnings, so
// a damaged state still loads and the log tells the cases apart.
float floatAttribute(const QDomElement& element, const QString& attribute, float defaultValue)
{
    if (!element.hasAttribute(attribute)) {
        warn(logState(), missingMessage(element, attribute, floatText(defaultValue)));
        return defaultValue;
    }
    bool ok = false;
    // toFloat() reads the C locale whatever the system's is: "1.5" is accepted and "1,5" falls
    // through to the default.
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
    // Base 10 is explicit, so "010" reads as 10, while "0x10" and "2.5" are refused and give the
    // default.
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
    // Lower-casing accepts "True" or "TRUE" as well. Other spellings, such as "1" or "yes", give
    // two warnings and the default.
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

// Six significant digits: 123.4567 is written as 123.457 and 1234567 as 1.23457e+06, a form
// floatAttribute() reads back. A float widened to double keeps a short text, 0.1f giving "0.1",
// but finer digits are lost in a save and reload.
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
    // Formatting here instead of using QDom's numeric overload keeps the saved text identical to
    // what the warnings print.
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

// The alpha component is not stored, so a translucent colour comes back opaque from
// colorFromElement().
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
    // Reading into locals fixes the order of any warnings, which the evaluation of function
    // arguments would not. Absent components count as 0, so an element without attributes gives
    // black.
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

namespace {

// QDom's escaping: in attribute values <, &, ", the > of "]]>", and the line
// ends and tabs (which a reader would turn into spaces); in text < and &,
// the > of "]]>" and carriage returns.
QString escaped(const QString& value, bool attribute)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        // Each character is examined once, in the source and not in the output, so the ampersand
        // of an inserted entity is not escaped again. The look-back for "]]>" needs two earlier
        // characters, hence the test on i.
        const QChar c = value.at(i);
        if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('>') && i >= 2 && value.at(i - 1) == QLatin1Char(']')
                 && value.at(i - 2) == QLatin1Char(']'))
            out += QLatin1String("&gt;");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("&#xd;");
        else if (attribute && c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else if (attribute && c == QLatin1Char('\n'))
            out += QLatin1String("&#xa;");
        else if (attribute && c == QLatin1Char('\t'))
            out += QLatin1String("&#x9;");
        else
            out += c;
    }
    return out;
}

// Writes one node and, for an element, its subtree by recursion. Indentation and line ends are
// added only on sides without a neighbouring text node, because there they would become part of
// the text when read back. With indent 2, a child at depth 1 starts after two spaces, while an
// element holding just text stays on one line.
void appendNode(QString& out, const QDomNode& node, int depth, int indent)
{
    const bool afterText = node.previousSibling().isText();
    const bool beforeText = node.nextSibling().isText();
    // Tested before isText(), which is also true for a CDATA section and would send its content
    // through escaped(). The content cannot contain its own terminator, so each "]]>" is split
    // over two adjacent sections.
    if (node.isCDATASection()) {
        // A text node to QDom's layout too.
        out += QLatin1String("<![CDATA[")
               + QString(node.nodeValue()).replace(QLatin1String("]]>"),
                                                   QLatin1String("]]]]><![CDATA[>"))
               + QLatin1String("]]>");
        return;
    }
    if (node.isText()) {
        out += escaped(node.nodeValue(), false);
        return;
    }
    if (!node.isElement()) {
        // Comments and processing instructions: as QDom saves them.
        QString text;
        QTextStream stream(&text);
        node.save(stream, indent);
        // The stream buffers its output, so `text` is complete only after the flush. Trimming then
        // removes the white space QDom put around the node, leaving the layout to the lines below.
        stream.flush();
        if (!afterText)
            out += QString(depth * indent, QLatin1Char(' '));
        out += text.trimmed();
        if (!beforeText)
            out += QLatin1Char('\n');
        return;
    }

    const QDomElement element = node.toElement();
    if (!afterText)
        out += QString(depth * indent, QLatin1Char(' '));
    out += QLatin1Char('<') + element.tagName();
    const QDomNamedNodeMap attributes = element.attributes();
    // QDom keeps attributes in a hash, whose order can vary between runs. Sorting by name makes
    // the same document give the same text: "index" comes before "time", whichever was set first.
    QMap<QString, QString> sorted;
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode attribute = attributes.item(i);
        sorted.insert(attribute.nodeName(), attribute.nodeValue());
    }
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
        out += QLatin1Char(' ') + it.key() + QLatin1String("=\"") + escaped(it.value(), true)
               + QLatin1Char('"');
    if (element.hasChildNodes()) {
        out += QLatin1Char('>');
        // The line end after the opening tag and the indentation before the closing one are
        // decided separately, since an element may begin with text and end with a child element,
        // or the reverse.
        if (!element.firstChild().isText())
            out += QLatin1Char('\n');
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
            appendNode(out, child, depth + 1, indent);
        if (!element.lastChild().isText())
            out += QString(depth * indent, QLatin1Char(' '));
        out += QLatin1String("</") + element.tagName() + QLatin1Char('>');
    } else {
        out += QLatin1String("/>");
    }
    if (!beforeText)
        out += QLatin1Char('\n');
}

} // namespace

QString documentText(const QDomDocument& document, int indent)
{
    QString out;
    // The document type is written here by name alone, and the loop skips its node so that it does
    // not appear twice. Without a name, no such line is written.
    if (!document.doctype().name().isEmpty())
        out += QLatin1String("<!DOCTYPE ") + document.doctype().name() + QLatin1String(">\n");
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isDocumentType())
            appendNode(out, node, 0, indent);
    }
    return out;
}

} // namespace DomUtils
} // namespace korvane
