/*
 * Lets the user choose paper, orientation and margins, starting from a given page set-up. The
 * constructor fills the controls from that set-up, and pageSetup reads them back into a new one,
 * so the caller's set-up is never changed here. The lists carry the real values as item data;
 * their captions are for reading only.
 */
#include "platform/preview/PageSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>

#include <cmath>

namespace platform::report {
namespace {

// Sizes are in hundredths of a millimetre, upright: Carta is 215.9 by 279.4 mm. Landscape is held
// apart, in the orientation.
struct Paper {
    const char16_t* name;
    int width;
    int height;
};

constexpr Paper papers[] = {
    {u"Carta", 21590, 27940},
    {u"Oficio", 21590, 35560},
    {u"A4", 21000, 29700},
    {u"A5", 14800, 21000},
    {u"Ejecutivo", 18415, 26670},
};

constexpr double largestMargin = 100;

// Rounds to the nearest unit, because a decimal such as 12.7 has no exact binary form and plain
// truncation could lose a unit.
int unitsOf(double millimetres) { return static_cast<int>(std::lround(millimetres * unitsPerMillimetre)); }

// Builds a margin field in millimetres, from 0 to 100 with one decimal. The value is set last,
// since setValue clamps and rounds to the range and decimals in force at that moment.
QDoubleSpinBox* marginBox(const char* objectName, int units, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setRange(0, largestMargin);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(units / static_cast<double>(unitsPerMillimetre));
    return box;
}

} // namespace

PageSetupDialog::PageSetupDialog(const PageSetup& setup, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgConfigurarPagina"));
    setWindowTitle(QStringLiteral("Configurar página"));

    paper_ = new QComboBox(this);
    paper_->setObjectName(QStringLiteral("CmbPapel"));
    for (const Paper& paper : papers) {
        paper_->addItem(QStringLiteral("%1 (%2 × %3 mm)")
                            .arg(QString::fromUtf16(paper.name))
                            .arg(paper.width / 100.0, 0, 'f', 1)
                            .arg(paper.height / 100.0, 0, 'f', 1),
                        QSize(paper.width, paper.height));
    }
    // A size must match a listed one in both width and height. Any other is added as a custom
    // entry, so that accepting the dialog untouched gives the same paper back instead of another
    // one.
    const QSize current(setup.paperWidth, setup.paperHeight);
    if (paper_->findData(current) < 0) {
        paper_->addItem(QStringLiteral("Personalizado (%1 × %2 mm)")
                            .arg(current.width() / 100.0, 0, 'f', 1)
                            .arg(current.height() / 100.0, 0, 'f', 1),
                        current);
    }
    paper_->setCurrentIndex(paper_->findData(current));

    orientation_ = new QComboBox(this);
    orientation_->setObjectName(QStringLiteral("CmbOrientacion"));
    orientation_->addItem(QStringLiteral("Vertical"), static_cast<int>(Orientation::Portrait));
    orientation_->addItem(QStringLiteral("Horizontal"), static_cast<int>(Orientation::Landscape));
    // Looked up by its value, so the order of the entries can change freely.
    orientation_->setCurrentIndex(orientation_->findData(static_cast<int>(setup.orientation)));

    left_ = marginBox("EdtMargenIzquierdo", setup.margins.left(), this);
    top_ = marginBox("EdtMargenSuperior", setup.margins.top(), this);
    right_ = marginBox("EdtMargenDerecho", setup.margins.right(), this);
    bottom_ = marginBox("EdtMargenInferior", setup.margins.bottom(), this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Papel:"), paper_);
    form->addRow(QStringLiteral("Orientación:"), orientation_);
    form->addRow(QStringLiteral("Margen izquierdo:"), left_);
    form->addRow(QStringLiteral("Margen superior:"), top_);
    form->addRow(QStringLiteral("Margen derecho:"), right_);
    form->addRow(QStringLiteral("Margen inferior:"), bottom_);
    form->addRow(buttons);
}

// Valid whether or not the dialog was accepted; the caller checks the result first. Fields not set
// here keep the defaults of PageSetup.
PageSetup PageSetupDialog::pageSetup() const
{
    PageSetup setup;
    const QSize paper = paper_->currentData().toSize();
    setup.paperWidth = paper.width();
    setup.paperHeight = paper.height();
    setup.orientation = static_cast<Orientation>(orientation_->currentData().toInt());
    // QMargins takes left, top, right, bottom, in that order.
    setup.margins = QMargins(unitsOf(left_->value()), unitsOf(top_->value()), unitsOf(right_->value()),
                             unitsOf(bottom_->value()));
    return setup;
}

} // namespace platform::report
