// Tests of the XML attribute helpers: values read, defaults and the exact
// warnings for missing or malformed attributes, the colour element and the
// version text.
#include <korvane/geometry/domutils_p.h>

#include "warningcatcher.h"

#include <QtTest>

using namespace korvane;

namespace {

// An element of the given tag with at most one attribute; a null value
// leaves the attribute out.
QDomElement element(QDomDocument& document, const QString& tag, const QString& attribute, const QString& value)
{
    QDomElement e = document.createElement(tag);
    // A null value and an empty one differ here: QString() leaves the attribute out, so the reader
    // meets a missing attribute, while "" still sets it and sends the reader down the bad syntax
    // path. Testing isEmpty() instead would merge the two cases and break the "empty" rows below.
    if (!value.isNull())
        e.setAttribute(attribute, value);
    return e;
}

} // namespace

// QTest pairs each slot with the _data slot of the same name plus that suffix and runs it once per
// row, so renaming one of a pair means renaming the other. The columns are fetched by name and
// type with QFETCH, which must match addColumn() exactly.
class tst_DomUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void floatAttribute_data();
    void floatAttribute();
    void intAttribute_data();
    void intAttribute();
    void boolAttribute_data();
    void boolAttribute();
    void writers();
    void colorElement();
    void colorFromPartialElement();
    void versionString();
    void documentTextAsQDomSavesIt_data();
    void documentTextAsQDomSavesIt();
    void documentTextSortsAttributes();
};

void tst_DomUtils::floatAttribute_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value"); // null: attribute missing
    QTest::addColumn<float>("defaultValue");
    QTest::addColumn<float>("expected");
    QTest::addColumn<QString>("warning"); // empty: none

    // %1 takes the tag and %2 the default as the reader prints it. Both are filled by one
    // two-argument arg() call, which replaces them in a single pass.
    const QString missing = QStringLiteral("\"x\" attribute missing in initialization of \"%1\". Setting value to %2.");
    const QString bad = QStringLiteral("Bad float syntax for attribute \"x\" in initialization of \"%1\". Setting value to %2.");

    QTest::newRow("missing") << "position" << QString() << 0.0f << 0.0f << missing.arg("position", "0");
    QTest::newRow("missing, default 1") << "orientation" << QString() << 1.0f << 1.0f << missing.arg("orientation", "1");
    // The default is returned in full float precision, but the warning shows it with six
    // significant digits: 0.785398163 is printed as 0.785398.
    QTest::newRow("missing, default with many digits")
        << "camera" << QString() << 0.785398163f << 0.785398163f << missing.arg("camera", "0.785398");
    QTest::newRow("plain") << "p" << "2.5" << 0.0f << 2.5f << QString();
    QTest::newRow("negative exponent") << "p" << "-1.25e-3" << 0.0f << -0.00125f << QString();
    QTest::newRow("integer text") << "p" << "42" << 0.0f << 42.0f << QString();
    QTest::newRow("letters") << "position" << "abc" << 0.0f << 0.0f << bad.arg("position", "0");
    // The whole text has to be a number. The leading 1.5 is not salvaged, and the non-zero default
    // 3 shows that the fallback was taken.
    QTest::newRow("trailing garbage") << "p" << "1.5cm" << 3.0f << 3.0f << bad.arg("p", "3");
    QTest::newRow("empty") << "p" << "" << -7.5f << -7.5f << bad.arg("p", "-7.5");
    // A comma is no decimal separator and does not end the number early either, so the result is
    // the default 0 and not 1.
    QTest::newRow("comma decimal") << "p" << "1,5" << 0.0f << 0.0f << bad.arg("p", "0");
    // The tag must be copied into the message literally. If the message were filled by chained
    // arg() calls, the second one would replace the %1 inside the tag, giving "a0b" and leaving %2
    // at the end. The expected text is therefore spelled out.
    QTest::newRow("percent in tag") << "a%1b" << QString() << 0.0f << 0.0f
                                    << QStringLiteral("\"x\" attribute missing in initialization of \"a%1b\". Setting value to 0.");
}

void tst_DomUtils::floatAttribute()
{
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QFETCH(float, defaultValue);
    QFETCH(float, expected);
    QFETCH(QString, warning);

    QDomDocument document;
    const QDomElement e = element(document, tag, QStringLiteral("x"), value);
    // The catcher has to exist before the reader is called, since the warnings are read back from
    // it afterwards.
    WarningCatcher catcher;
    QCOMPARE(DomUtils::floatAttribute(e, QStringLiteral("x"), defaultValue), expected);
    // The whole list is compared, so a row without an expected warning also fails when an
    // unexpected one appears.
    QCOMPARE(catcher.warnings(), warning.isEmpty() ? QStringList() : QStringList{warning});
}

