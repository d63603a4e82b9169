// Reading a counter through the scratch dataset and taking a number through the server's
// own statement.

#include "forms/SequenceNumbers.h"

#include "data/RemoteCalls.h"
#include "data/SClientDataSet.h"
#include "forms/ClientForm.h"
#include "platform/errors/errors.h"
#include "platform/com/Variant.h"
#include "platform/format/DateTime.h"

using platform::Variant;

namespace {

// What the server's TomarConsecutivo answers first; the number follows when taken.
constexpr qint32 kTaken = 1;
constexpr qint32 kNotNumbered = 0;

// The counter of a document for the period of a date, in the three kinds of period. The
// period letter is compared in upper case, as the counter's owner may have written it.
const QString kCounterQuery = QStringLiteral(
    " select c.num_cons, 0 as max_cons from gn_conse c, gn_docum d"
    "  where  d.con_line = \"S\" and d.cod_empr = :cod_empr and c.cod_empr = :cod_empr and"
    "         d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and upper(c.per_cons) = \"P\""
    " union "
    " select p.num_cons, p.max_cons from gn_conse c, gn_docum d, gn_perco p"
    "  where  d.con_line = \"S\" and d.cod_empr = :cod_empr and c.cod_empr = :cod_empr and p.cod_empr = :cod_empr and"
    "         d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and c.cod_cons = p.cod_cons and"
    "         upper(c.per_cons) = \"A\" and p.ano_peri = :ano_peri and p.mes_peri = 0"
    " union "
    " select p.num_cons, p.max_cons from gn_conse c, gn_docum d, gn_perco p"
    "  where  d.con_line = \"S\" and d.cod_empr = :cod_empr and c.cod_empr = :cod_empr and p.cod_empr = :cod_empr and"
    "         d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and c.cod_cons = p.cod_cons and"
    "         upper(c.per_cons) = \"M\" and p.ano_peri = :ano_peri and p.mes_peri = :mes_peri ");

void setSmallInt(SClientDataSet& dataSet, const QString& name, int value)
{
    platform::Parameter& param = dataSet.paramByName(name);
    param.setType(platform::ParamType::SmallInt);
    param.setValue(Variant(static_cast<qint16>(value)));
}

// Runs the scratch dataset on a new text, with the company and document parameters.
void openDocumentQuery(SClientDataSet& dataSet, const QString& sql, qint16 empresa, qint16 documento)
{
    dataSet.close();
    dataSet.SQL().clear();
    dataSet.SQL().append(sql);
    setSmallInt(dataSet, QStringLiteral("cod_empr"), empresa);
    setSmallInt(dataSet, QStringLiteral("cod_docu"), documento);
}

} // namespace

qint32 SequenceNumbers::read(qint16 Empresa, qint16 Documento, double Fecha)
{
    SClientDataSet* const CdsTemporal = &scratch_;
    try {
        openDocumentQuery(*CdsTemporal,
                          QStringLiteral(" select con_line from gn_docum    where  cod_empr = :cod_empr and "
                                         "        cod_docu = :cod_docu     "),
                          Empresa, Documento);
        CdsTemporal->open();
        if (CdsTemporal->isEmpty())
            return -1;
        if (CdsTemporal->fieldByName(QStringLiteral("CON_LINE")).asString().trimmed().toUpper() == QStringLiteral("N"))
            return 0;

        int year = 0, month = 0, day = 0;
        platform::decodeDate(Fecha, year, month, day);
        openDocumentQuery(*CdsTemporal, kCounterQuery, Empresa, Documento);
        setSmallInt(*CdsTemporal, QStringLiteral("ano_peri"), year);
        setSmallInt(*CdsTemporal, QStringLiteral("mes_peri"), month);
        CdsTemporal->open();
        if (CdsTemporal->isEmpty())
            return -3;
        const qint32 number = CdsTemporal->fieldByName(QStringLiteral("NUM_CONS")).asInteger();
        const qint32 maximum = CdsTemporal->fieldByName(QStringLiteral("MAX_CONS")).asInteger();
        CdsTemporal->close();
        return maximum == 0 || number <= maximum ? number : -2;
    } catch (const platform::Exception&) {
        CdsTemporal->close();
        return -1;
    }
}

namespace {

// The server's outcome of taking a number (kTaken, kNotNumbered or a negative code of
// Leer_Consecutivo) and, when taken, the number; a failed call is -1.
struct CounterAnswer {
    qint32 outcome = -1;
    qint32 number = 0;
};

CounterAnswer takeNumber(SDCOMConnection& connection, qint16 empresa, qint16 documento, double fecha)
{
    Variant answer;
    QString error;
    const Variant request(platform::VariantArray::of({Variant(empresa), Variant(documento), Variant::fromDate(fecha)}));
    if (ExecRemoteFunctionTS(&connection, QStringLiteral("TomarConsecutivo"), request, answer, error) != 0)
        return {};
    return {TFrmCliAncestro::ValOfVarArray(answer, 0, Variant(qint32{-1})).toInt(),
            TFrmCliAncestro::ValOfVarArray(answer, 1, Variant(qint32{0})).toInt()};
}

} // namespace

qint32 SequenceNumbers::take(qint16 empresa, qint16 documento, double fecha)
{
    const CounterAnswer answer = takeNumber(connection_, empresa, documento, fecha);
    return answer.outcome == kTaken ? answer.number : answer.outcome;
}

qint32 SequenceNumbers::advance(qint16 empresa, qint16 documento, double fecha)
{
    const qint32 outcome = takeNumber(connection_, empresa, documento, fecha).outcome;
    return outcome == kTaken || outcome == kNotNumbered ? 1 : 0;
}
