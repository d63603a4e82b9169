#pragma once
// The notes form of the suite: the modal window in which a user reads and keeps the notes
// of a process form (or of one record of it), with their alerts and attached files. The
// notes button also asks it, without showing it, whether notes exist for its keys. Every
// row comes from the application server through the connection the caller hands over.

#include <QDialog>
#include <QString>

#include <memory>

class SDCOMConnection;

class TFrmNotas : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNotas(QWidget* parent = nullptr);
    ~TFrmNotas() override;

    // The notes of the keys, shown modally.
    void PGenerarNotas(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                       const QString& pNombreForma, const QString& pTituloForma, const QString& pNombreCampo,
                       const QString& pTituloCampo, const QString& pTemaCampo);
    // One note of the user, shown modally.
    void PGenerarNotaUnica(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                           const QString& pNombreForma, const QString& pTituloForma, const QString& pNombreCampo,
                           const QString& pTituloCampo, const QString& pTemaCampo, int pRmtNota);
    // Whether notes exist for the form key, the user (his own notes and every generic
    // note) and, when given, the field key and field value; nothing is shown.
    bool PExistenNotas(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                       const QString& pNombreForma, const QString& pNombreCampo, const QString& pTemaCampo,
                       const QString& pAliasName);
    // One note by its number, shown modally: "S" when a note was saved or deleted meanwhile.
    QString PVerNota(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodUsua, const QString& pStForNota,
                     int pInRmtNota);

    // The keys the form keeps.
    const QString& codigoUsuario() const;
    const QString& nombreForma() const;
    const QString& nombreCampo() const;
    const QString& temaCampo() const;
    const QString& aliasName() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
