#pragma once
// The suite's unit UGnAcerc (TFrmGnAcerc).
// The about box the logo opens: which program, file and versions of client and server
// run, and what the workstation has left of memory and disk.

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QShowEvent;

class TFrmGnAcerc : public QDialog {
    Q_OBJECT
public:
    explicit TFrmGnAcerc(QWidget* owner);

    void PGn_Acercade(const QString& pApplicationName, const QString& pFileName, const QString& pVersionServidor,
                      const QString& pFechaServidor, const QString& pVersionCliente, const QString& pFechaCliente);

    QLabel* LblCaption = nullptr;
    QLabel* lblArchivo = nullptr;
    QLabel* LblFechaCliente = nullptr;
    QLabel* LblFechaServidor = nullptr;
    QLabel* nVersionCliente = nullptr;
    QLabel* nVersionServidor = nullptr;
    QLabel* LblMemoriaTotal = nullptr;
    QLabel* LblMemoriaUsada = nullptr;
    QLabel* lblLibre = nullptr;
    QLabel* LblCprght = nullptr;
    QLabel* LblAdvertencia = nullptr;
    QPushButton* BitBtnCerrar = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillLabels();

    QString fApplicationName;
    QString fFileName;
    QString fVersionServidor;
    QString fFechaServidor;
    QString fVersionCliente;
    QString fFechaCliente;
};

// The application name after its last "-", trimmed (the whole name when it has none).
QString aboutTitle(const QString& applicationName);
// "16.318.480 KB": the bytes in whole kilobytes with thousands separators.
QString totalMemoryText(quint64 bytes);
// "12.345 MB libres"; empty when the free space is unknown.
QString freeDiskText(std::optional<quint64> bytes);
