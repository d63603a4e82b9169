/*
 * Packs calls to the application server into variant arrays, invokes them by name and unpacks what
 * the server leaves in the argument list. Both calls read their response from arguments[1] after
 * invoke returns, so the argument vector has to outlive the call. They differ in how failure
 * travels: the generic call turns exceptions into a result and a text, while the login lets them
 * reach its caller.
 */
#include "data/RemoteCalls.h"

#include "data/SDCOMConnection.h"
#include "session/Session.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"

#include <vector>

using platform::Variant;
using platform::VariantArray;

int ExecRemoteFunctionTS(SDCOMConnection* DCOMConn, const QString& FunctionName, const Variant& pDataIn,
                         Variant& pDataOut, QString& pStError)
{
    pDataOut = Variant();
    pStError = QString();
    try {
        if (!DCOMConn)
            throw platform::Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones."));
        // An input that is not an array counts as no input, and the request then holds the
        // function name alone.
        const int inputCount = pDataIn.isArray() ? pDataIn.toArray().highBound() + 1 : 0;
        // The second argument is the upper bound, not a size: three inputs give indices 0 to 3,
        // with the name at 0 and the inputs at 1 to 3.
        VariantArray request = VariantArray::create(0, inputCount);
        request[0] = Variant(FunctionName);
        for (int i = 0; i < inputCount; ++i)
            request[i + 1] = pDataIn.toArray()[pDataIn.toArray().lowBound() + i];

        std::vector<Variant> arguments{Variant(request), Variant()};
        const int result = DCOMConn->appServer()->invoke(QStringLiteral("Generic"), arguments).toInt();

        // From here on a response without output gives an empty array, while a failed invoke
        // leaves the plain Variant set at the top.
        pDataOut = Variant(VariantArray());
        const Variant& response = arguments[1];
        if (response.isArray() && response.toArray().count() > 0) {
            const VariantArray& elements = response.toArray();
            pStError = elements[elements.lowBound()].toStringOrEmpty();
            // Offsets count from the response's own lower bound. With bounds 1 to 4, high is 3:
            // the error text is element 1, and elements 2 to 4 become output 0 to 2.
            const int high = elements.highBound() - elements.lowBound();
            if (high > 0) {
                VariantArray output = VariantArray::create(0, high - 1);
                for (int i = 1; i <= high; ++i)
                    output[i - 1] = elements[elements.lowBound() + i];
                pDataOut = Variant(output);
            }
        }
        return result;
    } catch (const std::exception& error) {
        // An error text already read from the response is kept; the composed message only fills a
        // blank one.
        if (pStError.trimmed().isEmpty()) {
            const QString quoted = QString(FunctionName).replace(u'\'', QStringLiteral("''"));
            const QString message = dynamic_cast<const platform::Exception*>(&error)
                ? static_cast<const platform::Exception&>(error).message()
                : QString::fromUtf8(error.what());
            pStError = QStringLiteral("Error al llamar la función remota '") + quoted
                + QStringLiteral("'\r\nError: ") + message;
        }
        return 1;
    }
}

LoginResponse readLoginResponse(const VariantArray& response)
{
    // Positions are relative to the lower bound, so a response starting at 1 reads like one
    // starting at 0.
    const auto at = [&response](int index) -> const Variant& { return response.at(response.lowBound() + index); };
    LoginResponse login;
    login.motor = at(0).toString();
    login.baseDatos = at(1).toString();
    login.servidorBD = at(2).toString();
    login.mensajeBloqueo = at(3).toString();
    login.bloqueado = at(4).toBool();
    login.elemento5 = at(5).toBool();
    login.tieneEmpresas = at(6).toBool();
    login.codigosEmpresas = at(7).toString();
    login.nombresEmpresas = at(8).toString();
    login.versionServidor = at(9).toString();
    login.fechaServidor = at(10).toString();
    login.permisos = at(11).toString();
    login.datoLogin12 = at(12).toInt();
    login.formatoFecha = at(13).toString();
    // This is the last position, not the count: fourteen elements give 13 and skip both optional
    // fields, fifteen give 14 and read only the thread count.
    const int upper = response.highBound() - response.lowBound();
    // No count, or 0, leaves the one thread every form has.
    if (upper > 13 && at(14).toSmallInt() != 0)
        login.cantidadHilos = at(14).toSmallInt();
    if (upper > 14)
        login.traza = at(15).toBool();
    return login;
}

LoginResult ProgramLogin(SDCOMConnection& connection)
{
    // The elements have no names, so their order is part of the call. The company code goes as a
    // 32-bit integer.
    const VariantArray request = VariantArray::of({
        Variant(gStDatoLogin0),
        Variant(gStCodUsua),
        Variant(gStDatoLogin2),
        Variant(gStTipoUsua),
        Variant(static_cast<qint32>(platform::strToInt(gStCodEmpr))),
        Variant(gStPrograma),
        Variant(gStDireccionIP),
        Variant(gStProtocolo),
    });
    std::vector<Variant> arguments{Variant(request), Variant(VariantArray()), Variant(QString())};
    LoginResult login;
    login.result = connection.appServer()->invoke(QStringLiteral("ProgramLogin"), arguments).toInt();
    // Tested before the response is read, so a refusal reports the server's text instead of
    // failing on a short response. Other results go back to the caller unchanged.
    if (login.result == 1)
        throw platform::Exception(QStringLiteral("Error al iniciar sesión: ") + arguments[2].toStringOrEmpty());
    login.response = readLoginResponse(arguments[1].toArray());
    return login;
}
