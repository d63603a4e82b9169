/*
 * Checks that Qt's own texts come out in Spanish once the application object exists, looking at
 * the buttons of a standard button box and the file name label of Qt's file dialog. The instance
 * has to be created before the widgets, because they take their texts while they are being built.
 */
#include "platform/app/Application.h"

#include "QtPrinters.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The test runs under whatever language the machine has (C.UTF-8 in the build), which
// would leave Qt's own texts in English.
TEST(ToolkitTranslations, QtsStandardDialogsSpeakSpanishOnceTheModulesApplicationExists)
{
    platform::Application::instance();

    const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QFileDialog fileDialog;
    // Only the dialog drawn by Qt has child widgets to search for the label.
    fileDialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* fileNameLabel = fileDialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    // A fatal check, since the label is dereferenced in the table below.
    ASSERT_NE(fileNameLabel, nullptr);

    const struct {
        const char* what;
        QString shown;
        QString expected;
    } cases[] = {
        {"Cancel button", buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar")},
        {"Ok button", buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("Aceptar")},
        {"Save button", buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Guardar")},
        {"file name label", fileNameLabel->text(), QStringLiteral("&Nombre de fichero:")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, c.expected) << c.what;
}

} // namespace
