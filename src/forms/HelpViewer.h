#pragma once
// The help of a module: its help file (HTML) opened at the page of a context number, the
// anchor named after that number ("<a name="20">"); context 0 is the file's beginning.

#include <QDialog>
#include <QString>

class QTextBrowser;

class THelpViewer : public QDialog {
    Q_OBJECT
public:
    THelpViewer(QWidget* owner, const QString& helpFile, int context);

    QTextBrowser* TxtAyuda = nullptr;
};

// Shows the help file at the context modally; a file that cannot be opened is told in an
// error box instead.
void showHelp(QWidget* owner, const QString& helpFile, int context);

// The context number of control: its own "HelpContext" property or that of its nearest
// parent with one; 0 without one.
int helpContextOf(const QWidget* control);
