// The suite's unit UGnAcerc (TFrmGnAcerc): the about box.
#include "forms/AboutBox.h"

#include "platform/dataset/NumberFormat.h"
#include "platform/format/DateTime.h"
#include "platform/paths/SuitePaths.h"
#include "platform/sysinfo/SystemInfo.h"

#include <QCoreApplication>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The owner deletes the label, and the object name lets it be found with findChild.
QLabel* label(QWidget* owner, const char* name)
{
    auto* created = new QLabel(owner);
    created->setObjectName(QString::fromLatin1(name));
    return created;
}

int currentYear()
{
    int year = 0;
    int month = 0;
    int day = 0;
    // decodeDate fills all three parts through its arguments, so month and day are needed although
    // only the year is returned.
    platform::decodeDate(platform::today(), year, month, day);
    return year;
}

} // namespace

QString aboutTitle(const QString& applicationName)
{
    // Without a "-", lastIndexOf gives -1 and mid starts at 0, which keeps the whole name. "Suite
    // - Pagos - Listas" gives "Listas".
    return applicationName.mid(applicationName.lastIndexOf(u'-') + 1).trimmed();
}

QString totalMemoryText(quint64 bytes)
{
    // The integer division drops the remainder before formatting: 2047 bytes count as 1 KB.
    return platform::formatFloat(QStringLiteral("#,0"), static_cast<double>(bytes / 1024)) + QStringLiteral(" KB");
}

QString freeDiskText(std::optional<quint64> bytes)
{
    // Only an unknown size gives an empty text; a known size of zero goes on to be formatted.
    if (!bytes)
        return QString();
    // Whole megabytes, rounded down: 5000000000 bytes are 4768 MB.
    return platform::formatFloat(QStringLiteral("#,#"), static_cast<double>(*bytes / (1024 * 1024)))
           + QStringLiteral(" MB libres");
}

// Builds the widgets and their layout only. The labels with figures stay empty until fillLabels
// runs on showing.
TFrmGnAcerc::TFrmGnAcerc(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmGnAcerc"));
    setWindowTitle(QStringLiteral("Acerca de VARSEL HCM"));

    LblCaption = label(this, "LblCaption");
    QFont titleFont = LblCaption->font();
    // Relative to the label's own font, so the title grows with the system's setting: 9 points
    // become 15.
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    LblCaption->setFont(titleFont);
    lblArchivo = label(this, "lblArchivo");
    LblFechaCliente = label(this, "LblFechaCliente");
    LblFechaServidor = label(this, "LblFechaServidor");
    nVersionCliente = label(this, "nVersionCliente");
    nVersionServidor = label(this, "nVersionServidor");
    LblMemoriaTotal = label(this, "LblMemoriaTotal");
    LblMemoriaUsada = label(this, "LblMemoriaUsada");
    lblLibre = label(this, "lblLibre");
    LblCprght = label(this, "LblCprght");
    LblAdvertencia = label(this, "LblAdvertencia");
    // The dialog has a fixed width, so this long text has to wrap to be readable in full.
    LblAdvertencia->setWordWrap(true);
    LblAdvertencia->setText(QStringLiteral(
        "Advertencia: este programa está protegido por las leyes de derechos de autor y los tratados "
        "internacionales. Su reproducción o distribución no autorizada, total o parcial, puede dar lugar "
        "a sanciones civiles y penales."));
    BitBtnCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BitBtnCerrar->setObjectName(QStringLiteral("BitBtnCerrar"));
    // Enter then closes the box as a click does. accept() hides the dialog, and a later show fills
    // it again.
    BitBtnCerrar->setDefault(true);
    connect(BitBtnCerrar, &QPushButton::clicked, this, &QDialog::accept);

    // Created without a parent: adding it to the main layout below hands it over to the dialog.
    auto* figures = new QFormLayout;
    figures->addRow(QStringLiteral("Archivo:"), lblArchivo);
    figures->addRow(QStringLiteral("Versión cliente:"), nVersionCliente);
    figures->addRow(QStringLiteral("Fecha cliente:"), LblFechaCliente);
    figures->addRow(QStringLiteral("Versión servidor:"), nVersionServidor);
    figures->addRow(QStringLiteral("Fecha servidor:"), LblFechaServidor);
    figures->addRow(QStringLiteral("Memoria total:"), LblMemoriaTotal);
    figures->addRow(QStringLiteral("Memoria en uso:"), LblMemoriaUsada);
    figures->addRow(QStringLiteral("Disco:"), lblLibre);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnCerrar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblCaption);
    layout->addLayout(figures);
    layout->addWidget(LblCprght);
    layout->addWidget(LblAdvertencia);
    layout->addLayout(buttons);
    // Only the width is fixed; the height is left to the layout.
    setFixedWidth(420);
}

// Only stores the values, so call it before showing the box. Values given while it is visible
// appear at the next show.
void TFrmGnAcerc::PGn_Acercade(const QString& pApplicationName, const QString& pFileName,
                               const QString& pVersionServidor, const QString& pFechaServidor,
                               const QString& pVersionCliente, const QString& pFechaCliente)
{
    fApplicationName = pApplicationName;
    fFileName = pFileName;
    fVersionServidor = pVersionServidor;
    fFechaServidor = pFechaServidor;
    fVersionCliente = pVersionCliente;
    fFechaCliente = pFechaCliente;
}

void TFrmGnAcerc::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // Only a show made by the program reads the figures again.
    if (!event->spontaneous())
        fillLabels();
}

void TFrmGnAcerc::fillLabels()
{
    // One reading serves both memory labels, so total and load belong to the same moment.
    const platform::MemoryStatus memory = platform::memoryStatus();
    LblMemoriaTotal->setText(totalMemoryText(memory.totalPhysicalBytes));
    // Only "%1" is a place marker; the last percent sign stays as text, so 43 gives "43 %".
    LblMemoriaUsada->setText(QStringLiteral("%1 %").arg(memory.memoryLoadPercent));
    // The suite root stands for the drive the suite is installed on.
    lblLibre->setText(freeDiskText(platform::freeDiskBytes(platform::suiteRoot())));
    // Without a file name the running program's own path is shown in lower case, and the title
    // keeps what it had, which is nothing on a first show.
    if (!fFileName.isEmpty()) {
        LblCaption->setText(aboutTitle(fApplicationName));
        lblArchivo->setText(fFileName);
    } else {
        lblArchivo->setText(QCoreApplication::applicationFilePath().toLower());
    }
    LblFechaCliente->setText(fFechaCliente);
    LblFechaServidor->setText(fFechaServidor);
    nVersionCliente->setText(fVersionCliente);
    nVersionServidor->setText(fVersionServidor);
    LblCprght->setText(QStringLiteral("Copyright © %1 VarseL. Todos los derechos reservados.").arg(currentYear()));
}
