#include "batch/ModalAnswerer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWatchInterval = 20; // ms
const QString kWorkbookDialogTitle = QStringLiteral("Guardar Como");

// Runs once the watch has returned, unless the window is gone by then.
template <class Widget, class Answer>
void post(Widget& window, Answer answer)
{
    QTimer::singleShot(0, &window, [target = &window, answer] { answer(*target); });
}

} // namespace

ModalAnswerer::ModalAnswerer(QObject* parent) : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::watch);
    timer_.start(kWatchInterval);
}

void ModalAnswerer::setTargets(const QString& pdfFile, const QString& workbookFile)
{
    pdfFile_ = pdfFile;
    workbookFile_ = workbookFile;
}

void ModalAnswerer::watch()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A progress window closes by itself when its work is done.
    if (!modal || qobject_cast<QProgressDialog*>(modal))
        return;
    // A dialog the module keeps is shown again later, and is then a new question.
    std::erase_if(answered_, [](const QPointer<QWidget>& window) { return window.isNull() || !window->isVisible(); });
    if (std::find(answered_.begin(), answered_.end(), modal) != answered_.end())
        return;
    answered_.emplace_back(modal);
    answer(*modal);
}

void ModalAnswerer::answer(QWidget& modal)
{
    if (auto* box = qobject_cast<QMessageBox*>(&modal))
        return answerMessageBox(*box);
    if (auto* files = qobject_cast<QFileDialog*>(&modal))
        return answerFileDialog(*files);
    if (modal.objectName() == QStringLiteral("ReportPreview"))
        return answerPreview(modal);
    if (modal.objectName() == QStringLiteral("KQBE")) {
        // Accepted without criteria: every row of the report.
        if (auto* accept = modal.findChild<QAbstractButton*>(QStringLiteral("SpdBttnAceptar"))) {
            post(*accept, [this](QAbstractButton& button) {
                acceptingSelection_ = true;
                button.click();
                acceptingSelection_ = false;
            });
            return;
        }
    }
    refuse(modal, QStringLiteral("Ventana inesperada: «%1».").arg(modal.windowTitle()));
}

void ModalAnswerer::answerPreview(QWidget& preview)
{
    auto* save = preview.findChild<QAction*>(QStringLiteral("ActGuardar"));
    auto* close = preview.findChild<QAction*>(QStringLiteral("ActCerrar"));
    if (!save || !close) {
        refuse(preview, QStringLiteral("La vista previa no ofrece guardar como PDF."));
        return;
    }
    post(preview, [this, save, close](QWidget&) {
        // The save dialog opens inside the save and is answered with the PDF's name.
        savingPreview_ = true;
        save->trigger();
        savingPreview_ = false;
        close->trigger();
    });
}

void ModalAnswerer::answerFileDialog(QFileDialog& dialog)
{
    const QString target = savingPreview_ ? pdfFile_
                         : dialog.windowTitle() == kWorkbookDialogTitle ? workbookFile_
                                                                        : QString();
    if (target.isEmpty()) {
        refuse(dialog, QStringLiteral("Diálogo de archivo inesperado: «%1».").arg(dialog.windowTitle()));
        return;
    }
    post(dialog, [this, target](QFileDialog& files) {
        // The dialog leaves the name box alone while it has the focus.
        if (QWidget* focused = files.focusWidget())
            focused->clearFocus();
        files.selectFile(target);
        // The file dialog's own accept, which takes the chosen name, through its public face.
        static_cast<QDialog&>(files).accept();
        if (files.isVisible())
            refuse(files, QStringLiteral("El diálogo «%1» no aceptó el archivo %2.").arg(files.windowTitle(), target));
    });
}

void ModalAnswerer::answerMessageBox(QMessageBox& box)
{
    // Accepting no criteria means every row; the dialog asks whether that is meant.
    QAbstractButton* yes = box.button(QMessageBox::Yes);
    if (acceptingSelection_ && box.icon() == QMessageBox::Question && yes) {
        post(*yes, [](QAbstractButton& button) { button.click(); });
        return;
    }
    QString text = box.text();
    if (!box.informativeText().isEmpty())
        text += u'\n' + box.informativeText();
    // Nobody opens the details of a box in a run from cron: the engine's words go out too.
    if (!box.detailedText().isEmpty())
        text += u'\n' + box.detailedText();
    ++errorCount_;
    std::fprintf(stderr, "varsel-batch: %s: %s\n", qUtf8Printable(box.windowTitle()), qUtf8Printable(text));
    // What Escape does: the way out that commits to nothing.
    post(box, [](QMessageBox& shown) {
        QAbstractButton* button = shown.escapeButton();
        if (!button)
            button = shown.defaultButton();
        if (button)
            button->click();
        else
            shown.reject();
    });
}

void ModalAnswerer::refuse(QWidget& modal, const QString& error)
{
    ++errorCount_;
    std::fprintf(stderr, "varsel-batch: %s\n", qUtf8Printable(error));
    post(modal, [](QWidget& window) {
        if (auto* dialog = qobject_cast<QDialog*>(&window))
            dialog->reject();
        else
            window.close();
    });
}
