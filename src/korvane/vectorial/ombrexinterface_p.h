// OmbrexInterface: the small modal form that asks for the vectorial renderer's
// options before a vectorial snapshot. It holds widgets and nothing else; the
// snapshot code reads their states once exec() has returned.
#ifndef KORVANE_VECTORIAL_OMBREXINTERFACE_P_H
#define KORVANE_VECTORIAL_OMBREXINTERFACE_P_H

#include <QDialog>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ombrex {

class OmbrexInterface : public QDialog
{
    Q_OBJECT

public:
    explicit OmbrexInterface(QWidget* parent = nullptr, const QString& name = QString(),
                             bool modal = false, Qt::WindowFlags flags = Qt::WindowFlags());
    ~OmbrexInterface() override = default;

    // Enables the boxes that apply to an output format (an OmbrexParams
    // format value) and greys the others: XFig has neither a background
    // colour nor a bounding box; every other option applies to every format.
    void setFormat(int format);

    QCheckBox* includeHidden;
    QCheckBox* cullBackFaces;
    QCheckBox* blackAndWhite;
    QCheckBox* colorBackground;
    QCheckBox* tightenBBox;
    QLabel* sortLabel;
    QComboBox* sortMethod;
    QPushButton* SaveButton;
    QPushButton* CancelButton;

protected:
    QVBoxLayout* OmbrexInterfaceLayout;
    QHBoxLayout* layout3;
    QHBoxLayout* Layout4;

protected Q_SLOTS:
    virtual void languageChange();
};

} // namespace ombrex

#endif
