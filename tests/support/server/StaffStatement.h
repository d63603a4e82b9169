/*
 * Holds one SELECT as a compile-time string: seven tables inner-joined through WHERE equalities,
 * with AC_PLANT at the centre and a single named parameter, :PSMCOD_EMPR, limiting the result to
 * one COD_EMPR.
 */
#pragma once
// The staff-establishment statement as the module sends it, for the fixtures and the
// benchmark that run it on the real server.

namespace test_support {

// A P row lacking a match in any other table, or with a null join column such as COD_EMPL, drops
// out of the result. F is reached only through E, so both must match. C.COD_NIVE is aliased to
// COD_NCAR because E.COD_NIVE is also selected and would otherwise share its name. There is no
// ORDER BY, so row order is not guaranteed.
inline constexpr const char* kStaffEstablishmentSql =
    "SELECT B.IND_ACTI, P.COD_EMPR, P.RMT_PLAN, P.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, P.COD_CARG, C.NOM_CARG, P.COD_ESCA, P.TIP_CARG, C.COD_NIVE AS COD_NCAR,\r\n"
    "       P.COD_CCOS, D.NOM_CCOS, P.RMT_NIVE, E.COD_NIVE, F.NOM_NIVE, P.FUN_CARG, P.OBS_ERVA, P.COD_RTEM, A.SEX_EMPL, B.FEC_INGR\r\n"
    "  FROM BI_EMPLE A, NM_CONTR B, AC_PLANT P, BI_CARGO C , GN_CCOST D, GN_ANIVE E, GN_NIVEL F\r\n"
    "  WHERE (A.COD_EMPR = P.COD_EMPR) AND\r\n"
    "        (A.COD_EMPL = P.COD_EMPL) AND\r\n"
    "        (P.COD_EMPR = B.COD_EMPR) AND\r\n"
    "        (P.COD_EMPL = B.COD_EMPL) AND\r\n"
    "        (P.RMT_PLAN = B.RMT_PLAN) AND\r\n"
    "        (C.COD_EMPR = P.COD_EMPR) AND\r\n"
    "        (C.COD_CARG = P.COD_CARG) AND\r\n"
    "        (P.COD_EMPR = D.COD_EMPR) AND\r\n"
    "        (P.COD_CCOS = D.COD_CCOS) AND\r\n"
    "        (P.COD_EMPR = E.COD_EMPR) AND\r\n"
    "        (P.COD_ARBO = E.COD_ARBO) AND\r\n"
    "        (P.IDE_ARBO = E.IDE_ARBO) AND\r\n"
    "        (P.RMT_NIVE = E.RMT_ANIV) AND\r\n"
    "        (E.COD_EMPR = F.COD_EMPR) AND\r\n"
    "        (E.COD_ARBO = F.COD_ARBO) AND\r\n"
    "        (E.IDE_ARBO = F.IDE_ARBO) AND\r\n"
    "        (E.COD_NIVE = F.COD_NIVE) AND\r\n"
    "        (E.NUM_NIVE = F.NUM_NIVE) AND\r\n"
    "        (E.IDE_NIVE = F.IDE_NIVE) AND\r\n"
    "        (P.COD_EMPR= :PSMCOD_EMPR)\r\n";

} // namespace test_support
