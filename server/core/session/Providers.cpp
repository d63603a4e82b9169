#include "session/Providers.h"

#include <QRegularExpression>

#include <vector>

namespace server {

namespace {

// For an employee who holds a position, the colleague who stands in for him during the
// period: the acting assignment in which he is the replaced employee (COD_EMRE) and that
// touches the period, as the acting-assignments report counts it. The column COD_EMRE of
// the answer is the one who replaces, as the staff report reads it; the latest assignment
// comes first, since the report reads the first row only.
const HeldLookup kBusEmpReem{
    QStringLiteral("enc.cod_empl AS COD_EMRE, a.nom_empl, a.ape_empl"),
    QStringLiteral("nm_encar enc, bi_emple a"),
    QStringLiteral("a.cod_empr = enc.cod_empr AND a.cod_empl = enc.cod_empl"
                   " AND enc.cod_empr = :PSMCOD_EMPR"
                   " AND (((enc.fec_inic >= :PFEC_INIC) AND (enc.fec_inic <= :PFEC_FINA))"
                   "   OR ((enc.fec_fina >= :PFEC_INIC) AND (enc.fec_fina <= :PFEC_FINA))"
                   "   OR ((enc.fec_inic <= :PFEC_INIC) AND (enc.fec_fina >= :PFEC_FINA)))"),
    QStringLiteral("enc.cod_emre"),
    QStringLiteral("enc.fec_inic DESC, enc.cod_empl"),
};

const HeldLookup kBusNomRtem{
    QStringLiteral("cod_empl, nom_empl, ape_empl"),
    QStringLiteral("bi_emple"),
    QStringLiteral("cod_empr = :PSMCOD_EMPR"),
    QStringLiteral("cod_empl"),
    {},
};

// The statements with which a process form advances a counter by one, as it writes them:
// the permanent counter, or the period's while it has numbers left. Anything else would
// set a counter anywhere, back to numbers already handed out too. The server's own
// TomarConsecutivo hands out the number and advances it in one step.
bool isCounterAdvance(const QString& suiteSql)
{
    static const QString value = QStringLiteral("(\\d+|:\\w+)");
    static const QRegularExpression permanent(
        QStringLiteral("^update gn_conse set num_cons = num_cons \\+ 1 where cod_empr = %1 and cod_cons = %1$").arg(value));
    static const QRegularExpression period(
        QStringLiteral("^update gn_perco set num_cons = num_cons \\+ 1 where cod_empr = %1 and cod_cons = %1 and "
                       "ano_peri = %1 and num_cons <= max_cons and mes_peri = %1$")
            .arg(value));
    const QString text = suiteSql.simplified().toLower();
    return permanent.match(text).hasMatch() || period.match(text).hasMatch();
}

} // namespace

std::optional<ProviderDefinition> findProvider(const QString& name)
{
    static const std::vector<ProviderDefinition> providers = {
        // Scratch statements of every form: reads, and the advance of a counter.
        {QStringLiteral("DtsPTemporal"), {}, {QStringLiteral("gn_conse"), QStringLiteral("gn_perco")}, {}, nullptr,
         &isCounterAdvance},
        {QStringLiteral("DtsPGnUempr"), {}, {}, {}},
        {QStringLiteral("DtsGnEmpre"), {}, {}, {}},
        {QStringLiteral("DtsPLisPlanta"), {}, {}, {}},
        {QStringLiteral("DtsPRepGnEmpre"), {}, {}, {}},
        {QStringLiteral("DtsPCodEsca"), {}, {}, {}},
        {QStringLiteral("DtsPTipCarg"), {}, {}, {}},
        {QStringLiteral("DtsPNivCargo"), {}, {}, {}},
        {QStringLiteral("DtsPLisContr"), {}, {}, {}},
        {QStringLiteral("DtsPMotDeja"), {}, {}, {}},
        {QStringLiteral("DtsPLisEncar"), {}, {}, {}},
        {QStringLiteral("DtsPEmaReem"), {}, {}, {}},
        {QStringLiteral("DtsPExiste"), {}, {}, {}, nullptr, nullptr, true},
        {QStringLiteral("DtsPGnUsuar"), {}, {}, {}},
        {QStringLiteral("DtsPGnNotas"), {}, {}, QStringLiteral("GN_NOTAS")},
        {QStringLiteral("DtsPGnConot"), {}, {}, QStringLiteral("GN_CONOT")},
        {QStringLiteral("DtsPGnNfile"), {}, {}, QStringLiteral("GN_NFILE")},
        {QStringLiteral("DtsPBusNomRtem"), singleKeySql(kBusNomRtem), {}, {}},
        {QStringLiteral("DtsPBusEmpReem"), singleKeySql(kBusEmpReem), {}, {}},
        {QStringLiteral("DtsPBusNomRtemLista"), {}, {}, {}, &kBusNomRtem},
        {QStringLiteral("DtsPBusEmpReemLista"), {}, {}, {}, &kBusEmpReem},
    };
    for (const ProviderDefinition& provider : providers) {
        if (provider.name == name)
            return provider;
    }
    return std::nullopt;
}

} // namespace server
