// The vectorial options form: object names, texts, defaults, layout, tab
// order, and how Save, Cancel and Escape end it.
#include "modalanswerer.h"

#include <korvane/vectorial/ombrexinterface_p.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QtTest>

using ombrex::OmbrexInterface;

// Every test function builds its own dialog, so none sees state left by another. A function ending
// in _data runs first and fills a table; the test of the same name then runs once per row and
// reads the columns with QFETCH.
class tst_OmbrexInterface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkBoxes_data();
    void checkBoxes();
    void sortMethodDefaults();
    void layoutAndSize();
    void tabOrder();
    void endings_data();
    void endings();
    void keepsChoicesAcrossRuns();
};

// The first column is the object name that checkBoxes() searches for, so a renamed widget fails
// its row even if its text is unchanged. Texts are compared in full, spelling included.
void tst_OmbrexInterface::checkBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("includeHidden") << "includeHidden" << "Include hidden parts"
        << "Hidden poligons are also included in the output (usually twice bigger)";
    QTest::newRow("cullBackFaces") << "cullBackFaces" << "Cull back faces"
        << "Back faces (non clockwise point ordering) are removed from the output";
    QTest::newRow("blackAndWhite") << "blackAndWhite" << "Black and white" << "Black and white rendering";
    QTest::newRow("colorBackground") << "colorBackground" << "Color background"
        << "Use current background color instead of white";
    QTest::newRow("tightenBBox") << "tightenBBox" << "Tighten bounding box"
        << "Fit output bounding box to current display";
}

void tst_OmbrexInterface::checkBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    OmbrexInterface dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("OmbrexInterface"));
    QCheckBox* box = dialog.findChild<QCheckBox*>(name);
    // findChild returns null for an unknown name, and QVERIFY leaves the function in that case, so
    // the lines below never use a null pointer.
    QVERIFY(box);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->toolTip(), toolTip);
    QVERIFY(!box->isChecked());
}

