#pragma once
// The session context: process-wide values that say who runs the module, against which
// server, for which company and with which rights. They keep the suite's names because
// every unit of the module reads them by those names. They exist once per loaded library,
// start empty, and only the next load overwrites them; nothing clears them at unload.
// All of them are read and written on the user-interface thread only.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// From the host's launch arguments.
extern QString gStProtocolo;
extern QString gStDatoLogin0;
extern QString gStServidor;
extern QString gStCodUsua;
extern QString gStDatoLogin2;
extern QString gStPermisos;
extern QString gStCriterio;
extern QStringList gLstCriterios;
extern QString gStVersionCliente;
extern QString gStFechaCliente;

// Fixed identities of the report servers, set on every load.
extern QString gStServerGuid;
extern QString gStServerName;
extern QString gStServerGuidNet;
extern QString gStServerNameNet;
extern QString gStPublicToken;

// Derived at start-up.
extern QString gStPrograma;
extern QString gStUsuarioRed;
extern qint16 gSmPosTipo;
extern QString gStCodEmpr;
extern QString gStEmprInicial;
extern QString gStTipoUsua;
extern bool gBoAplicaCriterio;
extern QString gStDireccionIP;

// From the server's login response.
extern QString gStMotor;
extern QString gStBaseDatos;
extern QString gStServidorBD;
extern qint32 gInDatoLogin12;

// Set by the permission check.
extern QString gStPermiso1;
extern QString gStPermiso2;
extern QString gStPermiso3;
extern QString gStPermiso4;
extern QString gStPermiso5;
extern bool gBoAuditoria;

// The company's configuration switches: created at start-up, refilled on every company
// selection. Every started form holds a share of the one list, and the list is freed when
// the last of them closes: a form closing while another lives must not free what the
// other still refills.
extern std::shared_ptr<QStringList> gLstDigiflags;

// From the permission string: the 1-based position of the user-type letter (the first "C",
// else the first "D", else the first "A"), the company code before it, and the letter.
// An empty permission string gives none of them, so that nothing of an earlier load's
// string survives into this one. Raises "Tipo de Usuario Inválido" when a non-empty string
// holds none of the three letters.
void deriveCompanyAndUserType();

// The workstation's first IPv4 address into gStDireccionIP; a host name that resolves to
// no IPv4 address is the address list's index error.
void readWorkstationAddress();

// Makes the login's short date format the process-wide one: the client date that the host
// sent is re-read with the settings in force and, when it parses, written again in the new
// format; a text that does not parse is kept as sent.
void applySessionShortDateFormat(const QString& shortDateFormat);
