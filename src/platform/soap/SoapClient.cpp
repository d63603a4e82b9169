/*
 * Runs one operation of a SOAP service, from its name to its checked response element. A caller
 * takes an empty element from request, fills in the parameters, passes it to call and can pick the
 * result out with result; an unknown operation name raises ESoapError in all three. call checks
 * the address against the operation's credentials before anything is sent, then writes, posts,
 * reads and checks. The service description is held by reference and must outlive the client.
 */
#include "SoapClient.h"

#include "platform/soap/HttpTransport.h"
#include "platform/soap/SoapEnvelope.h"
#include "platform/soap/SoapErrors.h"

#include <QUrl>

#include <utility>

namespace platform::soap {
namespace {

constexpr long kHttpOk = 200;
// SOAP 1.1 sends its faults with this status.
constexpr long kHttpServerError = 500;

} // namespace

SoapClient::SoapClient(const SoapInterface& service, QString address, SoapSettings settings)
    : service_(service), address_(std::move(address)), settings_(std::move(settings))
{
    // Reads the member, since the parameter was moved into it above.
    const QString scheme = QUrl(address_).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw ESoapError(QStringLiteral("La dirección del servicio debe empezar por http:// o https://: %1")
                             .arg(address_));
}

const SoapOperation& SoapClient::operation(const QString& operationName) const
{
    const SoapOperation* found = service_.operation(operationName);
    if (!found)
        throw ESoapError(QStringLiteral("El servicio %1 no tiene la operación %2.").arg(service_.name, operationName));
    return *found;
}

SoapElement SoapClient::request(const QString& operationName) const
{
    const SoapOperation& soapOperation = operation(operationName);
    SoapElement element;
    element.ns = service_.serviceNamespace;
    // A whole-envelope operation must have at least one parameter, because front() on an empty
    // list is undefined; its type names the element.
    element.name = soapOperation.form == RequestForm::WholeEnvelope ? soapOperation.parameters.front().typeName
                                                                    : soapOperation.name;
    return element;
}

SoapElement SoapClient::call(const QString& operationName, const SoapElement& request) const
{
    const SoapOperation& soapOperation = operation(operationName);
    // Credentials in clear text could be read by anyone on the way; only a call that
    // never leaves this machine may do without TLS.
    if (soapOperation.credentials == Credentials::Sent && QUrl(address_).scheme().toLower() != QLatin1String("https")
        && !isLoopbackAddress(address_))
        throw ESoapError(QStringLiteral("La operación %1 envía credenciales y solo puede llamarse por HTTPS.")
                             .arg(operationName));

    const HttpResponse response =
        postSoap(address_, service_.soapAction(soapOperation), writeEnvelope(request), settings_);
    // Built ahead of the checks because two of them throw it. A 404 fails without its body being
    // parsed, while a 500 is first read for a fault.
    const ESoapError statusError(
        QStringLiteral("El servicio %1 respondió con el estado HTTP %2.").arg(address_).arg(response.status));
    if (response.status != kHttpOk && response.status != kHttpServerError)
        throw statusError;
    // A fault raises here; any other answer with the error status is still an error.
    SoapElement body = readEnvelope(response.body, settings_.maxValueCharacters);
    if (response.status != kHttpOk)
        throw statusError;
    // A wrapped operation named Send must be answered by SendResponse; a whole-envelope one by the
    // same element name that request gave it.
    const QString expected = soapOperation.form == RequestForm::WholeEnvelope
                                 ? soapOperation.parameters.front().typeName
                                 : soapOperation.name + QLatin1String("Response");
    if (body.ns != service_.serviceNamespace || body.name != expected)
        throw ESoapError(QStringLiteral("Respuesta SOAP no válida: se esperaba el elemento %1 y llegó %2.")
                             .arg(expected, body.name));
    return body;
}

// The pointer leads into response, so it is valid only while that element lives and its children
// stay unchanged.
const SoapElement* SoapClient::result(const QString& operationName, const SoapElement& response) const
{
    const SoapOperation& soapOperation = operation(operationName);
    return response.child(soapOperation.resultNamespace, soapOperation.name + QLatin1String("Result"));
}

} // namespace platform::soap
