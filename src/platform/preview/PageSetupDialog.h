#pragma once
// The preview's page set-up: paper, orientation and margins of the report. Qt's own
// page set-up dialog serves only installed printers, and a report must be set up on a
// machine without any.
//
// Controls, by object name: CmbPapel, CmbOrientacion, EdtMargenIzquierdo,
// EdtMargenSuperior, EdtMargenDerecho, EdtMargenInferior.

#include "platform/report/ReportTemplate.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;

namespace platform::report {

class PageSetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit PageSetupDialog(const PageSetup& setup, QWidget* parent = nullptr);

    PageSetup pageSetup() const;

private:
    QComboBox* paper_;
    QComboBox* orientation_;
    QDoubleSpinBox* left_;
    QDoubleSpinBox* top_;
    QDoubleSpinBox* right_;
    QDoubleSpinBox* bottom_;
};

} // namespace platform::report
