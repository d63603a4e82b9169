/*
 * Maps names to the functions that ServerSession::generic runs for a client; generic also turns a
 * platform::Exception thrown here into the error text. Two entries report the server's version and
 * the session's company, and the third takes a number from a document's counter. That one reads
 * how the document is numbered, picks the permanent or the period counter, and advances it with a
 * single update that also returns the number. Expected failures come back as CounterOutcome codes,
 * while missing inputs or a company the user lacks are thrown.
 */
#include "session/ServerFunctions.h"

#include "platform/format/DateTime.h"
#include "platform/errors/errors.h"
#include "session/ServerSession.h"

#include <QDateTime>
#include <QHash>

namespace server {

namespace {

using platform::Param;
using platform::ParamType;
using platform::Variant;

// The value must fit 16 bits (-32768 to 32767), since the cast keeps no more.
Param smallIntParam(const QString& name, int value)
{
    return Param{name, ParamType::SmallInt, platform::ParamDirection::Input, Variant(static_cast<qint16>(value))};
}

Param textParam(const QString& name, const QString& value)
{
    return Param{name, ParamType::String, platform::ParamDirection::Input, Variant(value)};
}

const QStringList kCounterTables = {QStringLiteral("gn_conse"), QStringLiteral("gn_perco")};

// The counter's current number is the one handed out; the same statement advances it, so
// that two sessions never take the same number. A maximum of 0 means none, as reading the
// counter understands it; the maximum itself is still a number to hand out.
const QString kTakePermanent = QStringLiteral(
    "update gn_conse set num_cons = num_cons + 1"
    " where cod_empr = :COD_EMPR and cod_cons = :COD_CONS and upper(per_cons) = :PER_CONS"
    " returning num_cons - 1");
// RETURNING sees the row after the update, hence the minus one. With max_cons and num_cons both
// 10, the call hands out 10 and leaves 11; the next call matches no row.
const QString kTakePeriod = QStringLiteral(
    "update gn_perco set num_cons = num_cons + 1"
    " where cod_empr = :COD_EMPR and cod_cons = :COD_CONS and ano_peri = :ANO_PERI and mes_peri = :MES_PERI"
    "   and (max_cons = 0 or num_cons <= max_cons)"
    " returning num_cons - 1");

// Inputs: company, document, date. Answers the outcome and, when taken, the number.
std::vector<Variant> takeCounterNumber(ServerSession& session, const std::vector<Variant>& inputs)
{
    if (inputs.size() < 3)
        throw platform::Exception(QStringLiteral("TomarConsecutivo espera la empresa, el documento y la fecha."));
    // The number stays 0 for every outcome but kTaken.
    const auto answer = [](CounterOutcome outcome, qint64 number = 0) {
        return std::vector<Variant>{Variant(static_cast<qint32>(outcome)), Variant(static_cast<qint32>(number))};
    };
    Backend& backend = session.userBackend();
    const QString& format = session.shortDateFormat();
    const int company = inputs[0].toInt();
    // Not every engine keeps the companies apart by itself.
    if (!session.hasCompany(company))
        throw platform::Exception(
            QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.").arg(session.user()).arg(company));
    std::vector<Param> params = {smallIntParam(QStringLiteral("COD_EMPR"), company),
                                 smallIntParam(QStringLiteral("COD_DOCU"), inputs[1].toInt())};
    // The left join keeps the document's row when its counter is missing, so a null per_cons can
    // be told from an unknown document.
    const platform::DataPacket document = backend.serverQuery(
        QStringLiteral("select d.con_line, d.cod_cons, c.per_cons from gn_docum d left join gn_conse c"
                       " on c.cod_empr = d.cod_empr and c.cod_cons = d.cod_cons"
                       " where d.cod_empr = :COD_EMPR and d.cod_docu = :COD_DOCU"),
        params, format);
    if (document.rowCount() == 0)
        return answer(kNoDocument);
    // Tested before the counter, so a document not numbered on line gets this answer even when it
    // has no counter.
    if (document.cell(0, 0).toStringOrEmpty().trimmed().toUpper() != QStringLiteral("S"))
        return answer(kNotNumbered);
    if (document.cell(0, 2).isNull())
        return answer(kNoPeriodCounter);
    // Blanks and case don't matter: " m" reads as "M". A blank value leaves an empty kind, which
    // ends as kUnknownPeriodKind.
    const QString kind = document.cell(0, 2).toStringOrEmpty().trimmed().left(1).toUpper();
    int year = 0, month = 0, day = 0;
    platform::decodeDate(inputs[2].toDate(), year, month, day);
    // Starts a fresh list because the updates take the counter's code, not the document's.
    params = {smallIntParam(QStringLiteral("COD_EMPR"), company),
              smallIntParam(QStringLiteral("COD_CONS"), document.cell(0, 1).toInt())};
    QString statement = kTakePermanent;
    if (kind == QStringLiteral("P")) {
        params.push_back(textParam(QStringLiteral("PER_CONS"), kind));
    } else if (kind == QStringLiteral("A") || kind == QStringLiteral("M")) {
        statement = kTakePeriod;
        params.push_back(smallIntParam(QStringLiteral("ANO_PERI"), year));
        // A yearly counter keeps its row under month 0: for 15 March 2024, kind "A" looks for 2024
        // and 0, kind "M" for 2024 and 3.
        params.push_back(smallIntParam(QStringLiteral("MES_PERI"), kind == QStringLiteral("M") ? month : 0));
    } else {
        return answer(kUnknownPeriodKind);
    }
    const std::vector<qint64> taken = backend.executeReturning(statement, params, format, kCounterTables);
    if (taken.size() == 1)
        return answer(kTaken, taken.front());
    // The permanent update has no maximum to fail on, so an empty result means no row matched.
    if (kind == QStringLiteral("P"))
        return answer(kNoPeriodCounter);
    // Nothing advanced: the period has no row, or its row is at its maximum.
    const platform::DataPacket period = backend.serverQuery(
        QStringLiteral("select count(*) from gn_perco where cod_empr = :COD_EMPR and cod_cons = :COD_CONS"
                       " and ano_peri = :ANO_PERI and mes_peri = :MES_PERI"),
        params, format);
    // The count leaves out the maximum: a row found here was held back by it, and none found means
    // the period was never set up.
    return answer(period.cell(0, 0).toInt() > 0 ? kExhausted : kNoPeriodCounter);
}

} // namespace

QString serverVersion()
{
    return QStringLiteral("1.0.0");
}

const ServerFunction* findServerFunction(const QString& name)
{
    // Built on the first call and kept until the program ends, so the returned pointers stay
    // valid. Keys must be in upper case, because the name is upper-cased before the search.
    static const QHash<QString, ServerFunction> functions = {
        {QStringLiteral("VERSIONSERVIDOR"),
         [](ServerSession&, const std::vector<platform::Variant>&) {
             return std::vector<platform::Variant>{platform::Variant(serverVersion())};
         }},
        {QStringLiteral("EMPRESAACTUAL"),
         [](ServerSession& session, const std::vector<platform::Variant>&) {
             return std::vector<platform::Variant>{platform::Variant(static_cast<qint32>(session.company()))};
         }},
        {QStringLiteral("TOMARCONSECUTIVO"), takeCounterNumber},
    };
    const auto found = functions.constFind(name.toUpper());
    return found == functions.constEnd() ? nullptr : &found.value();
}

} // namespace server
