// The module's exports called in the test's own process, so that the test's scripted
// dialogs answer the module's: whatever the order of loads, unloads and closes of windows,
// every form still open keeps working — a company change, a selection through the
// selection button and a print.

#include "support/ScriptedDialogs.h"
#include "support/server/DemoServerSuite.h"

#include "controls/CodeComboBox.h"
#include "controls/StripedGrid.h"
#include "host/EntryPoints.h"
#include "platform/app/Application.h"
#include "platform/dataset/DataSource.h"
#include "reports/ReportForm.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::Application;
using test_support::ScriptedDialogs;

const QString kUser = QStringLiteral("DEMO");

QString errorLogPath()
{
    return QDir::temp().filePath(QStringLiteral("kpslista-lifecycle-errors-%1.log").arg(QCoreApplication::applicationPid()));
}

// What the error library showed since the last call.
QStringList takeErrors()
{
    QFile log(errorLogPath());
    if (!log.open(QIODevice::ReadWrite))
        return {};
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    log.resize(0);
    return lines;
}

const char16_t* utf16(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.constData());
}

class ModuleLifecycle : public test_support::DemoServerSuite {
protected:
    static void SetUpTestSuite()
    {
        // The error library, loaded by name, shows its boxes into this log.
        qputenv("VARSEL_DIALOG_LOG", errorLogPath().toLocal8Bit());
        DemoServerSuite::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        DemoServerSuite::TearDownTestSuite();
        QFile::remove(errorLogPath());
        qunsetenv("VARSEL_DIALOG_LOG");
    }

    TFrmPsLista* load() const
    {
        Application::instance().resetQuitRequest();
        const QString protocol = QStringLiteral("DCOM");
        const QString session = QStringLiteral("sesion");
        const QString computer = QStringLiteral("localhost");
        const QString secret = server_->credential(kUser);
        const QString permissions = QStringLiteral("1CSSSSS");
        const QString version = QStringLiteral("1.0.0;01/12/2026");
        const KPsListaWindowHandle handle = VLuLoadDllW(0, utf16(protocol), utf16(session), utf16(computer),
                                                        utf16(kUser), utf16(secret), utf16(permissions), u"",
                                                        utf16(version));
        return qobject_cast<TFrmPsLista*>(QWidget::find(static_cast<WId>(handle)));
    }
};

enum class Step { Load, Unload, CloseOldestWindow, CloseNewestWindow };

template <class Control>
Control& control(QWidget& form, const char* name)
{
    auto* found = form.findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no control ") + name);
    return *found;
}

void changeCompany(TFrmPsLista& form, int index)
{
    form.cmbEmpresa->setCurrentIndex(index);
    emit form.cmbEmpresa->activated(index);
}

// A company change away and back, a selection of every row through the selection button,
// and a print answered at its preview.
void useForm(TFrmPsLista& form, ScriptedDialogs& dialogs)
{
    ASSERT_GE(form.cmbEmpresa->count(), 2);
    const int launchCompany = form.cmbEmpresa->currentIndex();
    changeCompany(form, launchCompany == 0 ? 1 : 0);
    changeCompany(form, launchCompany);

    control<QLineEdit>(form, "EdtFecInic").setText(QStringLiteral("01/03/2024"));
    control<QLineEdit>(form, "EdtFecFina").setText(QStringLiteral("31/03/2024"));
    dialogs.answerExec([](QDialog& selection) {
        EXPECT_EQ(selection.objectName(), QStringLiteral("KQBE"));
        selection.show();
        control<QAbstractButton>(selection, "SpdBttnAceptar").click();
        return selection.result();
    });
    // The question whether every row is meant gets the Enter answer, yes.
    control<QAbstractButton>(form, "KSDBQbe1").click();
    ASSERT_NE(form.VarselDBgrid1->DataSource(), nullptr);
    EXPECT_GT(form.VarselDBgrid1->DataSource()->dataSet()->recordCount(), 0);

    const std::size_t before = dialogs.requests().size();
    control<QAbstractButton>(form, "BitBtnAcepta").click();
    QStringList shown;
    for (std::size_t index = before; index < dialogs.requests().size(); ++index)
        shown.append(dialogs.requests()[index].objectName);
    EXPECT_TRUE(shown.contains(QStringLiteral("ReportPreview"))) << shown.join(u',').toStdString();
    EXPECT_EQ(takeErrors(), QStringList());

    // The print closed its query: a second one fails, and its error reaches the error
    // library through a form's handler, not the application's plain box.
    const std::size_t beforeError = dialogs.requests().size();
    control<QAbstractButton>(form, "BitBtnAcepta").click();
    EXPECT_EQ(takeErrors().size(), 1);
    EXPECT_EQ(dialogs.requests().size(), beforeError);
}

TEST_F(ModuleLifecycle, EveryOrderOfLoadsUnloadsAndClosesLeavesTheOpenFormsWorking)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    using enum Step;
    const Case cases[] = {
        {"A B, unload B", {Load, Load, Unload}},
        {"A B, close A's window, unload B", {Load, Load, CloseOldestWindow, Unload}},
        {"A B, close B's window, unload B", {Load, Load, CloseNewestWindow, Unload}},
        {"A, unload, load again", {Load, Unload, Load}},
        {"three loads, unload", {Load, Load, Load, Unload}},
        {"three loads, close the first window, unload, load", {Load, Load, Load, CloseOldestWindow, Unload, Load}},
        {"A B, unload twice", {Load, Load, Unload, Unload}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScriptedDialogs dialogs;
        takeErrors();
        std::vector<QPointer<TFrmPsLista>> forms;
        for (const Step step : each.steps) {
            switch (step) {
            case Load:
                forms.emplace_back(load());
                ASSERT_FALSE(forms.back().isNull()) << takeErrors().join(u'\n').toStdString();
                break;
            case Unload:
                VLuUnLoadDll();
                break;
            case CloseOldestWindow:
                forms.front()->close();
                break;
            case CloseNewestWindow:
                forms.back()->close();
                break;
            }
        }
        std::vector<TFrmPsLista*> open;
        for (const QPointer<TFrmPsLista>& form : forms) {
            if (form && form->isVisible())
                open.push_back(form.data());
        }
        // The newest form still alive holds the application's hint and exception events.
        for (auto form = forms.rbegin(); form != forms.rend(); ++form) {
            if (form->isNull())
                continue;
            Application::instance().setHint(QStringLiteral("pista de la forma"));
            EXPECT_EQ((*form)->PD->text(), QStringLiteral("pista de la forma"));
            Application::instance().setHint(QString());
            break;
        }
        for (TFrmPsLista* form : open)
            useForm(*form, dialogs);

        // The earlier forms stay until the library goes; their windows close.
        for (TFrmPsLista* form : open)
            form->close();
        VLuUnLoadDll();
        EXPECT_EQ(takeErrors(), QStringList());
    }
}

} // namespace
