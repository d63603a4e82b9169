#pragma once
// The suite's unit UDlgDigiflags (TDlgDigiflags).
// The configuration switches ("digiflags") of the running program with their values for
// the current company and its country; the general rows (company 0, country 0) count too.

#include <QDialog>
#include <QString>
#include <QStringList>

class QShowEvent;
class SClientDataSet;
class SDCOMConnection;
class SDataSource;
class TVarselDBgrid;

class TDlgDigiflags : public QDialog {
    Q_OBJECT
public:
    TDlgDigiflags(QWidget* owner, const QStringList& pSlCodDigi, SDCOMConnection* pConexionDcom);

    TVarselDBgrid* DbgGnDigif = nullptr;
    SClientDataSet* QryGnDigif = nullptr;
    SClientDataSet* QryTemporal = nullptr;
    SDataSource* DtsGnDigif = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openQueries();
    void readCountry();

    QStringList fArCodVari;
    SDCOMConnection* fDcomConnection;
    qint16 fSmPaiEmpr = 1;
};

// The condition on the codes appended to the digiflag query:
// " AND (COD_VARI = 'A'  OR COD_VARI = 'B'  OR COD_VARI = 'C')", quotes inside a code doubled.
QString digiflagCodesCondition(const QStringList& codes);
