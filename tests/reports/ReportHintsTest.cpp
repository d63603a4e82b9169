// The status bar of the report form follows the mouse over the form's own fields: a field
// with a hint puts it in PD through the application hint, one without leaves the default.

#include "StartedForm.h"

#include "platform/format/DateTime.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ReportFormHints : public ReportFormSuite {};

TEST_F(ReportFormHints, TheMouseOverTheFormsOwnFieldsPutsTheirHintInTheStatusBar)
{
    const StartedForm started(platform::encodeDate(2024, 3, 15));
    const QString initial = TFrmFormaProcesos::textoEstadoInicial();
    const QString selection = QStringLiteral("Planta: Selección y ordenamientos");
    QLabel& status = started.control<QLabel>("PD");
    // Within the one window, so that the toolkit tells each control the mouse leaves.
    QWidget* window = started.form().window();
    const auto hover = [&](const char* name) {
        const auto& control = started.control<QWidget>(name);
        QTest::mouseMove(window, control.mapTo(window, control.rect().center()));
        QApplication::processEvents();
        return status.text();
    };
    struct Step {
        const char* control;
        QString status;
    };
    // The mouse comes into the window over the status bar, as a user's does.
    const Step staffReport[] = {
        {"PD", initial},         {"KSDBQbe1", selection}, {"EdtTitulo", initial}, {"KSDBQbe1", selection},
        {"EdtFecInic", initial}, {"EdtFecFina", initial}, {"KSDBQbe1", selection},
        {"chkReportes", initial},
    };
    for (const Step& step : staffReport)
        EXPECT_EQ(hover(step.control), step.status) << step.control;
    // The contracts report shows the selection button the report form added.
    started.chooseReport(QStringLiteral("Contratos"));
    EXPECT_EQ(hover("KSDBQbe2"), selection);
    EXPECT_EQ(hover("EdtTitulo"), initial);
}

} // namespace
