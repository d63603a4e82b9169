// The report form's text export writes what its grid shows, for every report kind.

#include "StartedForm.h"

#include "support/ScriptedDialogs.h"

#include "controls/StripedGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/format/DateTime.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

class ReportFormExport : public ReportFormSuite {};

TEST_F(ReportFormExport, TheTextHoldsTheRowsOfTheKindTheGridShows)
{
    test_support::ScriptedDialogs dialogs;
    const StartedForm started(platform::fromQDate(QDate(2024, 3, 15)));
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("reporte.txt"));
    std::set<const platform::ClientDataSet*> exported;
    for (const QString& report : {QStringLiteral("Planta de Personal "), QStringLiteral("Informe General Planta "),
                                  QStringLiteral("Contratos"), QStringLiteral("Encargos")}) {
        SCOPED_TRACE(report.toStdString());
        started.chooseReport(report);
        started.select();
        platform::ClientDataSet* shown = started.gridRows();
        ASSERT_NE(shown, nullptr);
        ASSERT_GT(shown->recordCount(), 0);
        EXPECT_EQ(started.form().DatosExportados(), shown);
        exported.insert(shown);

        dialogs.answerFile(file);
        started.form().Texto1->trigger();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The suite's code page: every letter of the demo data is one byte of it.
        const QList<QByteArray> lines = written.readAll().split('\n');
        // One line per row of the grid, each ended by CR LF, and nothing after the last.
        EXPECT_EQ(lines.size(), shown->recordCount() + 1);
        EXPECT_TRUE(lines.back().isEmpty());
        shown->first();
        QStringList first;
        for (const platform::Field* field : shown->fields())
            if (TFrmFormaProcesos::CampoExportable(*field))
                first.append(field->displayText());
        EXPECT_EQ(QString::fromLatin1(lines.front()), first.join(u'\t') + u'\r');
    }
    // The two staff reports share their query; contracts and assignments have their own.
    EXPECT_EQ(exported.size(), 3U);
    EXPECT_EQ(started.errors(), QStringList());
}

} // namespace
