/*
 * Runs a statement whose false condition yields no rows, so only its success or failure counts.
 */
#include "grpc/DatabaseProbe.h"

#include "platform/errors/errors.h"

namespace appserver {

QString databaseProblem(server::Backend& backend)
{
    try {
        backend.serverQuery(QStringLiteral("SELECT 1 FROM SV_USUAR WHERE 1 = 0"), {}, QStringLiteral("dd/mm/yyyy"));
        return {};
    } catch (const platform::Exception& error) {
        // An empty text means success to the caller, so a failure without a message gets one.
        return error.message().isEmpty() ? QStringLiteral("sin respuesta") : error.message();
    }
}

} // namespace appserver
