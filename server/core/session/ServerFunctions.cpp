#include "session/ServerFunctions.h"

#include "platform/format/DateTime.h"
#include "session/ServerSession.h"

#include <QDateTime>
#include <QHash>

namespace server {

QString serverVersion()
{
    return QStringLiteral("1.0.0");
}

const ServerFunction* findServerFunction(const QString& name)
{
    static const QHash<QString, ServerFunction> functions = {
        {QStringLiteral("VERSIONSERVIDOR"),
         [](ServerSession&, const std::vector<platform::Variant>&) {
             return std::vector<platform::Variant>{platform::Variant(serverVersion())};
         }},
        {QStringLiteral("EMPRESAACTUAL"),
         [](ServerSession& session, const std::vector<platform::Variant>&) {
             return std::vector<platform::Variant>{platform::Variant(static_cast<qint32>(session.company()))};
         }},
    };
    const auto found = functions.constFind(name.toUpper());
    return found == functions.constEnd() ? nullptr : &found.value();
}

} // namespace server
