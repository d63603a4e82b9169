/*
 * Keeps the answer of an apply as compact JSON in a table row under the client's key, and rebuilds
 * it when the same user sends that key again. reserve inserts the row without an answer and
 * keepAnswer fills it in, so reserve comes first and both use one transaction. encode and decode
 * mirror each other, as do storedValue and valueOf: a change to one side needs its match in the
 * other, and rows already stored must still decode.
 */
#include "session/AppliedChanges.h"

#include "platform/errors/errors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace server::applied {

namespace {

using platform::Param;
using platform::ParamType;
using platform::Variant;

Param textParam(const QString& name, const QString& value)
{
    return Param{name, ParamType::String, platform::ParamDirection::Input, Variant(value)};
}

Param numberParam(const QString& name, qint64 value)
{
    return Param{name, ParamType::LargeInt, platform::ParamDirection::Input, Variant(value)};
}

// A stored row's values are what the server put there (a number, the author, the time of
// the change): each as its kind and its value, so that the answer repeats them exactly.
QJsonValue storedValue(const Variant& value)
{
    using platform::VariantKind;
    // The enum's number itself goes into the database, so renumbering VariantKind would make
    // stored rows decode as other kinds.
    const auto kind = static_cast<int>(value.kind());
    switch (value.kind()) {
    case VariantKind::Empty:
    case VariantKind::Null: return QJsonArray{kind};
    case VariantKind::Bool: return QJsonArray{kind, value.toBool()};
    case VariantKind::SmallInt:
    case VariantKind::Integer:
    // Written as digits in a text, so the value does not depend on how a JSON number is held: a
    // double cannot represent 9007199254740993 (2^53 + 1).
    case VariantKind::Int64: return QJsonArray{kind, QString::number(value.toInt64())};
    // The scaled integer goes out and returns through fromCurrency, so no decimal fraction is ever
    // rounded.
    case VariantKind::Currency: return QJsonArray{kind, QString::number(value.toCurrencyScaled())};
    case VariantKind::Double: return QJsonArray{kind, value.toDouble()};
    case VariantKind::Date: return QJsonArray{kind, value.toDate()};
    case VariantKind::String: return QJsonArray{kind, value.toString()};
    case VariantKind::Bytes: return QJsonArray{kind, QString::fromLatin1(value.toBytes().toBase64())};
    case VariantKind::Array: break;
    }
    // An Array leaves the switch to end here; the exception passes through encode, so keepAnswer
    // fails before its UPDATE runs.
    throw platform::EDatabaseError(QStringLiteral("Un valor guardado no se puede conservar con la clave de los cambios."));
}

Variant valueOf(const QJsonValue& stored)
{
    using platform::VariantKind;
    const QJsonArray pair = stored.toArray();
    // Empty and Null were stored as one-element arrays; at(1) is then undefined, and their cases
    // do not read it.
    const QJsonValue value = pair.at(1);
    switch (static_cast<VariantKind>(pair.at(0).toInt())) {
    case VariantKind::Empty: return Variant();
    case VariantKind::Null: return Variant::null();
    case VariantKind::Bool: return Variant(value.toBool());
    // The casts give each Variant the width its kind had when it was stored.
    case VariantKind::SmallInt: return Variant(static_cast<qint16>(value.toString().toShort()));
    case VariantKind::Integer: return Variant(static_cast<qint32>(value.toString().toInt()));
    case VariantKind::Int64: return Variant(static_cast<qint64>(value.toString().toLongLong()));
    case VariantKind::Currency: return Variant::fromCurrency(value.toString().toLongLong());
    case VariantKind::Double: return Variant(value.toDouble());
    case VariantKind::Date: return Variant::fromDate(value.toDouble());
    case VariantKind::String: return Variant(value.toString());
    case VariantKind::Bytes: return Variant(QByteArray::fromBase64(value.toString().toLatin1()));
    case VariantKind::Array: break;
    }
    return Variant();
}

// Rows become positional arrays, which decode reads by index: a refusal of delta row 2 with error
// code 7 is stored as [2, message, 7]. A refusal's current values are left out.
QString encode(const platform::ApplyResult& answer)
{
    QJsonArray refusals;
    for (const platform::RowRefusal& refusal : answer.refusals)
        refusals.append(QJsonArray{static_cast<qint64>(refusal.deltaRow), refusal.message, refusal.errorCode});
    QJsonArray stored;
    for (const platform::StoredRow& row : answer.stored) {
        QJsonArray values;
        for (const Variant& value : row.values)
            values.append(storedValue(value));
        stored.append(QJsonArray{static_cast<qint64>(row.deltaRow), values});
    }
    const QJsonObject document{{QStringLiteral("errores"), answer.errorCount},
                               {QStringLiteral("rechazos"), refusals},
                               {QStringLiteral("guardadas"), stored}};
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

// A text that is empty or does not parse yields an empty object, hence zero errors and empty
// lists; a reservation must therefore not be committed before keepAnswer has filled its row.
platform::ApplyResult decode(const QString& text)
{
    const QJsonObject document = QJsonDocument::fromJson(text.toUtf8()).object();
    platform::ApplyResult answer;
    answer.errorCount = document.value(QStringLiteral("errores")).toInt();
    for (const QJsonValue& item : document.value(QStringLiteral("rechazos")).toArray()) {
        const QJsonArray refusal = item.toArray();
        answer.refusals.push_back({static_cast<std::size_t>(refusal.at(0).toInteger()), refusal.at(1).toString(),
                                   refusal.at(2).toInt(), {}});
    }
    for (const QJsonValue& item : document.value(QStringLiteral("guardadas")).toArray()) {
        const QJsonArray row = item.toArray();
        platform::StoredRow stored{static_cast<std::size_t>(row.at(0).toInteger()), {}};
        for (const QJsonValue& value : row.at(1).toArray())
            stored.values.push_back(valueOf(value));
        answer.stored.push_back(std::move(stored));
    }
    return answer;
}

} // namespace

void checkKey(const QString& key)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    if (!shape.match(key).hasMatch())
        throw platform::EDatabaseError(QStringLiteral("La clave de los cambios enviada por el cliente no es válida."));
}

