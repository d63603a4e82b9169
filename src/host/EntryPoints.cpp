// The suite's unit CPsLista.
// The module's exports. Nothing thrown may cross into the host: every entry point hands
// its error to the application's error handler and returns what "no result" means.

#include "host/EntryPoints.h"

#include "data/ServerRegistration.h"
#include "session/LaunchArguments.h"
#include "notes/SServiceManagerRegistration.h"
#include "platform/app/Application.h"
#include "platform/app/DesignedFonts.h"
#include "platform/com/Bstr.h"
#include "platform/format/Conversions.h"
#include "qbe/QbeDialog.h"
#include "reports/ReportDataModule.h"
#include "reports/ReportForm.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <vector>

namespace {

// The form the resize exports act on: always the one of the latest load.
QPointer<TFrmFormaProcesos> resizeForm;

// A second load without an unload leaves the earlier instances alive but unreferenced.
// They and anything still loaded go when the library is released, so that no object of
// ours outlives the code of its class.
class ModuleInstances {
public:
    void keepEarlier(QObject* instance)
    {
        if (instance)
            earlier_.emplace_back(instance);
    }
    ~ModuleInstances()
    {
        // At process exit the host's application may already be gone, and with it the
        // right to touch widgets. The data modules cannot go then either: their data
        // sources still feed the grids of the forms, which a deletion would repaint. The
        // process is ending, so what is left is left to it.
        if (!QCoreApplication::instance())
            return;
        const auto release = [](QObject* instance) { delete instance; };
        release(FrmPsLista.data());
        release(DtmPsLista.data());
        for (const QPointer<QObject>& instance : earlier_)
            release(instance.data());
    }

private:
    std::vector<QPointer<QObject>> earlier_;
};

ModuleInstances& moduleInstances()
{
    static ModuleInstances instances;
    return instances;
}

template <class Result, class Body>
Result atBoundary(Result noResult, Body&& body)
{
    try {
        return body();
    } catch (...) {
        platform::Application::instance().handleException(std::current_exception());
        return noResult;
    }
}

template <class Body>
void atBoundary(Body&& body)
{
    try {
        body();
    } catch (...) {
        platform::Application::instance().handleException(std::current_exception());
    }
}

KPsListaWindowHandle load(const LaunchArguments& arguments)
{
    return atBoundary<KPsListaWindowHandle>(0, [&] {
        platform::Application::instance().resetQuitRequest();
        storeLaunchArguments(arguments);
        registerReportServerDefaults();
        registerQbeDialog();
        registerDocumentServices();
        platform::installDesignedFonts();

        // A load that fails leaves the references of the one before it as they were.
        const QPointer<TDtmPsLista> previousDataModule = DtmPsLista;
        auto dataModule = std::make_unique<TDtmPsLista>();
        DtmPsLista = dataModule.get();
        try {
            // The form is visible from creation; its first show runs the start-up, whose
            // failure ends the load without a handle.
            auto form = std::make_unique<TFrmPsLista>();
            form->show();
            form->rethrowStartupFailure();
            moduleInstances().keepEarlier(FrmPsLista);
            FrmPsLista = form.release();
        } catch (...) {
            DtmPsLista = previousDataModule;
            throw;
        }
        moduleInstances().keepEarlier(previousDataModule);
        DtmPsLista = dataModule.release();
        resizeForm = FrmPsLista.data();
        return static_cast<KPsListaWindowHandle>(FrmPsLista->winId());
    });
}

QString fromText(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

void storeOut(char16_t** out, const char16_t* text)
{
    platform::assignBstr(out, QString::fromUtf16(text));
}

const char16_t* publish(const char16_t** cell, const char16_t* text)
{
    if (cell)
        *cell = text;
    return text;
}

} // namespace

extern "C" {

KPsListaWindowHandle VLuLoadDll(int32_t hostValue, char16_t* protocol, char16_t* loginData0,
    char16_t* server, char16_t* userCode, char16_t* loginData2, char16_t* permissions,
    char16_t* criteria, char16_t* clientVersionAndDate)
{
    using platform::fromBstr;
    return load({hostValue, fromBstr(protocol), fromBstr(loginData0), fromBstr(server),
                 fromBstr(userCode), fromBstr(loginData2), fromBstr(permissions),
                 fromBstr(criteria), fromBstr(clientVersionAndDate)});
}

KPsListaWindowHandle VLuLoadDllW(int32_t hostValue, const char16_t* protocol,
    const char16_t* loginData0, const char16_t* server, const char16_t* userCode,
    const char16_t* loginData2, const char16_t* permissions, const char16_t* criteria,
    const char16_t* clientVersionAndDate)
{
    return load({hostValue, fromText(protocol), fromText(loginData0), fromText(server),
                 fromText(userCode), fromText(loginData2), fromText(permissions),
                 fromText(criteria), fromText(clientVersionAndDate)});
}

void VLuUnLoadDll(void)
{
    atBoundary([] {
        // The references are dropped first, so that a second unload, also one reached
        // from inside the close handler, finds nothing to do.
        const QPointer<TFrmPsLista> form = FrmPsLista;
        const QPointer<TDtmPsLista> dataModule = DtmPsLista;
        FrmPsLista.clear();
        resizeForm.clear();
        DtmPsLista.clear();
        if (form) {
            form->close();
            delete form.data();
        }
        delete dataModule.data();
    });
}

void getServerGuidNet(char16_t** out)
{
    atBoundary([&] { storeOut(out, kReportServerClassIdNet); });
}

void getServerNameNet(char16_t** out)
{
    atBoundary([&] { storeOut(out, kReportServerNameNet); });
}

void getServerPublicT(char16_t** out)
{
    atBoundary([&] { storeOut(out, kReportServerPublicToken); });
}

const char16_t* getServerGuidNetW(const char16_t** cell)
{
    return publish(cell, kReportServerClassIdNet);
}

const char16_t* getServerNameNetW(const char16_t** cell)
{
    return publish(cell, kReportServerNameNet);
}

const char16_t* getServerPublicTW(const char16_t** cell)
{
    return publish(cell, kReportServerPublicToken);
}

void CambiarTamano(int32_t height, int32_t width)
{
    atBoundary([&] {
        if (resizeForm)
            resizeForm->CambiarTamano(height, width);
    });
}

void CambiarTamanoW(const char16_t* height, const char16_t* width)
{
    atBoundary([&] {
        if (!resizeForm)
            return;
        // Both are converted before either limit changes.
        const int heightValue = platform::strToInt(fromText(height));
        const int widthValue = platform::strToInt(fromText(width));
        resizeForm->CambiarTamano(heightValue, widthValue);
    });
}

void CambiarAltura(int32_t height)
{
    atBoundary([&] {
        if (resizeForm)
            resizeForm->CambiarAltura(height);
    });
}

} // extern "C"