void tst_OmbrexInterface::sortMethodDefaults()
{
    // The second constructor argument replaces the object name but must leave the window title
    // alone.
    OmbrexInterface dialog(nullptr, QStringLiteral("custom"));
    QCOMPARE(dialog.objectName(), QStringLiteral("custom"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vectorial rendering options"));
    QCOMPARE(dialog.sortLabel->text(), QStringLiteral("Sort method :"));
    QCOMPARE(dialog.sortLabel->toolTip(), QStringLiteral("Polygon depth sorting method"));
    QCOMPARE(dialog.sortMethod->toolTip(), QStringLiteral("Polygon depth sorting method"));
    QVERIFY(!dialog.sortMethod->isEditable());
    QStringList items;
    for (int i = 0; i < dialog.sortMethod->count(); ++i)
        items << dialog.sortMethod->itemText(i);
    // The trailing space in "BSP " is part of the expected text. Order matters as well, since the
    // default and keepsChoicesAcrossRuns() address entries by index: 3 is the last one, "Advanced
    // topological".
    QCOMPARE(items, QStringList({"No sorting", "BSP ", "Topological", "Advanced topological"}));
    QCOMPARE(dialog.sortMethod->currentIndex(), 3);
    QCOMPARE(dialog.SaveButton->text(), QStringLiteral("Save"));
    QCOMPARE(dialog.CancelButton->text(), QStringLiteral("Cancel"));
    QCOMPARE(dialog.SaveButton->objectName(), QStringLiteral("SaveButton"));
    QCOMPARE(dialog.CancelButton->objectName(), QStringLiteral("CancelButton"));
}

void tst_OmbrexInterface::layoutAndSize()
{
    OmbrexInterface dialog;
    QLayout* top = dialog.layout();
    QVERIFY(top);
    QCOMPARE(top->objectName(), QStringLiteral("OmbrexInterfaceLayout"));
    QCOMPARE(top->spacing(), 6);
    QCOMPARE(top->contentsMargins(), QMargins(5, 5, 5, 5));
    // Five check boxes at 0 to 4, the sort row at 5, the spacer at 6 and the button row at 7. The
    // count is checked first so that the itemAt() calls below stay within range.
    QCOMPARE(top->count(), 8);
    const char* boxes[] = {"includeHidden", "cullBackFaces", "blackAndWhite", "colorBackground", "tightenBBox"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(top->itemAt(i)->widget()->objectName(), QString::fromLatin1(boxes[i]));
    QLayout* sortRow = top->itemAt(5)->layout();
    QCOMPARE(sortRow->objectName(), QStringLiteral("layout3"));
    QCOMPARE(sortRow->itemAt(0)->widget(), static_cast<QWidget*>(dialog.sortLabel));
    QCOMPARE(sortRow->itemAt(1)->widget(), static_cast<QWidget*>(dialog.sortMethod));
    // The expanding vertical policy lets this item take up extra height, which keeps the buttons
    // at the bottom when the dialog grows.
    QSpacerItem* spacer = top->itemAt(6)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(31, 41));
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QLayout* buttons = top->itemAt(7)->layout();
    QCOMPARE(buttons->objectName(), QStringLiteral("Layout4"));
    QCOMPARE(buttons->itemAt(0)->widget(), static_cast<QWidget*>(dialog.SaveButton));
    QCOMPARE(buttons->itemAt(1)->widget(), static_cast<QWidget*>(dialog.CancelButton));
    // These are lower bounds because fonts and style can make the layout need more room.
    QVERIFY(dialog.width() >= 298);
    QVERIFY(dialog.height() >= 245);
}

// Compares each expected widget with the next one that accepts Tab, seven pairs for eight widgets.
// The focus chain is circular, but the step from sortMethod back to the start is not compared.
void tst_OmbrexInterface::tabOrder()
{
    OmbrexInterface dialog;
    QList<QWidget*> expected = {dialog.SaveButton, dialog.CancelButton, dialog.includeHidden,
                                dialog.cullBackFaces, dialog.blackAndWhite, dialog.colorBackground,
                                dialog.tightenBBox, dialog.sortMethod};
    // Labels sit in the focus chain too but never take the focus: skip them.
    for (int i = 0; i + 1 < expected.size(); ++i) {
        QWidget* next = expected[i]->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, expected[i + 1]);
    }
}

void tst_OmbrexInterface::endings_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("save") << "save" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("escape") << "escape" << int(QDialog::Rejected);
}

void tst_OmbrexInterface::endings()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    OmbrexInterface dialog;
    ModalAnswerer answerer;
    // exec() blocks in its own event loop, so the answer has to be registered before it starts.
    // The lambda captures dialog and how by reference, which holds because both outlive the exec()
    // call.
    answerer.then([&](QWidget*) {
        if (how == "save")
            dialog.SaveButton->click();
        else if (how == "cancel")
            dialog.CancelButton->click();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(answerer.titles, QStringList{"Vectorial rendering options"});
    QCOMPARE(answerer.unanswered, 0);
}

// The same dialog object is executed twice: the first run ticks a box, picks entry 1 and saves,
// the second just cancels. Both choices must still be there, so neither showing the form again nor
// Cancel may bring the defaults back.
void tst_OmbrexInterface::keepsChoicesAcrossRuns()
{
    OmbrexInterface dialog;
    ModalAnswerer answerer;
    answerer.then([&](QWidget*) {
        dialog.cullBackFaces->setChecked(true);
        dialog.sortMethod->setCurrentIndex(1);
        dialog.SaveButton->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    answerer.then([&](QWidget*) { dialog.CancelButton->click(); });
    dialog.exec();
    QVERIFY(dialog.cullBackFaces->isChecked());
    QCOMPARE(dialog.sortMethod->currentIndex(), 1);
    QCOMPARE(answerer.titles.size(), 2);
    QCOMPARE(answerer.unanswered, 0);
}

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_OmbrexInterface)
#include "tst_ombrexinterface.moc"
