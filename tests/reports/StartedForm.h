#pragma once
// The report data module and its selection form as the host's load call makes them,
// started on a given day for the launch the test set up, driven the way a user drives
// them: by the controls' names.

#include "support/server/DemoServerSuite.h"

#include "reports/ReportDataModule.h"
#include "reports/ReportForm.h"

#include <QString>
#include <QStringList>

#include <QVariant>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
class ClientDataSet;
}

class StartedForm {
public:
    explicit StartedForm(double today);
    ~StartedForm();
    StartedForm(const StartedForm&) = delete;
    StartedForm& operator=(const StartedForm&) = delete;

    TFrmPsLista& form() const { return *form_; }
    TDtmPsLista& module() const { return *module_; }
    // The reports the user was shown, by title, in order.
    const QStringList& reports() const { return previewed_; }
    // The messages of the errors the user was shown.
    const QStringList& errors() const { return errors_; }

    template <class Control>
    Control& control(const char* name) const
    {
        auto* found = form_->findChild<Control*>(QString::fromLatin1(name));
        if (!found)
            throw std::runtime_error(std::string("no control ") + name);
        return *found;
    }

    void chooseReport(const QString& caption) const;
    // Types a date into a box as the user does: everything selected, then the keys.
    void typeDate(const char* box, const QString& text) const;
    void leave(const char* box) const;
    // The visible selection button runs its query as the dialog does with these
    // criteria (none: every row).
    void select(const QString& criteria = QString()) const;
    void accept() const;
    platform::ClientDataSet* gridRows() const;

private:
    std::unique_ptr<TDtmPsLista> module_;
    std::unique_ptr<TFrmPsLista> form_;
    QStringList previewed_;
    QStringList errors_;
};

// The suites that start the form share one demo server; each test is launched by MGOMEZ,
// and the error library's boxes go to an unattended log instead of waiting for a person.
class ReportFormSuite : public test_support::DemoServerSuite {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static std::vector<std::vector<QVariant>> query(const QString& sql);
};
