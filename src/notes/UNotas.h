#pragma once
// The notes form of the suite. The notes button asks it, without showing it, whether
// notes exist for a form (and a record of it); the count runs on the application server
// through the connection the button hands over.

#include <QDialog>
#include <QString>

#include <memory>

class SClientDataSet;
class SDCOMConnection;

class TFrmNotas : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNotas(QWidget* parent = nullptr);
    ~TFrmNotas() override;

    // Whether notes exist for the form key, the user (his own notes and every generic
    // note) and, when given, the field key and field value; nothing is shown.
    bool PExistenNotas(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                       const QString& pNombreForma, const QString& pNombreCampo, const QString& pTemaCampo,
                       const QString& pAliasName);

    // The keys of the last check, as the form keeps them.
    const QString& codigoUsuario() const { return gStCodUsua; }
    const QString& nombreForma() const { return gStForNota; }
    const QString& nombreCampo() const { return gStCamNota; }
    const QString& temaCampo() const { return gStConCamp; }
    const QString& aliasName() const { return gStAlias; }

    // The existence count's condition, by whether a field key is given.
    static QString existenceSql(bool withFieldKey);

private:
    std::unique_ptr<SClientDataSet> QryExiste;
    QString gStCodUsua;
    QString gStForNota;
    QString gStCamNota;
    QString gStConCamp;
    QString gStAlias;
};

// Upper case of a to z only, as the notes keys are compared.
QString asciiUpper(const QString& text);
