// The suite's unit UDlgDigiflags (TDlgDigiflags): the configuration switches dialog.
#include "forms/DigiflagsDialog.h"

#include "controls/StripedGrid.h"
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "data/SDataSource.h"
#include "forms/DialogGrid.h"
#include "session/Session.h"
#include "platform/app/Application.h"

#include <QHeaderView>
#include <QShowEvent>

namespace {

using platform::FieldKind;
using platform::FieldType;
using platform::ParamType;
using platform::Variant;

const QString kProvider = QStringLiteral("DtsPTemporal");

QString quoted(const QString& code)
{
    // The code goes into the SQL text as a literal, so O'B becomes 'O''B'. The copy is there
    // because replace() changes the string it is called on.
    return u'\'' + QString(code).replace(u'\'', QStringLiteral("''")) + u'\'';
}

qint16 currentCompany()
{
    // Text that is not a number converts to 0, and with company 0 the digiflag query matches only
    // the general company rows.
    return static_cast<qint16>(gStCodEmpr.trimmed().toInt());
}

void prepare(SClientDataSet& query, SDCOMConnection* connection, const QString& sql)
{
    // Closing first lets the same data set be set up again each time the dialog is shown. Callers
    // bind the parameters of the new text and open the query afterwards.
    query.close();
    query.setRemoteServer(connection ? connection->appServer() : nullptr);
    query.setProviderName(kProvider);
    query.setFiltered(false);
    query.setCommandText(sql);
}

} // namespace

QString digiflagCodesCondition(const QStringList& codes)
{
    // The first fragment opens the parenthesis and the last closes it, so the ORs stay inside it
    // and cannot bypass the company and country conditions they follow. Codes A and B give " AND
    // (COD_VARI = 'A'  OR COD_VARI = 'B')". An empty list gives an empty condition, and the query
    // then returns the switches of every code.
    QString condition;
    for (qsizetype index = 0; index < codes.size(); ++index) {
        const bool first = index == 0;
        const bool last = index + 1 == codes.size();
        // A single code closes its own parenthesis.
        const QString fragment = first && last ? QStringLiteral(" AND (COD_VARI = %1)")
                                 : first       ? QStringLiteral(" AND (COD_VARI = %1 ")
                                 : last        ? QStringLiteral(" OR COD_VARI = %1)")
                                               : QStringLiteral(" OR COD_VARI = %1 ");
        condition += fragment.arg(quoted(codes[index]));
    }
    return condition;
}

// Only builds the chain from query through data source to grid, with the fields declared up front;
// nothing is read from the server until the dialog is shown. The connection is kept as a plain
// pointer, so it must outlive the dialog's showings.
TDlgDigiflags::TDlgDigiflags(QWidget* owner, const QStringList& pSlCodDigi, SDCOMConnection* pConexionDcom)
    : QDialog(owner, Qt::Tool), fArCodVari(pSlCodDigi), fDcomConnection(pConexionDcom)
{
    setObjectName(QStringLiteral("DlgDigiflags"));
    setWindowTitle(QStringLiteral("Digiflags asociados al proceso"));
    setSizeGripEnabled(true);
    resize(632, 192);

    QryTemporal = new SClientDataSet(this);
    QryTemporal->setObjectName(QStringLiteral("QryTemporal"));
    QryGnDigif = new SClientDataSet(this);
    QryGnDigif->setObjectName(QStringLiteral("QryGnDigif"));
    QryGnDigif->setReadOnly(true);
    QryGnDigif->addField(QStringLiteral("COD_VARI"), FieldType::String, 8).setDisplayLabel(QStringLiteral("Código"));
    QryGnDigif->addField(QStringLiteral("DES_VARI"), FieldType::Memo).setVisible(false);
    QryGnDigif->addField(QStringLiteral("DtfDesVari"), FieldType::String, 4000, FieldKind::Calculated)
        .setDisplayLabel(QStringLiteral("Descripción"));
    QryGnDigif->addField(QStringLiteral("VAL_VARI"), FieldType::String, 20).setDisplayLabel(QStringLiteral("Valor"));
    // The memo column is hidden, and its text reaches the user through this calculated string
    // field, filled in for each row.
    QryGnDigif->onCalcFields = [](platform::ClientDataSet& rows) {
        rows.fieldByName(QStringLiteral("DtfDesVari"))
            .setValue(Variant(rows.fieldByName(QStringLiteral("DES_VARI")).asString()));
    };
    DtsGnDigif = new SDataSource(this);
    DtsGnDigif->setObjectName(QStringLiteral("DtsGnDigif"));
    DtsGnDigif->setDataSet(QryGnDigif);

    DbgGnDigif = addListGrid(*this, "DbgGnDigif", DtsGnDigif);
    DbgGnDigif->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

void TDlgDigiflags::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; they must neither move the dialog nor run the queries again.
    if (event->spontaneous())
        return;
    centreOnOwner(*this);
    // A query that fails is reported; the dialog shows what it could load.
    platform::Application::instance().guarded([this] { openQueries(); });
    setColumnWidths(*DbgGnDigif, {76, 412, 96});
}

void TDlgDigiflags::openQueries()
{
    // Must come first, because the country it stores is bound to PAIVARI below. If it throws, the
    // main query is not run.
    readCountry();
    prepare(*QryGnDigif, fDcomConnection,
            QStringLiteral(" SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR "
                           "(EMP_VARI = 0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))")
                + digiflagCodesCondition(fArCodVari));
    QryGnDigif->paramByName(QStringLiteral("EMPVARI")).setType(ParamType::SmallInt);
    QryGnDigif->paramByName(QStringLiteral("EMPVARI")).setValue(Variant(currentCompany()));
    QryGnDigif->paramByName(QStringLiteral("PAIVARI")).setType(ParamType::SmallInt);
    QryGnDigif->paramByName(QStringLiteral("PAIVARI")).setValue(Variant(fSmPaiEmpr));
    QryGnDigif->open();
}

void TDlgDigiflags::readCountry()
{
    prepare(*QryTemporal, fDcomConnection, QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR"));
    QryTemporal->paramByName(QStringLiteral("CODEMPR")).setType(ParamType::SmallInt);
    QryTemporal->paramByName(QStringLiteral("CODEMPR")).setValue(Variant(currentCompany()));
    QryTemporal->open();
    // A company without a row in GN_EMPRE counts as country 1, the member's initial value too.
    fSmPaiEmpr = QryTemporal->isEmpty()
                     ? qint16(1)
                     : static_cast<qint16>(QryTemporal->fieldByName(QStringLiteral("PAI_EMPR")).asInteger());
}
