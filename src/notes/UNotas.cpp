/*
 * Answers whether notes exist by running one COUNT query through a client dataset bound to the
 * caller's connection. A single dataset is reused for every check: it is closed, pointed at the
 * server, given its SQL and parameters, opened, read and closed again. Whether a field name was
 * given selects both the SQL text and the parameters bound to it, so those two choices have to
 * agree. The keys of the last check stay in members for the accessors.
 */
#include "notes/UNotas.h"

#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"

TFrmNotas::TFrmNotas(QWidget* parent)
    : QDialog(parent), QryExiste(std::make_unique<SClientDataSet>(this))
{
    setObjectName(QStringLiteral("FrmNotas"));
    QryExiste->setObjectName(QStringLiteral("QryExiste"));
    QryExiste->setProviderName(QStringLiteral("DtsPExiste"));
}

// Defined here, where SClientDataSet is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TFrmNotas::~TFrmNotas() = default;

// Letters outside a to z keep their case: "año1" becomes "AñO1".
QString asciiUpper(const QString& text)
{
    QString upper = text;
    for (QChar& character : upper) {
        if (character >= u'a' && character <= u'z')
            character = QChar(character.unicode() - u'a' + u'A');
    }
    return upper;
}

// Each named parameter may occur twice in the text but is bound once. The variant without a field
// key has no P_CAM_NOTA or P_CON_CAMP, so PExistenNotas must not bind them there.
QString TFrmNotas::existenceSql(bool withFieldKey)
{
    if (withFieldKey) {
        return QStringLiteral(
            "SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE "
            "(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA AND "
            "UPPER(CAM_NOTA) LIKE UPPER(:P_CAM_NOTA) AND UPPER(CON_CAMP) LIKE :P_CON_CAMP) OR "
            "(TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(CAM_NOTA) LIKE :P_CAM_NOTA AND "
            "UPPER(CON_CAMP) LIKE :P_CON_CAMP)");
    }
    return QStringLiteral(
        "SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE "
        "(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA AND CAM_NOTA IS NULL) OR "
        "(TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND CAM_NOTA IS NULL)");
}

bool TFrmNotas::PExistenNotas(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                              const QString& pNombreForma, const QString& pNombreCampo, const QString& pTemaCampo,
                              const QString& pAliasName)
{
    Q_UNUSED(pOwner);
    gStCodUsua = pCodigoUsuario;
    gStForNota = pNombreForma;
    gStCamNota = pNombreCampo;
    gStConCamp = pTemaCampo;
    gStAlias = pAliasName;

    // A name of blanks counts as no field, and pTemaCampo then plays no part in the query.
    // Trimming only decides this; the bound value keeps its blanks.
    const bool withFieldKey = !pNombreCampo.trimmed().isEmpty();
    QryExiste->close();
    QryExiste->setRemoteServer(pDCServidor->appServer());
    QryExiste->setCommandText(existenceSql(withFieldKey));
    using platform::ParamType;
    using platform::Variant;
    QryExiste->paramByName(QStringLiteral("P_FOR_NOTA")).setType(ParamType::String);
    QryExiste->paramByName(QStringLiteral("P_FOR_NOTA")).setValue(Variant(asciiUpper(pNombreForma)));
    QryExiste->paramByName(QStringLiteral("P_USU_NOTA")).setType(ParamType::String);
    QryExiste->paramByName(QStringLiteral("P_USU_NOTA")).setValue(Variant(asciiUpper(pCodigoUsuario)));
    if (withFieldKey) {
        QryExiste->paramByName(QStringLiteral("P_CAM_NOTA")).setType(ParamType::String);
        QryExiste->paramByName(QStringLiteral("P_CAM_NOTA")).setValue(Variant(asciiUpper(pNombreCampo)));
        QryExiste->paramByName(QStringLiteral("P_CON_CAMP")).setType(ParamType::String);
        QryExiste->paramByName(QStringLiteral("P_CON_CAMP")).setValue(Variant(asciiUpper(pTemaCampo)));
    }
    QryExiste->open();
    // A COUNT without GROUP BY yields one row even when nothing matches, so the field can be read
    // without testing for an empty result.
    const bool exist = QryExiste->fieldByName(QStringLiteral("EXISTE")).asInteger() > 0;
    QryExiste->close();
    return exist;
}
