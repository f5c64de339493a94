// The library's warnings go through its logging categories: each one names
// its subsystem, keeps its exact text, and Qt's filter rules silence it.
#include <korvane/camera/camera.h>
#include <korvane/frames/frame.h>
#include <korvane/geometry/domutils_p.h>
#include <korvane/viewer/viewer.h>

#include <QDomDocument>
#include <QLoggingCategory>
#include <QtTest>

#include <functional>

namespace {

// Both strings are owned copies, because the category pointer in Qt's message context need not
// stay valid once the handler returns.
struct Message {
    QString category;
    QString text;
};

// Records the warnings sent while it lives, with their categories.
class CategoryCatcher
{
public:
    // The handler goes live in the initialiser list, before the body sets current_; a message
    // arriving in between meets a null current_ and is dropped.
    CategoryCatcher() : previous_(qInstallMessageHandler(handler)) { current_ = this; }
    ~CategoryCatcher()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    const QList<Message>& messages() const { return messages_; }

private:
    // Static because Qt takes a plain function pointer, so the live object is reached through
    // current_. Nothing is passed on to previous_, so other message types vanish while a catcher
    // lives.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg && current_)
            current_->messages_.append({QString::fromLatin1(context.category), text});
    }
    QList<Message> messages_;
    QtMessageHandler previous_;
    // A single slot, so catchers must not nest: the inner destructor sets it to null and the outer
    // one would stop recording.
    static CategoryCatcher* current_;
};
CategoryCatcher* CategoryCatcher::current_ = nullptr;

using Producer = std::function<void()>;

} // namespace

// Lets a std::function travel through a test data column. The macro has to stand at global scope,
// which is why the anonymous namespace is closed before it and opened again later.
Q_DECLARE_METATYPE(Producer)

class tst_Logging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void categoryAndText_data();
    void categoryAndText();
    void filterRules_data();
    void filterRules();
};

namespace {

void negativeSceneRadius()
{
    korvane::Camera camera;
    camera.setSceneRadius(-1.0f);
}

void nullProjectionDirection()
{
    korvane::Frame frame;
    frame.projectOnLine(korvane::Vec(), korvane::Vec());
}

void missingStateAttribute()
{
    // The element has no "x", so the default 0.5 is used and turns up in the warning text.
    QDomDocument document;
    const QDomElement element = document.createElement(QStringLiteral("position"));
    korvane::DomUtils::floatAttribute(element, QStringLiteral("x"), 0.5f);
}

void bindingWithoutButton()
{
    Korvane viewer;
    viewer.setMouseBinding(Qt::ControlModifier, Korvane::CAMERA, Korvane::ROTATE);
}

} // namespace

void tst_Logging::cleanup()
{
    // Filter rules are process-wide and Qt Test calls this after each data row, so one row's rules
    // cannot silence the next.
    QLoggingCategory::setFilterRules(QString());
}

void tst_Logging::categoryAndText_data()
{
    QTest::addColumn<Producer>("producer");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("text");

    QTest::newRow("camera") << Producer(negativeSceneRadius) << "korvane.camera"
                            << "Scene radius must be positive - Ignoring value";
    QTest::newRow("frames") << Producer(nullProjectionDirection) << "korvane.frames"
                            << "Frame::projectOnLine: null direction, frame left unchanged";
    QTest::newRow("state") << Producer(missingStateAttribute) << "korvane.state"
                           << "\"x\" attribute missing in initialization of \"position\". Setting value to 0.5.";
    QTest::newRow("viewer") << Producer(bindingWithoutButton) << "korvane.viewer"
                            << "No mouse button specified in setMouseBinding";
}

void tst_Logging::categoryAndText()
{
    QFETCH(Producer, producer);
    QFETCH(QString, category);
    QFETCH(QString, text);

    CategoryCatcher catcher;
    producer();
    // The count comes first: QCOMPARE leaves the function on a mismatch, so first() is not called
    // on an empty list.
    QCOMPARE(catcher.messages().size(), 1);
    QCOMPARE(catcher.messages().first().category, category);
    QCOMPARE(catcher.messages().first().text, text);
}

void tst_Logging::filterRules_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("cameraWarns");
    QTest::addColumn<bool>("framesWarn");

    QTest::newRow("no rule") << QString() << true << true;
    QTest::newRow("whole library off") << "korvane*=false" << false << false;
    // The ".warning" suffix limits the rule to one message type, and the frames category does not
    // match its name.
    QTest::newRow("camera warnings off") << "korvane.camera.warning=false" << false << true;
    QTest::newRow("other library's rule") << "qt.*=false" << true << true;
}

void tst_Logging::filterRules()
{
    QFETCH(QString, rules);
    QFETCH(bool, cameraWarns);
    QFETCH(bool, framesWarn);

    QLoggingCategory::setFilterRules(rules);
    // The catcher starts after the rules are set, so it sees just what passes them.
    CategoryCatcher catcher;
    negativeSceneRadius();
    nullProjectionDirection();
    QStringList categories;
    for (const Message& message : catcher.messages())
        categories << message.category;
    QCOMPARE(categories.contains(QStringLiteral("korvane.camera")), cameraWarns);
    QCOMPARE(categories.contains(QStringLiteral("korvane.frames")), framesWarn);
}

QTEST_MAIN(tst_Logging)
#include "tst_logging.moc"
