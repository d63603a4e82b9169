/*
 * Takes a process form from launch to its list of companies, working on the session's global
 * values and on one connection. The steps depend on each other: logIn calls the server through the
 * connection that connect opens, and it stores the response that loadCompanies reads later. It
 * also fills gStPermisos, from which readPermissions picks its letters. A failed step either
 * answers false, for a user who is refused, or throws, for a start the menu did not authorize.
 */
#include "forms/StartupProtocol.h"

#include "data/SDCOMConnection.h"
#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/com/Variant.h"
#include "platform/errors/errors.h"
#include "platform/format/CommaText.h"
#include "platform/format/Conversions.h"
#include "platform/library/SuiteLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/sysinfo/SystemInfo.h"
#include "session/Session.h"

#include "VLuParams/VLuParams.h"

#include <vector>

using platform::Dialogs;
using platform::DialogIcon;
using platform::Variant;

namespace {

// The text the parameter library holds, taken and cleared; empty when it is not installed.
QString takeLaunchParameters()
{
    platform::SuiteLibrary library(QStringLiteral("VLuParams.dll"));
    if (!library.load())
        return QString();
    // decltype only borrows the signatures from the header; the functions themselves are looked up
    // at run time, so a missing library gives an empty text here.
    const auto getParams = reinterpret_cast<decltype(&GetParams)>(library.symbol("GetParams"));
    const auto setParams = reinterpret_cast<decltype(&SetParams)>(library.symbol("SetParams"));
    // A library without the pair is not the suite's: it says nothing about the launch.
    if (!getParams || !setParams)
        return QString();
    // fromUtf16 copies the characters, so clearing the parameters next cannot change what is
    // returned.
    const QString text = QString::fromUtf16(getParams());
    setParams(u"");
    return text;
}

// The launch mark the suite's menu leaves in the registry, taken and cleared.
QString takeLaunchMark()
{
    platform::Registry registry;
    const QString key = QStringLiteral("CoSymUndoAsq");
    if (!registry.keyExists(key))
        return QString();
    const QString mark = registry.readString(key, QStringLiteral("CusVerK"));
    // The key stays and only its value is emptied, so a second start finds an empty mark, which
    // counts the same as no key.
    registry.writeString(key, QStringLiteral("CusVerK"), QString());
    return mark;
}

void VerificarLanzamiento(qint32 loginResult)
{
    // Both are read, and emptied, whatever the login said: each launch is good for one start.
    const QString parameters = takeLaunchParameters();
    const QString mark = takeLaunchMark();
    // One of the two signs is enough: login result 2 with empty parameters but a filled mark
    // passes. With any other result neither is looked at.
    if (loginResult == 2 && parameters.isEmpty() && mark.isEmpty())
        throw platform::Exception(QStringLiteral("VarseL\r") + gStPrograma
                                  + QStringLiteral(" debe iniciarse desde el Menú de VarseL: no se recibió la autorización de "
                                                   "lanzamiento. Cierre esta ventana y abra el programa desde el menú."));
}

bool VerificarAcceso(const LoginResponse& response, const QString& title)
{
    // A missing user is refused before bloqueado is examined, so the server's own block message is
    // not shown in that case.
    if (gStCodUsua.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("VarseL\rNo Existe Usuario de Conexión a VarseL!!"), QString(),
                            DialogIcon::Error, platform::DialogButton::Ok);
        return false;
    }
    if (!response.bloqueado)
        return true;
    // If showing the server's message throws, a fixed text takes its place; the user is refused
    // either way.
    try {
        Dialogs::messageBox(QStringLiteral("VarseL\r") + response.mensajeBloqueo, title, DialogIcon::Error,
                            platform::DialogButton::Ok);
    } catch (const std::exception&) {
        Dialogs::messageBox(QStringLiteral("VarseL\rVerifique Permisos de Usuarios y Empresas. Bloqueado Acceso!"), title,
                            DialogIcon::Error, platform::DialogButton::Ok);
    }
    return false;
}

} // namespace

void StartupProtocol::readLaunch()
{
    gStUsuarioRed = platform::logonUserName();
    deriveCompanyAndUserType();
}

