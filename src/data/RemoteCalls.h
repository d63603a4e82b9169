#pragma once
// The late-bound methods the module calls on its application server, besides the
// providers: the generic remote function and the login.

#include "platform/com/Variant.h"

#include <QString>
#include <QStringList>

class SDCOMConnection;

// Calls the server's Generic method with FunctionName and the elements of pDataIn. Never
// raises for errors of the call, a missing connection included: they come back as result
// 1 with pStError set. pDataOut gets the output elements (lower bound 0), without the
// response's error text.
int ExecRemoteFunctionTS(SDCOMConnection* DCOMConn, const QString& FunctionName,
                         const platform::Variant& pDataIn, platform::Variant& pDataOut, QString& pStError);

// The sixteen elements of the login response, read as the module reads them.
struct LoginResponse {
    QString motor;            // 0
    QString baseDatos;        // 1
    QString servidorBD;       // 2
    QString mensajeBloqueo;   // 3
    bool bloqueado = false;   // 4
    bool elemento5 = false;   // 5, converted but not used
    bool tieneEmpresas = false; // 6
    QString codigosEmpresas;  // 7, comma text
    QString nombresEmpresas;  // 8, comma text
    QString versionServidor;  // 9
    QString fechaServidor;    // 10
    QString permisos;         // 11
    qint32 datoLogin12 = 0;   // 12
    QString formatoFecha;     // 13
    qint16 cantidadHilos = 1; // 14, read when the upper bound exceeds 13; 0 gives 1
    bool traza = false;       // 15, read when the upper bound exceeds 14
};

struct LoginResult {
    qint32 result = 0; // 0 accepted, 2 accepted if the launch is confirmed
    LoginResponse response;
};

// Builds the eight-element request from the session context, calls ProgramLogin and reads
// the response. Result 1 raises "Error al iniciar sesión: " + the server's text.
LoginResult ProgramLogin(SDCOMConnection& connection);

// Reads a response array; a response with fewer than fourteen elements raises the
// array's bounds error.
LoginResponse readLoginResponse(const platform::VariantArray& response);
