/*
 * Builds the SQL texts for reading notes, their links and attached files, and the employee and
 * user lists. Key values never enter the text: each statement names its parameters, and the caller
 * binds them under exactly those names. Conditions made by like() need values passed through
 * likeKey(), since the two share the '!' escape; plain equalities need the value unescaped.
 */
#include "notes/NotesQueries.h"

#include "platform/format/LetterCase.h"

namespace notes {

namespace {

// '!' rather than a backslash: the same text then means the same on every backend.
constexpr char16_t kEscape = u'!';

QString like(const char* column, const char* parameter)
{
    return QStringLiteral("UPPER(%1) LIKE :%2 ESCAPE '!'").arg(QLatin1String(column), QLatin1String(parameter));
}

} // namespace

QString likeKey(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar character : platform::upperCase(value)) {
        // The escape character is escaped too, otherwise a '!' in a key would act on the character
        // after it: "a_b!" becomes "A!_B!!".
        if (character == u'%' || character == u'_' || character == kEscape)
            escaped.append(QChar(kEscape));
        escaped.append(character);
    }
    return escaped;
}

QString noteColumns()
{
    return QStringLiteral("FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, TEM_NOTA, "
                          "PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, DES_NOT3, DES_NOT4, "
                          "DES_NOT5, MOS_NOTA, LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA");
}

QString notesListSql(FieldKey fieldKey)
{
    const QString form = like("FOR_NOTA", "PST_FOR_NOTA");
    const QString user = like("USU_NOTA", "PST_USU_NOTA");
    const QString generic = QStringLiteral("UPPER(TIP_ALER) = :PST_TIP_ALER");
    // Without a field key the test must be IS NULL, as LIKE never matches a null column; the two
    // field parameters then don't appear in the text.
    const QString field = fieldKey == FieldKey::Present
                              ? like("CAM_NOTA", "PST_CAM_NOTA") + QStringLiteral(" AND ") + like("CON_CAMP", "PST_CON_CAMP")
                              : QStringLiteral("CAM_NOTA IS NULL");
    // The second branch drops the user condition, which lets in generic notes of other users. Form
    // and field conditions occur in both branches, so their parameters appear twice.
    return QStringLiteral("SELECT %1 FROM GN_NOTAS WHERE (%2 AND %3 AND %4) OR (%5 AND %2 AND %4)")
        .arg(noteColumns(), form, user, field, generic);
}

QString existenceSql(FieldKey fieldKey)
{
    const QString form = like("FOR_NOTA", "P_FOR_NOTA");
    const QString user = like("USU_NOTA", "P_USU_NOTA");
    const QString field = fieldKey == FieldKey::Present
                              ? like("CAM_NOTA", "P_CAM_NOTA") + QStringLiteral(" AND ") + like("CON_CAMP", "P_CON_CAMP")
                              : QStringLiteral("CAM_NOTA IS NULL");
    // A count without grouping returns one row even when nothing matches, so the answer lies in
    // EXISTE, not in the presence of a row.
    return QStringLiteral("SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE (%1 AND %2 AND %3) OR "
                          "(TIP_ALER = 'G' AND %1 AND %3)")
        .arg(form, user, field);
}

QString singleNoteSql()
{
    return QStringLiteral("SELECT %1 FROM GN_NOTAS WHERE %2 AND %3 AND RMT_NOTA = :P_RMT_NOTA")
        .arg(noteColumns(), like("FOR_NOTA", "P_FOR_NOTA"), like("USU_NOTA", "P_USU_NOTA"));
}

QString noteByNumberSql()
{
    // FOR_NOTA is compared by equality here: bind it upper-cased but not escaped, since "A!_B"
    // would not equal "A_B".
    return QStringLiteral("SELECT %1 FROM GN_NOTAS WHERE UPPER(FOR_NOTA) = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA AND "
                          "(%2 OR UPPER(TIP_ALER) = 'G')")
        .arg(noteColumns(), like("USU_NOTA", "USU_NOTA"));
}

QString linksSql()
{
    return QStringLiteral("SELECT * FROM GN_CONOT WHERE FOR_NOTA = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA");
}

QString attachmentsSql()
{
    return QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE FROM GN_NFILE "
                          "WHERE UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA AND RMT_NOTA = :PIN_RMT_NOTA");
}

QString employeeNameSql()
{
    // The join gives one row per matching nm_contr row, so an employee may come back repeatedly
    // or, without any, not at all.
    return QStringLiteral("select a.cod_empr, a.cod_empl, a.nom_empl, a.ape_empl, ind_acti from bi_emple a, nm_contr b "
                          "where a.cod_empr = b.cod_empr and a.cod_empl = b.cod_empl and a.cod_empl = :P_COD_EMPL");
}

QString usersSql() { return QStringLiteral("select cod_usua,nom_usua from gn_usuar"); }

} // namespace notes
