#include "session/Providers.h"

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

} // namespace

std::optional<ProviderDefinition> findProvider(const QString& name)
{
    static const std::vector<ProviderDefinition> providers = {
        // Scratch reads of every form. The counters advance only through the server's own
        // statement (TomarConsecutivo): a client's update could set them anywhere.
        {QStringLiteral("DtsPTemporal"), {}, {}, {}},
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
        {QStringLiteral("DtsPExiste"), {}, {}, {}},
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