void tst_DomUtils::intAttribute_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("warning");

    // The text can hold the fixed value 600 because intAttribute() below passes that default for
    // each row.
    const QString bad = QStringLiteral("Bad integer syntax for attribute \"width\" in initialization of \"Geometry\". Setting value to 600.");
    QTest::newRow("missing") << QString() << 600
                             << QStringLiteral("\"width\" attribute missing in initialization of \"Geometry\". Setting value to 600.");
    QTest::newRow("plain") << "42" << 42 << QString();
    QTest::newRow("negative") << "-7" << -7 << QString();
    // As for floats, a valid prefix is not enough: the result is 600, not 12.
    QTest::newRow("trailing letters") << "12abc" << 600 << bad;
    QTest::newRow("decimal point") << "3.5" << 600 << bad;
    QTest::newRow("hexadecimal is not base 10") << "0x10" << 600 << bad;
    QTest::newRow("empty") << "" << 600 << bad;
    // 99999999999 is above 2147483647, the largest 32-bit int. It has to count as bad syntax,
    // neither wrapping around nor being clamped.
    QTest::newRow("overflow") << "99999999999" << 600 << bad;
}

void tst_DomUtils::intAttribute()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    QFETCH(QString, warning);

    QDomDocument document;
    const QDomElement e = element(document, QStringLiteral("Geometry"), QStringLiteral("width"), value);
    WarningCatcher catcher;
    QCOMPARE(DomUtils::intAttribute(e, QStringLiteral("width"), 600), expected);
    QCOMPARE(catcher.warnings(), warning.isEmpty() ? QStringList() : QStringList{warning});
}

void tst_DomUtils::boolAttribute_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    // This column is a list, unlike the single text of the other readers, because a malformed
    // boolean gives two separate warnings: the syntax message, then the value that was set. A
    // missing attribute gives just one.
    QTest::addColumn<QStringList>("warnings");

    const QString bad = QStringLiteral("Bad boolean syntax for attribute \"loop\" in initialization of \"KeyFrameInterpolator\" (should be \"true\" or \"false\").");
    const QString missing = QStringLiteral("\"loop\" attribute missing in initialization of \"KeyFrameInterpolator\". Setting value to %1.");

    // In the three rows with valid text the default is the opposite of the expected value, so a
    // reader that fell back to the default would be noticed.
    QTest::newRow("true") << "true" << false << true << QStringList();
    QTest::newRow("TRUE") << "TRUE" << false << true << QStringList();
    QTest::newRow("False") << "False" << true << false << QStringList();
    QTest::newRow("Yes, default false") << "Yes" << false << false
                                        << QStringList({bad, QStringLiteral("Setting value to false.")});
    // The result true comes from the default and not from reading "1" as true; the two warnings
    // prove it.
    QTest::newRow("1, default true") << "1" << true << true << QStringList({bad, QStringLiteral("Setting value to true.")});
    QTest::newRow("empty") << "" << false << false << QStringList({bad, QStringLiteral("Setting value to false.")});
    QTest::newRow("missing, default true") << QString() << true << true << QStringList{missing.arg("true")};
    QTest::newRow("missing, default false") << QString() << false << false << QStringList{missing.arg("false")};
}

void tst_DomUtils::boolAttribute()
{
    QFETCH(QString, value);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    QFETCH(QStringList, warnings);

    QDomDocument document;
    const QDomElement e = element(document, QStringLiteral("KeyFrameInterpolator"), QStringLiteral("loop"), value);
    WarningCatcher catcher;
    QCOMPARE(DomUtils::boolAttribute(e, QStringLiteral("loop"), defaultValue), expected);
    QCOMPARE(catcher.warnings(), warnings);
}

void tst_DomUtils::writers()
{
    QDomDocument document;
    QDomElement e = document.createElement(QStringLiteral("e"));
    // Floats are written with six significant digits, so 3.14159274 becomes 3.14159, and 1234567
    // switches to exponent form as 1.23457e+06.
    DomUtils::setFloatAttribute(e, QStringLiteral("f"), 3.14159274);
    DomUtils::setFloatAttribute(e, QStringLiteral("big"), 1234567.0);
    DomUtils::setIntAttribute(e, QStringLiteral("i"), -12);
    DomUtils::setBoolAttribute(e, QStringLiteral("t"), true);
    DomUtils::setBoolAttribute(e, QStringLiteral("b"), false);
    QCOMPARE(e.attribute(QStringLiteral("f")), QStringLiteral("3.14159"));
    QCOMPARE(e.attribute(QStringLiteral("big")), QStringLiteral("1.23457e+06"));
    QCOMPARE(e.attribute(QStringLiteral("i")), QStringLiteral("-12"));
    QCOMPARE(e.attribute(QStringLiteral("t")), QStringLiteral("true"));
    QCOMPARE(e.attribute(QStringLiteral("b")), QStringLiteral("false"));

    // What the writers produce, the readers read without warnings.
    WarningCatcher catcher;
    // Writing is lossy: the value set was 1234567, and the text 1.23457e+06 reads back as 1234570.
    // The defaults passed here and below differ from the expected values, so a silent fallback
    // would fail.
    QCOMPARE(DomUtils::floatAttribute(e, QStringLiteral("big"), 0.0f), 1234570.0f);
    QCOMPARE(DomUtils::intAttribute(e, QStringLiteral("i"), 0), -12);
    QCOMPARE(DomUtils::boolAttribute(e, QStringLiteral("t"), false), true);
    QCOMPARE(DomUtils::boolAttribute(e, QStringLiteral("b"), true), false);
    QVERIFY(catcher.warnings().isEmpty());
}

