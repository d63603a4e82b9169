/*
 * Turns a held look-up into SQL and, for the list form, runs it for many keys and joins the
 * results. answerForKeys parses the list into sorted keys, drops the key parameters from the
 * request and derives a look-up whose first column is the key. A list of "*" becomes one statement
 * without a key condition; otherwise the keys go out in batches, whose rows are appended to the
 * first batch's packet until the keys or the wanted rows run out.
 */
#include "session/HeldLookups.h"

#include "platform/errors/errors.h"
#include "session/Backend.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using platform::DataPacket;
using platform::EDatabaseError;
using platform::Param;

namespace server {

namespace {

const QString kKeyList = QStringLiteral("PLSCOD_EMPL");
const QString kKeyParam = QStringLiteral("PFLCOD_EMPL");
// Keeps each statement well inside the length the backends accept for one statement.
constexpr std::size_t kKeysPerStatement = 500;

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The identifications of the list, each once, in ascending order; none for every one.
std::optional<std::vector<double>> keysOf(const std::vector<Param>& params)
{
    const auto list =
        std::find_if(params.begin(), params.end(), [](const Param& p) { return sameName(p.name, kKeyList); });
    if (list == params.end())
        throw EDatabaseError(QStringLiteral("Falta el parámetro %1 con la lista de identificaciones.").arg(kKeyList));
    const QString text = list->value.toStringOrEmpty().trimmed();
    if (text == QStringLiteral("*"))
        return std::nullopt;
    if (text.isEmpty())
        return std::vector<double>();
    // Counted from the commas before splitting, so repeated keys count too: "7,7,9" is three
    // elements, though two keys remain.
    const qsizetype count = text.count(u',') + 1;
    if (count > kMaxLookupKeys)
        throw EDatabaseError(
            QStringLiteral("La lista de identificaciones tiene %1 elementos; el máximo por consulta es %2.")
                .arg(count)
                .arg(kMaxLookupKeys));
    std::vector<double> keys;
    for (const QString& item : text.split(u',')) {
        bool ok = false;
        const double key = item.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(key))
            throw EDatabaseError(
                QStringLiteral("La lista de identificaciones no es válida: «%1» no es un número.").arg(item.trimmed()));
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    // A key left twice could fall into two batches and have its rows answered twice.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

QString statement(const HeldLookup& lookup, const QString& keyCondition, const QString& ordering)
{
    // The three-argument arg replaces all markers in one pass, so a "%1" inside a part stays as it
    // is.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(lookup.columns, lookup.from, lookup.conditions);
    if (!keyCondition.isEmpty())
        sql += QStringLiteral(" AND ") + keyCondition;
    if (!ordering.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + ordering;
    return sql;
}

// The condition that the key is one of the keys, each bound to a parameter of its own.
QString oneOf(const QString& key, const double* first, const double* last, std::vector<Param>& params)
{
    // IN needs at least one value; a false condition still yields the columns, with no rows.
    if (first == last)
        return QStringLiteral("1 = 0");
    QStringList names;
    for (const double* value = first; value != last; ++value) {
        const QString name = kKeyParam + QString::number(value - first);
        names.append(u':' + name);
        params.push_back({name, platform::ParamType::Float, platform::ParamDirection::Input, platform::Variant(*value)});
    }
    return key + QStringLiteral(" IN (") + names.join(u',') + u')';
}

} // namespace

QString singleKeySql(const HeldLookup& lookup)
{
    return statement(lookup, lookup.key + QStringLiteral(" = :") + kKeyParam, lookup.ordering);
}

DataPacket answerForKeys(const HeldLookup& lookup, const platform::ProviderRequest& request, Backend& backend,
                         const QString& shortDateFormat)
{
    const std::optional<std::vector<double>> listedKeys = keysOf(request.params);
    // The single form's parameters but its key; the listed keys get names of their own.
    std::vector<Param> shared;
    // Names are dropped by prefix, since a request's own PFLCOD_EMPL0 would collide with the first
    // name oneOf generates.
    std::copy_if(request.params.begin(), request.params.end(), std::back_inserter(shared), [](const Param& p) {
        return !sameName(p.name, kKeyList) && !p.name.startsWith(kKeyParam, Qt::CaseInsensitive);
    });
    const HeldLookup listed{lookup.key + QStringLiteral(" AS BUS_EMPL, ") + lookup.columns, lookup.from,
                            lookup.conditions, lookup.key, {}};
    // The key sorts first to keep its rows together; with ascending batches, the joined answer
    // stays in key order too.
    const QString ordering =
        lookup.ordering.isEmpty() ? lookup.key : lookup.key + QStringLiteral(", ") + lookup.ordering;
    if (!listedKeys)
        return backend.clientQuery(statement(listed, QString(), ordering), shared, shortDateFormat, request.maxRows);
    const std::vector<double>& keys = *listedKeys;

    DataPacket answer;
    // At least one statement, so that an empty list still answers the columns.
    std::size_t start = 0;
    // With 1200 keys the batches hold 500, 500 and 200.
    do {
        const std::size_t end = std::min(keys.size(), start + kKeysPerStatement);
        std::vector<Param> params = shared;
        const QString keyCondition = oneOf(lookup.key, keys.data() + start, keys.data() + end, params);
        // Each batch asks only for what is still lacking: with maxRows 100 and 70 rows gathered,
        // 30. A negative maxRows means no limit.
        const qint64 wanted = request.maxRows < 0 ? -1 : request.maxRows - static_cast<qint64>(answer.rowCount());
        DataPacket part =
            backend.clientQuery(statement(listed, keyCondition, ordering), params, shortDateFormat, wanted);
        // The first part supplies the whole packet; later ones add only cells, as every batch
        // selects the same columns.
        if (start == 0)
            answer = std::move(part);
        else
            answer.cells.insert(answer.cells.end(), part.cells.begin(), part.cells.end());
        start = end;
    } while (start < keys.size()
             && (request.maxRows < 0 || answer.rowCount() < static_cast<std::size_t>(request.maxRows)));
    return answer;
}

} // namespace server