void StartupProtocol::connect()
{
    connection_.ConfigurarDesdeSesion();
    connection_.setConnected(true);
}

bool StartupProtocol::logIn()
{
    // For every other protocol the server is told the protocol and server name before ProgramLogin
    // runs. The comparison is case-sensitive.
    if (gStProtocolo != QStringLiteral("DCOM")) {
        std::vector<Variant> arguments{Variant(gStProtocolo), Variant(gStServidor)};
        connection_.appServer()->invoke(QStringLiteral("Set_Appserver"), arguments);
    }
    const LoginResult login = ProgramLogin(connection_);
    // Stored before the checks, so response() is filled even for a refused user, while gStMotor
    // and gStPermisos change only after both checks have passed.
    response_ = login.response;
    VerificarLanzamiento(login.result);
    if (!VerificarAcceso(response_, title_)) {
        platform::Application::instance().requestQuit();
        return false;
    }
    gStMotor = response_.motor;
    gStPermisos = response_.permisos;
    return true;
}

bool StartupProtocol::readPermissions()
{
    // Without a user none is read; those of an earlier load must not stand in.
    gBoAuditoria = false;
    for (QString* permission : {&gStPermiso1, &gStPermiso2, &gStPermiso3, &gStPermiso4, &gStPermiso5})
        permission->clear();
    if (gStCodUsua.isEmpty())
        return false;
    // Positions count from 1, and one outside the string gives an empty letter. With gStPermisos
    // "XXDSNSSN" and gSmPosTipo 3, the type is "D", gStPermiso1 "S" and gStPermiso2 "N", which
    // type "D" then turns into "S".
    const auto letter = [](qsizetype position) {
        return position >= 1 && position <= gStPermisos.size() ? gStPermisos.mid(position - 1, 1) : QString();
    };
    const QString type = letter(gSmPosTipo);
    gStPermiso1 = letter(gSmPosTipo + 1);
    gStPermiso2 = letter(gSmPosTipo + 2);
    gStPermiso3 = letter(gSmPosTipo + 3);
    gStPermiso4 = letter(gSmPosTipo + 4);
    gStPermiso5 = letter(gSmPosTipo + 5);
    // Only type "C" uses the second letter as read, so it must be present there. Types such as "A"
    // or "D" get theirs assigned below and pass without one.
    if (gStPermiso2.isEmpty() && (type.isEmpty() || type == QStringLiteral("C")))
        return false;
    if (type == QStringLiteral("A")) {
        gStPermiso2 = QStringLiteral("N");
        gBoAuditoria = true;
    } else if (type == QStringLiteral("D")) {
        gStPermiso2 = QStringLiteral("S");
    } else if (type != QStringLiteral("C")) {
        gStPermiso2 = QStringLiteral("N");
    }
    return true;
}

bool StartupProtocol::loadCompanies()
{
    if (!response_.tieneEmpresas) {
        Dialogs::messageBox(QStringLiteral("El Usuario \"") + gStCodUsua
                                + QStringLiteral("\" no tiene permisos para la(s) empresa(s) del sistema."),
                            platform::Application::instance().title(), DialogIcon::Error, platform::DialogButton::Ok);
        return false;
    }
    companyCodes_ = platform::fromCommaText(response_.codigosEmpresas);
    const QStringList names = platform::fromCommaText(response_.nombresEmpresas);
    companyNames_.clear();
    // Names are paired with codes by position: codes 1,2,3 with names A,B give A, B and an empty
    // name, so both lists stay equally long.
    for (qsizetype index = 0; index < companyCodes_.size(); ++index)
        companyNames_.append(index < names.size() ? names[index] : QString());
    const qsizetype launch = companyCodes_.indexOf(gStCodEmpr);
    // With codes 5,7,9, a launch company 7 gives index 1 and an unknown 4 falls back to index 0.
    // An empty list gives -1, and the application's tag is left alone.
    launchCompany_ = launch >= 0 ? static_cast<int>(launch) : (companyCodes_.isEmpty() ? -1 : 0);
    if (launchCompany_ >= 0)
        platform::Application::instance().setTag(platform::strToInt(companyCodes_[launchCompany_]));
    applySessionShortDateFormat(response_.formatoFecha);
    return true;
}