void tst_DomUtils::colorElement()
{
    QDomDocument document;
    const QDomElement e = DomUtils::colorElement(QColor(255, 128, 0), QStringLiteral("foregroundColor"), document);
    QCOMPARE(e.tagName(), QStringLiteral("foregroundColor"));
    QCOMPARE(e.attribute(QStringLiteral("red")), QStringLiteral("255"));
    QCOMPARE(e.attribute(QStringLiteral("green")), QStringLiteral("128"));
    QCOMPARE(e.attribute(QStringLiteral("blue")), QStringLiteral("0"));
    // Exactly three attributes are written, so an alpha value would not survive in this element.
    QCOMPARE(e.attributes().count(), 3);
    // The element is created by the document but not inserted in it; appending it is left to the
    // caller.
    QVERIFY(e.parentNode().isNull());

    WarningCatcher catcher;
    QCOMPARE(DomUtils::colorFromElement(e), QColor(255, 128, 0));
    QVERIFY(catcher.warnings().isEmpty());
}

void tst_DomUtils::colorFromPartialElement()
{
    QDomDocument document;
    const QDomElement e = element(document, QStringLiteral("backgroundColor"), QStringLiteral("red"), QStringLiteral("200"));
    WarningCatcher catcher;
    // Channels without an attribute become 0, one by one, while the red that is present is kept.
    QCOMPARE(DomUtils::colorFromElement(e), QColor(200, 0, 0));
    const QString missing = QStringLiteral("\"%1\" attribute missing in initialization of \"backgroundColor\". Setting value to 0.");
    // The order of the warnings is part of the check: green is read before blue.
    QCOMPARE(catcher.warnings(), QStringList({missing.arg("green"), missing.arg("blue")}));
}

void tst_DomUtils::versionString()
{
    // The text is pinned here, so a change of version has to be made in this test too.
    QCOMPARE(DomUtils::versionString(), QStringLiteral("2.1.1"));
}

// With at most one attribute per element, QDom's own order does not matter:
// the text is the one QDomDocument::save() writes, escaping and layout alike.
void tst_DomUtils::documentTextAsQDomSavesIt_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("nested empty elements") << "<!DOCTYPE T><a><b x=\"1\"/><c><d/></c></a>";
    // Character references are needed for the newline, carriage return and tab: typed directly in
    // an attribute, an XML parser would turn them into spaces. After parsing the value holds the
    // real characters, and both writers must escape them alike.
    QTest::newRow("escaped attribute")
        << "<a v=\"&lt;&amp;&quot;]]&gt; &#xa;&#xd;&#x9;'&gt;\"/>";
    // Element c mixes text with a child element, where added indentation would become part of the
    // text. Both writers have to leave it out in the same places.
    QTest::newRow("text children") << "<a><b>one &lt; two &amp; ]]&gt; \"q\"</b><c>x<d/>y</c></a>";
    QTest::newRow("comment and CDATA") << "<a><!-- note --><b/><![CDATA[<raw>]]></a>";
}

void tst_DomUtils::documentTextAsQDomSavesIt()
{
    QFETCH(QString, xml);
    QDomDocument document;
    // Stops on a row that does not parse; otherwise two nearly empty documents could compare equal
    // and the row would test nothing.
    QVERIFY(document.setContent(xml));
    QString saved;
    QTextStream stream(&saved);
    document.save(stream, 2);
    stream.flush();
    QCOMPARE(DomUtils::documentText(document, 2), saved);
}

// Attributes come out in alphabetical order, whatever order they were set in.
void tst_DomUtils::documentTextSortsAttributes()
{
    QDomDocument document(QStringLiteral("KORVANE"));
    QDomElement root = document.createElement(QStringLiteral("Korvane"));
    document.appendChild(root);
    // The names are set in an unsorted order, and one starts with a capital to pin down how case
    // is treated.
    for (const char* name : { "zeta", "alpha", "mid", "Beta" })
        root.setAttribute(QString::fromLatin1(name), QStringLiteral("1"));
    // The order follows character codes, so capitals come first: B is 66 and a is 97, which puts
    // Beta before alpha. A sort that ignored case would give alpha, Beta, mid, zeta.
    QCOMPARE(DomUtils::documentText(document, 2),
             QString("<!DOCTYPE KORVANE>\n<Korvane Beta=\"1\" alpha=\"1\" mid=\"1\" zeta=\"1\"/>\n"));
}

// No application object is created, so a test added here must not need an event loop or a window.
QTEST_APPLESS_MAIN(tst_DomUtils)

#include "tst_domutils.moc"
