/*
 * Builds the module and its form, drives the controls with simulated mouse and key events, and
 * records what comes of it. Previewed report names and error messages reach the two lists through
 * handlers that the constructor installs. ReportFormSuite sets up the log and server once per
 * suite and the launch before each test, so a StartedForm belongs inside a test body.
 */
#include "StartedForm.h"

#include "support/server/DemoDatabase.h"

#include "controls/StripedGrid.h"
#include "platform/app/Application.h"
#include "platform/dataset/DataSource.h"
#include "platform/errors/errors.h"
#include "platform/report/ReportEngine.h"
#include "qbe/QbeButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using platform::Application;

StartedForm::StartedForm(double today)
{
    module_ = std::make_unique<TDtmPsLista>();
    // The global pointer is set before the form is built, so the form's constructor can already
    // find the module there.
    DtmPsLista = module_.get();
    form_ = std::make_unique<TFrmPsLista>();
    // Replaced before show(), so code that runs on showing sees the test's day.
    form_->today = [today] { return today; };
    for (platform::report::ReportEngine* report : module_->reports()) {
        // Wraps the existing hook, copied into the lambda before it is replaced. The hook must be
        // set, and a preview counts only once it has returned.
        report->onPreview = [this, report, hook = report->onPreview](QDialog& preview) {
            hook(preview);
            previewed_.append(report->reportTemplate().name);
        };
    }
    form_->show();
    // If this throws, the destructor does not run; the members are still released form first,
    // being destroyed in reverse order of declaration.
    form_->rethrowStartupFailure();
    // Focus events, which leave() relies on, need an active window.
    QApplication::setActiveWindow(form_.get());
    // What the error handler would show, from here on.
    Application::instance().setOnException([this](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const platform::Exception& failure) {
            errors_.append(failure.message());
        } catch (const std::exception& failure) {
            errors_.append(QString::fromLocal8Bit(failure.what()));
        }
    });
}

StartedForm::~StartedForm()
{
    // The form goes first, while the module it works on still exists.
    form_.reset();
    module_.reset();
}

void StartedForm::chooseReport(const QString& caption) const
{
    for (QRadioButton* item : control<QGroupBox>("RadioGroup1").findChildren<QRadioButton*>()) {
        if (item->text() == caption) {
            // On the round indicator, inside the button's own area.
            QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, QPoint(8, item->height() / 2));
            return;
        }
    }
    // A misspelt caption stops the test instead of leaving the earlier choice in place.
    throw std::runtime_error("no report " + caption.toStdString());
}

void StartedForm::typeDate(const char* box, const QString& text) const
{
    auto& edit = control<QLineEdit>(box);
    edit.selectAll();
    // Clears the selected text, so an empty text leaves the box empty.
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClicks(&edit, text);
}

void StartedForm::leave(const char* box) const
{
    auto& edit = control<QLineEdit>(box);
    // The box must hold the focus first, or moving on to EdtTitulo would not make it lose any.
    edit.setFocus();
    form_->EdtTitulo->setFocus();
    QApplication::processEvents();
}

void StartedForm::select(const QString& criteria) const
{
    for (const char* name : {"KSDBQbe1", "KSDBQbe2", "KSDBQbe3"}) {
        auto& selection = control<TKSDBQbe>(name);
        // Hidden buttons are passed over; if none is visible, nothing runs.
        if (selection.isVisible())
            Application::instance().guarded([&] { selection.Kquery(criteria); });
    }
}

void StartedForm::accept() const
{
    QTest::mouseClick(&control<QPushButton>("BitBtnAcepta"), Qt::LeftButton);
}

platform::ClientDataSet* StartedForm::gridRows() const
{
    const platform::DataSource* source = form_->VarselDBgrid1->DataSource();
    return source ? source->dataSet() : nullptr;
}

void ReportFormSuite::SetUpTestSuite()
{
    // The application's name keeps the logs of different test programs apart.
    const QString log = QStringLiteral("pslista-%1.log").arg(QCoreApplication::applicationName());
    qputenv("VARSEL_DIALOG_LOG", QDir(QDir::tempPath()).filePath(log).toLocal8Bit());
    DemoServerSuite::SetUpTestSuite();
}

void ReportFormSuite::TearDownTestSuite()
{
    // The variable stays set until the base suite has finished.
    DemoServerSuite::TearDownTestSuite();
    qunsetenv("VARSEL_DIALOG_LOG");
}

void ReportFormSuite::SetUp()
{
    // The application object outlives each test, so an earlier quit request is cleared before the
    // launch.
    Application::instance().resetQuitRequest();
    server_->launchAs(QStringLiteral("MGOMEZ"), server_->credential(QStringLiteral("MGOMEZ")));
}

std::vector<std::vector<QVariant>> ReportFormSuite::query(const QString& sql)
{
    // Reads the database itself, independently of the form's data sets.
    return test_support::DatabaseFile::query(server_->databasePath(), sql);
}