std::optional<platform::ApplyResult> earlierAnswer(Backend& backend, const QString& user, const QString& key,
                                                   const QString& shortDateFormat)
{
    // The user is part of the condition, so a key stored by another user finds nothing here.
    const platform::DataPacket rows = backend.serverQuery(
        QStringLiteral("SELECT RES_APLI FROM SV_APLIC WHERE CLA_APLI = :CLA_APLI AND COD_USUA = :COD_USUA"),
        {textParam(QStringLiteral("CLA_APLI"), key), textParam(QStringLiteral("COD_USUA"), user)}, shortDateFormat);
    if (rows.rowCount() == 0)
        return std::nullopt;
    return decode(rows.cell(0, 0).toStringOrEmpty());
}

void reserve(ServerTransaction& transaction, const QString& user, const QString& key)
{
    // FEC_APLI holds whole seconds since the epoch, the unit forgetOlderThan compares with.
    transaction.execute(
        QStringLiteral("INSERT INTO SV_APLIC (CLA_APLI, COD_USUA, FEC_APLI) VALUES (:CLA_APLI, :COD_USUA, :FEC_APLI)"),
        {textParam(QStringLiteral("CLA_APLI"), key), textParam(QStringLiteral("COD_USUA"), user),
         numberParam(QStringLiteral("FEC_APLI"), QDateTime::currentSecsSinceEpoch())});
}

void keepAnswer(ServerTransaction& transaction, const QString& key, const platform::ApplyResult& answer)
{
    // The key alone finds the row, because reserve has just inserted it in this same transaction.
    transaction.execute(QStringLiteral("UPDATE SV_APLIC SET RES_APLI = :RES_APLI WHERE CLA_APLI = :CLA_APLI"),
                        {textParam(QStringLiteral("RES_APLI"), encode(answer)), textParam(QStringLiteral("CLA_APLI"), key)});
}

int forgetOlderThan(Backend& backend, qint64 seconds)
{
    // With the clock at 1000000 and seconds at 3600, rows below 996400 go and one at exactly
    // 996400 stays. The date format is only there because serverExecute asks for one: the sole
    // parameter is a number.
    return backend.serverExecute(QStringLiteral("DELETE FROM SV_APLIC WHERE FEC_APLI < :FEC_APLI"),
                                 {numberParam(QStringLiteral("FEC_APLI"), QDateTime::currentSecsSinceEpoch() - seconds)},
                                 QStringLiteral("dd/mm/yyyy"), {kTable});
}

} // namespace server::applied
