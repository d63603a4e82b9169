#pragma once
// The command texts of the report queries, character for character as the report data
// module keeps them (its SQL list: lines joined by CR LF, the last one followed by one),
// and the way a selection button extends them. Written once for every test that sends them.

#include <QString>

#include <initializer_list>

namespace module_statements {

inline QString sqlLines(std::initializer_list<const char*> lines)
{
    QString text;
    for (const char* line : lines)
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

// QryLisPlanta, provider "DtsPLisPlanta".
inline const QString QryLisPlanta = sqlLines({
    "SELECT B.IND_ACTI, P.COD_EMPR, P.RMT_PLAN, P.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, P.COD_CARG, C.NOM_CARG, P.COD_ESCA, P.TIP_CARG, C.COD_NIVE AS COD_NCAR,",
    "       P.COD_CCOS, D.NOM_CCOS, P.RMT_NIVE, E.COD_NIVE, F.NOM_NIVE, P.FUN_CARG, P.OBS_ERVA, P.COD_RTEM, A.SEX_EMPL, B.FEC_INGR",
    "  FROM BI_EMPLE A, NM_CONTR B, AC_PLANT P, BI_CARGO C , GN_CCOST D, GN_ANIVE E, GN_NIVEL F",
    "  WHERE (A.COD_EMPR = P.COD_EMPR) AND",
    "        (A.COD_EMPL = P.COD_EMPL) AND",
    "        (P.COD_EMPR = B.COD_EMPR) AND",
    "        (P.COD_EMPL = B.COD_EMPL) AND",
    "        (P.RMT_PLAN = B.RMT_PLAN) AND",
    "        (C.COD_EMPR = P.COD_EMPR) AND",
    "        (C.COD_CARG = P.COD_CARG) AND",
    "        (P.COD_EMPR = D.COD_EMPR) AND",
    "        (P.COD_CCOS = D.COD_CCOS) AND",
    "        (P.COD_EMPR = E.COD_EMPR) AND",
    "        (P.COD_ARBO = E.COD_ARBO) AND",
    "        (P.IDE_ARBO = E.IDE_ARBO) AND",
    "        (P.RMT_NIVE = E.RMT_ANIV) AND",
    "        (E.COD_EMPR = F.COD_EMPR) AND",
    "        (E.COD_ARBO = F.COD_ARBO) AND",
    "        (E.IDE_ARBO = F.IDE_ARBO) AND",
    "        (E.COD_NIVE = F.COD_NIVE) AND",
    "        (E.NUM_NIVE = F.NUM_NIVE) AND",
    "        (E.IDE_NIVE = F.IDE_NIVE) AND",
    "        (P.COD_EMPR= :PSMCOD_EMPR)",
});

// QryLisContr, provider "DtsPLisContr".
inline const QString QryLisContr = sqlLines({
    "Select B.cod_empr, B.cod_empl, B.nro_cont, a.nom_empl, a.ape_empl, ",
    "B.tip_cont, B.cod_carg, c.nom_carg, B.cod_esca, B.cod_ccos, D.nom_ccos, ",
    "B.cod_mdej, B.fec_cont, B.fec_ingr, B.fec_venc, B.rmt_nive, E.cod_nive,",
    " F.nom_nive, B.RMT_PLAN, B.sue_basi, B.ind_sind, p.obs_erva, B.ind_acti ",
    "From bi_emple A, nm_contr B, ac_plant P, bi_cargo C , gn_ccost D ,",
    " gn_anive E, gn_nivel F Where (A.cod_empr = P.cod_empr) ",
    "AND (A.cod_empl = P.cod_empl) AND (P.COD_EMPR = B.COD_EMPR) ",
    "AND (P.COD_EMPL = B.COD_EMPL) AND (P.RMT_PLAN = B.RMT_PLAN) ",
    "AND (B.cod_empr = C.cod_empr) AND (B.cod_carg = C.cod_carg) ",
    "AND (B.cod_empr = D.cod_empr) AND (B.cod_ccos = D.cod_ccos) ",
    "AND (B.cod_empr = E.cod_empr) AND (B.cod_arbo = E.cod_arbo)",
    "AND (B.ide_arbo = E.ide_arbo)  AND (B.rmt_nive = E.rmt_aniv) ",
    "AND (E.cod_empr = F.cod_empr) AND (E.cod_arbo = F.cod_arbo) ",
    "AND (E.ide_arbo = F.ide_arbo) AND (E.cod_nive = F.cod_nive) ",
    "AND (E.num_nive = F.num_nive) AND (E.IDE_NIVE = F.IDE_NIVE) ",
    "AND (((B.fec_ingr >= :PFEC_INIC) ",
    "AND (B.fec_ingr <= :PFEC_FINA)) OR ((B.fec_venc >= :PFEC_INIC) ",
    "AND (B.fec_venc <= :PFEC_FINA)) OR ((B.fec_ingr <= :PFEC_INIC) ",
    "AND (B.fec_venc >= :PFEC_FINA))) AND (B.cod_empr= :PSMCOD_EMPR)",
});

// QryLisEncar, provider "DtsPLisEncar".
inline const QString QryLisEncar = sqlLines({
    "Select B.cod_empr, enc.TIP_ENCA, enc.rmt_plan,  B.cod_empl, a.nom_empl, ",
    "a.ape_empl, B.tip_cont, B.cod_carg, c.nom_carg, enc.cod_esca, enc.COD_EMRE, ",
    "enc.COD_CARR, enc.RMT_PLAR, enc.fec_inic, enc.FEC_FINA, enc.IND_ESTA,",
    " b.sue_basi, enc.SUE_BASR, B.rmt_nive, E.cod_nive, F.nom_nive,",
    " B.ind_acti ",
    "From bi_emple A, nm_contr B, nm_encar enc, bi_cargo C , gn_ccost D , gn_anive E, gn_nivel F Where (A.cod_empr = "
    "B.cod_empr) AND (A.cod_empl = B.cod_empl ) AND (B.cod_empr = enc.cod_empr) AND (B.cod_empl = enc.cod_empl )  AND "
    "(B.nro_cont = enc.nro_cont )  AND (C.cod_empr = enc.cod_empr) AND (C.cod_carg = enc.cod_carg ) AND (B.cod_empr = "
    "D.cod_empr) AND (B.cod_ccos = D.cod_ccos) AND (B.cod_empr = E.cod_empr) AND (B.cod_arbo = E.cod_arbo) AND "
    "(B.ide_arbo = E.ide_arbo) AND (B.rmt_nive = E.rmt_aniv ) AND (E.cod_empr = F.cod_empr) AND (E.cod_arbo = "
    "F.cod_arbo) AND (E.ide_arbo = F.ide_arbo) AND (E.cod_nive = F.cod_nive) AND (E.num_nive = F.num_nive) AND "
    "(E.IDE_NIVE = F.IDE_NIVE ) AND (((enc.fec_inic >= :PFEC_INIC) AND (enc.fec_inic <= :PFEC_FINA)) OR ((enc.fec_fina "
    ">= :PFEC_INIC) AND (enc.fec_fina <= :PFEC_FINA)) OR ((enc.fec_inic <= :PFEC_INIC) AND (enc.fec_fina >= "
    ":PFEC_FINA))) AND (enc.cod_empr = :PSMCOD_EMPR)   ",
});

// A report query as its selection button sends it: the text trimmed, the company clause
// on the first table of the FROM list (alias A in every report query) and the criteria
// text of the dialog, which starts with its own blank and connector.
inline QString selectionText(const QString& baseText, int company, const QString& criteria)
{
    return baseText.trimmed() + QStringLiteral(" AND A.COD_EMPR = %1").arg(company) + criteria;
}

} // namespace module_statements
