#pragma once
// Stands in for the person at the screen: watches for the module's modal windows and
// answers each as someone producing the report files would. The selection dialog is
// accepted as it comes, for every row (the question whether all rows are meant is
// answered yes), the preview saves its PDF and is closed, a save
// dialog gets the file the run is making, and a message box is an error: its text goes
// to the standard error, the box is closed. Every answer is posted, never given inside
// the watch: a timer does not fire again while its handler runs, and the dialogs an
// answer opens in turn must be watched too.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <vector>

class QFileDialog;
class QMessageBox;
class QWidget;

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    explicit ModalAnswerer(QObject* parent = nullptr);

    // The files of the report under way: the preview's PDF and the exported workbook.
    void setTargets(const QString& pdfFile, const QString& workbookFile);

    // The message boxes and unexpected windows met so far.
    int errorCount() const { return errorCount_; }

private:
    void watch();
    void answer(QWidget& modal);
    void answerPreview(QWidget& preview);
    void answerFileDialog(QFileDialog& dialog);
    void answerMessageBox(QMessageBox& box);
    void refuse(QWidget& modal, const QString& error);

    QTimer timer_;
    std::vector<QPointer<QWidget>> answered_;
    QString pdfFile_;
    QString workbookFile_;
    bool acceptingSelection_ = false;
    bool savingPreview_ = false;
    int errorCount_ = 0;
};
