/*
 * Defines the session's global values and the three start-up steps that derive some of them:
 * splitting the permission string, finding the workstation's address and switching the process to
 * the login's short date format. The permission step reads gStPermisos and the date step rewrites
 * gStFechaCliente, so both need the launch arguments stored first.
 */
#include "session/Session.h"

#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/FormatSettings.h"
#include "platform/sysinfo/SystemInfo.h"

#include <limits>

QString gStProtocolo;
QString gStDatoLogin0;
QString gStServidor;
QString gStCodUsua;
QString gStDatoLogin2;
QString gStPermisos;
QString gStCriterio;
QStringList gLstCriterios;
QString gStVersionCliente;
QString gStFechaCliente;

QString gStServerGuid;
QString gStServerName;
QString gStServerGuidNet;
QString gStServerNameNet;
QString gStPublicToken;

QString gStPrograma;
QString gStUsuarioRed;
qint16 gSmPosTipo = 0;
QString gStCodEmpr;
QString gStEmprInicial;
QString gStTipoUsua;
bool gBoAplicaCriterio = false;
QString gStDireccionIP;

QString gStMotor;
QString gStBaseDatos;
QString gStServidorBD;
qint32 gInDatoLogin12 = 0;

QString gStPermiso1;
QString gStPermiso2;
QString gStPermiso3;
QString gStPermiso4;
QString gStPermiso5;
bool gBoAuditoria = false;

std::shared_ptr<QStringList> gLstDigiflags;

void deriveCompanyAndUserType()
{
    // Cleared before the search, so the exception below also leaves all four values empty.
    gSmPosTipo = 0;
    gStCodEmpr.clear();
    gStEmprInicial.clear();
    gStTipoUsua.clear();
    if (gStPermisos.isEmpty())
        return;
    // "C" is looked for first wherever it stands, so "5DSC" is a "C" user: the position,
    // not the first letter, decides.
    qsizetype index = -1;
    for (const QChar letter : {u'C', u'D', u'A'}) {
        index = gStPermisos.indexOf(letter, 0, Qt::CaseSensitive);
        if (index >= 0)
            break;
    }
    // The position is kept in a 16-bit field; a permission string too long for it is no
    // valid one either.
    if (index < 0 || index >= std::numeric_limits<qint16>::max())
        throw platform::Exception(QString::fromUtf8("Tipo de Usuario Inválido"));
    // With "001D" the letter is at index 3: position 4, company "001", type "D".
    gSmPosTipo = static_cast<qint16>(index + 1);
    gStCodEmpr = gStPermisos.left(index);
    gStEmprInicial = gStCodEmpr;
    gStTipoUsua = gStPermisos.mid(index, 1);
}

void readWorkstationAddress()
{
    const QStringList addresses = platform::hostIPv4Addresses();
    if (addresses.isEmpty())
        throw platform::EListError(QString::fromUtf8("Índice de lista fuera de límites (0)"));
    gStDireccionIP = addresses.first();
}

void applySessionShortDateFormat(const QString& shortDateFormat)
{
    // Parsed before the format changes below; afterwards the same text could be read with day and
    // month swapped, or not at all.
    double clientDate = 0;
    if (!platform::tryStrToDateTime(gStFechaCliente, clientDate))
        clientDate = 0;

    platform::FormatSettings& settings = platform::formatSettings();
    settings.followSystemChanges = false;
    settings.shortDateFormat = shortDateFormat;

    // Zero also marks a text that did not parse, so day zero itself, 1899-12-30 at midnight, stays
    // as sent.
    if (clientDate != 0.0)
        gStFechaCliente = platform::dateTimeToStr(clientDate);
}
