// The vectorial options form: five check boxes, the sort method and the
// Save/Cancel buttons, laid out top to bottom.
#include "ombrexinterface_p.h"

#include <korvane/vectorial/ombrex.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace ombrex {

namespace {
// The box belongs to parent, and name is only its object name; the visible text comes later from
// languageChange.
QCheckBox* makeCheckBox(QWidget* parent, const char* name)
{
    QCheckBox* box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}
} // namespace

OmbrexInterface::OmbrexInterface(QWidget* parent, const QString& name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name.isEmpty() ? QStringLiteral("OmbrexInterface") : name);
    setModal(modal);

    // Building the layout with the dialog as parent installs it as the dialog's own layout, so
    // rows appear in the order they are added below.
    OmbrexInterfaceLayout = new QVBoxLayout(this);
    OmbrexInterfaceLayout->setObjectName(QStringLiteral("OmbrexInterfaceLayout"));
    OmbrexInterfaceLayout->setContentsMargins(5, 5, 5, 5);
    OmbrexInterfaceLayout->setSpacing(6);

    includeHidden = makeCheckBox(this, "includeHidden");
    cullBackFaces = makeCheckBox(this, "cullBackFaces");
    blackAndWhite = makeCheckBox(this, "blackAndWhite");
    colorBackground = makeCheckBox(this, "colorBackground");
    tightenBBox = makeCheckBox(this, "tightenBBox");
    for (QCheckBox* box : {includeHidden, cullBackFaces, blackAndWhite, colorBackground, tightenBBox})
        OmbrexInterfaceLayout->addWidget(box);

    // Created without a parent; addLayout below hands the row to the main layout, which then owns
    // it.
    layout3 = new QHBoxLayout();
    layout3->setObjectName(QStringLiteral("layout3"));
    layout3->setContentsMargins(0, 0, 0, 0);
    layout3->setSpacing(6);
    sortLabel = new QLabel(this);
    sortLabel->setObjectName(QStringLiteral("sortLabel"));
    layout3->addWidget(sortLabel);
    sortMethod = new QComboBox(this);
    sortMethod->setObjectName(QStringLiteral("sortMethod"));
    sortMethod->setEditable(false);
    layout3->addWidget(sortMethod);
    OmbrexInterfaceLayout->addLayout(layout3);

    // The expanding spacer takes up spare height, which keeps the buttons at the bottom when the
    // dialog is enlarged.
    OmbrexInterfaceLayout->addItem(new QSpacerItem(31, 41, QSizePolicy::Minimum, QSizePolicy::Expanding));

    Layout4 = new QHBoxLayout();
    Layout4->setObjectName(QStringLiteral("Layout4"));
    Layout4->setContentsMargins(0, 0, 0, 0);
    Layout4->setSpacing(6);
    SaveButton = new QPushButton(this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    Layout4->addWidget(SaveButton);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    Layout4->addWidget(CancelButton);
    OmbrexInterfaceLayout->addLayout(Layout4);

    // Must follow the creation of every widget, since it dereferences them, and precede the size
    // computation, since the hint depends on the texts.
    languageChange();

    const QSize hint = minimumSizeHint();
    // 298 x 245 is a lower bound for the initial size: a hint of 320 x 200 gives 320 x 245, so
    // longer translations still fit.
    resize(QSize(qMax(hint.width(), 298), qMax(hint.height(), 245)));

    connect(SaveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Each call places its second widget right after its first, so the calls form one chain from
    // Save through the check boxes to the sort list. A new widget has to be linked in at its
    // place.
    setTabOrder(SaveButton, CancelButton);
    setTabOrder(CancelButton, includeHidden);
    setTabOrder(includeHidden, cullBackFaces);
    setTabOrder(cullBackFaces, blackAndWhite);
    setTabOrder(blackAndWhite, colorBackground);
    setTabOrder(colorBackground, tightenBBox);
    setTabOrder(tightenBBox, sortMethod);
}

// Greys out two options for XFig and enables them again for any other format, so it can be called
// at each format change. Disabling a box leaves its check mark as it was.
void OmbrexInterface::setFormat(int format)
{
    const bool xfig = format == XFIG;
    tightenBBox->setEnabled(!xfig);
    colorBackground->setEnabled(!xfig);
}

// Sets every visible text in one place, so that calling it again retranslates the existing widgets
// without rebuilding them.
void OmbrexInterface::languageChange()
{
    setWindowTitle(tr("Vectorial rendering options"));
    // This box has the opposite sense of the RemoveHidden option bit: checked means that hidden
    // parts stay in the output.
    includeHidden->setText(tr("Include hidden parts"));
    includeHidden->setToolTip(tr("Hidden poligons are also included in the output (usually twice bigger)"));
    cullBackFaces->setText(tr("Cull back faces"));
    cullBackFaces->setToolTip(tr("Back faces (non clockwise point ordering) are removed from the output"));
    blackAndWhite->setText(tr("Black and white"));
    blackAndWhite->setToolTip(tr("Black and white rendering"));
    colorBackground->setText(tr("Color background"));
    colorBackground->setToolTip(tr("Use current background color instead of white"));
    tightenBBox->setText(tr("Tighten bounding box"));
    tightenBBox->setToolTip(tr("Fit output bounding box to current display"));
    sortLabel->setText(tr("Sort method :"));
    sortLabel->setToolTip(tr("Polygon depth sorting method"));
    // Emptying the list first keeps a repeated call from adding the four entries a second time.
    sortMethod->clear();
    // The entries follow the values of NoSorting, BSPSort, TopologicalSort and
    // AdvancedTopologicalSort, 0 to 3, so an index equals its sort constant. Keep both in step
    // when adding a method.
    sortMethod->addItem(tr("No sorting"));
    sortMethod->addItem(tr("BSP "));
    sortMethod->addItem(tr("Topological"));
    sortMethod->addItem(tr("Advanced topological"));
    // Selects the advanced topological sort, unlike the OmbrexParams constructor, which starts
    // with BSPSort. The entries must already exist for index 3 to be valid.
    sortMethod->setCurrentIndex(3);
    sortMethod->setToolTip(tr("Polygon depth sorting method"));
    SaveButton->setText(tr("Save"));
    CancelButton->setText(tr("Cancel"));
}

} // namespace ombrex
