// The preview window, driven through its named controls with the dialogs scripted.
#include "ReportFixture.h"

#include "platform/preview/PreviewSettings.h"
#include "platform/preview/ReportPreview.h"

#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QDoubleSpinBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QSpinBox>

namespace report_tests {
namespace {

using platform::DialogKind;
using platform::ModalResult;
using test_support::ScriptedDialogs;

// Common ground for the preview tests: a prepared report and a queue of scripted answers. Answers
// are used in the order in which dialogs open, so a test queues the preview first and then
// whatever dialogs its actions bring up, and only then calls showPreview.
class ReportPreviewTest : public DirectoryReportTest {
protected:
    void SetUp() override
    {
        // Each test opens the preview as a first one does: at the zoom the preview starts with.
        rememberZoom(1.0);
        // Thirty people fill at least three pages, which the navigation test relies on and
        // asserts.
        addPeople(30);
        prepare();
    }

    // The preview opens with the next scripted answer; `use` works it, then it is closed.
    void whilePreviewOpen(std::function<void(ReportPreview&)> use)
    {
        // The function is moved into the answer because it runs later, inside showPreview. The
        // cast to a reference throws if another kind of dialog takes this answer, so a script out
        // of step fails loudly. Locals that the function captures by reference must still exist at
        // that point.
        dialogs.answerExec([use = std::move(use)](QDialog& dialog) {
            use(dynamic_cast<ReportPreview&>(dialog));
            return static_cast<int>(QDialog::Rejected);
        });
    }

    static void trigger(QWidget& preview, const char* action)
    {
        QAction* found = preview.findChild<QAction*>(QString::fromLatin1(action));
        // This ends the helper but not the calling test. The check comes first because the pointer
        // is used on the next line.
        ASSERT_NE(found, nullptr) << action;
        found->trigger();
    }

    // The page on which a text is printed, 0-based.
    int pageOf(const QString& text) const
    {
        const PreparedReport& report = engine.preparedReport();
        for (int page = 0; page < report.pageCount(); ++page) {
            if (findText(report.page(page), text))
                return page;
        }
        // Tests that require a page above 0 reject this value too, so a missing text is not taken
        // for a match.
        return -1;
    }

    // Holds the queued answers and records the dialogs asked for, in order. The preview is itself
    // the first request, so a dialog opened from it appears at index 1 or later.
    ScriptedDialogs dialogs;
};

TEST_F(ReportPreviewTest, OpensModalMaximisedAtFullSizeWithTheProgramsCaption)
{
    // The program adjusts the window through this hook. The checks below show that the caption and
    // the removed buttons are still in effect once the preview is open, along with the maximised
    // state.
    engine.onPreview = [](QDialog& preview) {
        preview.setWindowTitle(QStringLiteral("VarseL"));
        preview.setWindowFlags(preview.windowFlags() & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint));
    };
    // If the preview did not open, the checks inside the callback would be skipped silently; this
    // flag turns that into a failure.
    bool used = false;
    whilePreviewOpen([&](ReportPreview& preview) {
        used = true;
        EXPECT_TRUE(preview.windowState().testFlag(Qt::WindowMaximized));
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("VarseL"));
        EXPECT_FALSE(preview.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_EQ(preview.zoom(), 1.0);
        EXPECT_EQ(preview.findChild<QComboBox*>(QStringLiteral("CmbZoom"))->currentText(), QStringLiteral("100 %"));
        EXPECT_EQ(preview.currentPage(), 0);
        EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("LblPaginas"))->text(),
                  QStringLiteral(" de %1 ").arg(engine.preparedReport().pageCount()));
        // Page sizes are in units of which unitsPerInch make an inch, and full size means 96
        // pixels per inch. At 200 % the same page is drawn at 192, twice as wide.
        EXPECT_EQ(preview.pageImage().width(), qRound(sample::pageWidth * 96.0 / unitsPerInch));
        auto* zoom = preview.findChild<QComboBox*>(QStringLiteral("CmbZoom"));
        zoom->setCurrentIndex(zoom->findText(QStringLiteral("200 %")));
        EXPECT_EQ(preview.pageImage().width(), qRound(sample::pageWidth * 192.0 / unitsPerInch));
    });
    showPreview(engine);
    EXPECT_TRUE(used);
    ASSERT_EQ(dialogs.requests().size(), 1U);
    EXPECT_EQ(dialogs.requests()[0].kind, DialogKind::Exec);
    EXPECT_EQ(dialogs.requests()[0].objectName, QStringLiteral("ReportPreview"));
}

TEST_F(ReportPreviewTest, TheNextPreviewOpensAtTheZoomChosenLast)
{
    const auto zoomBox = [](ReportPreview& preview) { return preview.findChild<QComboBox*>(QStringLiteral("CmbZoom")); };
    struct Case {
        const char* name;
        const char* chosen;
        double zoom; // 0: a fit, whatever the window's size makes it
    };
    for (const Case& c : {Case{"a scale", "75 %", 0.75}, Case{"the whole page", "Página completa", 0}}) {
        SCOPED_TRACE(c.name);
        // Two previews are queued before either is shown: the first chooses a zoom, the second
        // reads what it opened with. The choice therefore has to outlive the first window.
        whilePreviewOpen([&](ReportPreview& preview) {
            QComboBox* zoom = zoomBox(preview);
            zoom->setCurrentIndex(zoom->findText(QString::fromUtf8(c.chosen)));
        });
        QString opened;
        // Starting at -1 makes both checks below fail if the second preview never ran, whether an
        // exact scale or a fit is expected.
        double openedZoom = -1;
        whilePreviewOpen([&](ReportPreview& preview) {
            opened = zoomBox(preview)->currentText();
            openedZoom = preview.zoom();
        });
        showPreview(engine);
        showPreview(engine);
        EXPECT_EQ(opened, QString::fromUtf8(c.chosen));
        if (c.zoom > 0)
            EXPECT_EQ(openedZoom, c.zoom);
        else
            EXPECT_GT(openedZoom, 0.0);
    }
}

TEST_F(ReportPreviewTest, FilesAreProposedUnderTheTitleInTheFolderUsedLast)
{
    // Saving here sets the folder that the later print and export dialogs should propose. That
    // first preview has to run to its end before the others are shown.
    const QString saved = filePath(QStringLiteral("guardado.pdf"));
    whilePreviewOpen([](ReportPreview& preview) { trigger(preview, "ActGuardar"); });
    dialogs.answerFile(saved);
    showPreview(engine);
    QString docName;
    QString proposed;
    whilePreviewOpen([](ReportPreview& preview) { trigger(preview, "ActImprimir"); });
    // This answer stands for the print dialog. It reads what the printer was given beforehand and
    // then rejects, so nothing is printed.
    dialogs.answerExec([&](QDialog& dialog) {
        QPrinter* printer = dynamic_cast<QPrintDialog&>(dialog).printer();
        docName = printer->docName();
        proposed = printer->outputFileName();
        return static_cast<int>(QDialog::Rejected);
    });
    whilePreviewOpen([](ReportPreview& preview) { trigger(preview, "ActExportarExcel"); });
    dialogs.queue(platform::DialogAnswer{});
    showPreview(engine);
    showPreview(engine);
    EXPECT_EQ(docName, QStringLiteral("Directorio de personal"));
    // The proposal combines the folder of the saved file with the report's title, not the name the
    // user typed for that save.
    EXPECT_EQ(proposed, QFileInfo(saved).dir().filePath(QStringLiteral("Directorio de personal.pdf")));
    ASSERT_GE(dialogs.requests().size(), 2U);
    EXPECT_EQ(dialogs.requests().back().fileDialog.directory, QFileInfo(saved).absolutePath());
}

TEST_F(ReportPreviewTest, NavigatorMovesThroughThePages)
{
    const int last = engine.preparedReport().pageCount() - 1;
    // Three pages are the minimum: page number 3 is set below, and the step forward from the first
    // page must not land on the last.
    ASSERT_GE(last, 2);
    whilePreviewOpen([&](ReportPreview& preview) {
        // The box counts from 1 while currentPage counts from 0, so the second page reads 2 here
        // and 1 there.
        auto* number = preview.findChild<QSpinBox*>(QStringLiteral("EdtPagina"));
        const QImage first = preview.pageImage();
        trigger(preview, "ActPaginaSiguiente");
        EXPECT_EQ(preview.currentPage(), 1);
        EXPECT_EQ(number->value(), 2);
        EXPECT_NE(preview.pageImage(), first);
        trigger(preview, "ActUltimaPagina");
        // A further step at the last page must change nothing, and the same goes for stepping back
        // from the first page below.
        trigger(preview, "ActPaginaSiguiente");
        EXPECT_EQ(preview.currentPage(), last);
        trigger(preview, "ActPrimeraPagina");
        trigger(preview, "ActPaginaAnterior");
        EXPECT_EQ(preview.currentPage(), 0);
        EXPECT_EQ(preview.pageImage(), first);
        // Typing a number moves the preview as the buttons do: 3 in the box is page index 2.
        number->setValue(3);
        EXPECT_EQ(preview.currentPage(), 2);
    });
    showPreview(engine);
}

TEST_F(ReportPreviewTest, FindShowsThePageOfTheTextAndMarksIt)
{
    const int expected = pageOf(QStringLiteral("Persona 25 Pérez"));
    // The text must lie beyond the first page, or finding it would not show that the preview
    // moved.
    ASSERT_GT(expected, 0);
    whilePreviewOpen([&](ReportPreview& preview) {
        // The search text is in lower case and shorter than the printed one, so the match has to
        // ignore case and accept part of a text.
        preview.findChild<QLineEdit*>(QStringLiteral("EdtBuscar"))->setText(QStringLiteral("persona 25"));
        trigger(preview, "ActBuscar");
        EXPECT_EQ(preview.currentPage(), expected);
        const std::optional<TextBox> found =
            findText(engine.preparedReport().page(expected), QStringLiteral("Persona 25 Pérez"));
        // Takes a pixel 100 units in from the right edge of the found box, at half its height,
        // converted at 96 pixels per inch because the preview is at full size.
        const QRgb marked = preview.pageImage().pixel(qRound((found->box.right() - 100) * 96.0 / unitsPerInch),
                                                      qRound(found->box.center().y() * 96.0 / unitsPerInch));
        // White, grey and black have equal red and blue, so blue more than 40 below red means that
        // a coloured mark was drawn there.
        EXPECT_LT(qBlue(marked), qRed(marked) - 40);

        // The same text again goes on from the last match, round to the first page.
        for (int page = 0; page <= engine.preparedReport().pageCount(); ++page) {
            // The loop takes one step more than there are pages, so it ends where it began. With 3
            // pages and a start at index 2 it visits 2, 0, 1 and 2 again. The first step stays on
            // the same page because the new text is also printed there.
            SCOPED_TRACE(testing::Message() << "step " << page);
            EXPECT_TRUE(preview.findNext(QStringLiteral("Página:")));
            EXPECT_EQ(preview.currentPage(), (expected + page) % engine.preparedReport().pageCount());
        }
        EXPECT_FALSE(preview.findNext(QStringLiteral("Inexistente")));
    });
    // Answers the message shown when nothing is found. It is queued after the preview because that
    // message opens while the preview is running.
    dialogs.answerWith(ModalResult::Ok);
    showPreview(engine);
    ASSERT_EQ(dialogs.requests().size(), 2U);
    EXPECT_EQ(dialogs.requests()[1].text, QStringLiteral("No se encontró el texto \"Inexistente\"."));
}

TEST_F(ReportPreviewTest, SaveWritesThePdfTheUserNames)
{
    const QString file = filePath(QStringLiteral("guardado.pdf"));
    whilePreviewOpen([](ReportPreview& preview) { trigger(preview, "ActGuardar"); });
    dialogs.answerFile(file);
    showPreview(engine);
    ASSERT_EQ(dialogs.requests().size(), 2U);
    EXPECT_EQ(dialogs.requests()[1].fileDialog.fileName, QStringLiteral("Directorio de personal.pdf"));
    EXPECT_EQ(dialogs.requests()[1].fileDialog.filter, QStringLiteral("Archivo PDF (*.pdf)|*.pdf"));
    const QString text = pdfToText(file, {QStringLiteral("-layout")});
    // The number of the last page appears in the file, so the saving did not stop at the page on
    // display.
    EXPECT_TRUE(text.contains(QStringLiteral("Página: %1").arg(engine.preparedReport().pageCount())));
}

TEST_F(ReportPreviewTest, ExcelExportWritesTheWorkbookAndOpensIt)
{
    QStringList opened;
    bool openingWorks = true;
    const QString chosen = filePath(QStringLiteral("libro"));
    whilePreviewOpen([&](ReportPreview& preview) {
        // Replaces the call that would open the workbook in another program. It records the name
        // and returns whatever openingWorks holds at that moment, which is why the flag is
        // captured by reference and can change between triggers.
        preview.openFile = [&](const QString& fileName) {
            opened << fileName;
            return openingWorks;
        };
        trigger(preview, "ActExportarExcel");
        trigger(preview, "ActExportacionRapida");
        openingWorks = false;
        trigger(preview, "ActExportacionRapida");
    });
    // A single file name is queued for three exports: the quick export asks for none. The
    // remaining answer is for the message after the failed opening.
    dialogs.answerFile(chosen);
    dialogs.answerWith(ModalResult::Ok);
    showPreview(engine);
    ASSERT_EQ(opened.size(), 3);
    // The name was chosen without an extension, so "libro" must become "libro.xlsx".
    EXPECT_EQ(opened[0], chosen + QStringLiteral(".xlsx"));
    // The quick export takes its name from the report's title and picks the folder itself.
    EXPECT_TRUE(opened[1].endsWith(QStringLiteral("/Directorio de personal.xlsx")));
    for (const QString& file : opened)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    QFile::remove(opened[1]);
    ASSERT_EQ(dialogs.requests().size(), 3U);
    // The third export wrote its file, as the loop above checks, and failed only at opening it;
    // the message names that file.
    EXPECT_EQ(dialogs.requests()[2].text, QStringLiteral("No se pudo abrir el libro \"%1\".").arg(opened[2]));
}

TEST_F(ReportPreviewTest, PrintGoesThroughThePrintDialogWithItsPageRange)
{
    const QString file = filePath(QStringLiteral("impreso.pdf"));
    whilePreviewOpen([](ReportPreview& preview) { trigger(preview, "ActImprimir"); });
    dialogs.answerExec([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("DlgImprimir"));
        QPrinter* printer = dynamic_cast<QPrintDialog&>(dialog).printer();
        // Plays the user's part in the dialog: output to a PDF file and a range of pages 2 to 3.
        // Accepting then makes the preview print with the printer as it was left here.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(2, 3);
        return static_cast<int>(QDialog::Accepted);
    });
    showPreview(engine);
    const QString text = pdfToText(file, {QStringLiteral("-layout")});
    EXPECT_TRUE(text.contains(QStringLiteral("Página: 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Página: 3")));
    // Pages on both sides of the range are checked, so a range ignored at either end would show.
    EXPECT_FALSE(text.contains(QStringLiteral("Página: 1")));
    EXPECT_FALSE(text.contains(QStringLiteral("Página: 4")));
}

TEST_F(ReportPreviewTest, PageSetUpPreparesTheReportAgain)
{
    const int portraitPages = engine.preparedReport().pageCount();
    whilePreviewOpen([&](ReportPreview& preview) {
        // Leaves the first page before the set-up changes, so that the checks below can tell a
        // kept position from a return to the start.
        trigger(preview, "ActPaginaSiguiente");
        trigger(preview, "ActConfigurarPagina");
        // In landscape the width drawn is the portrait height. The page on display is already in
        // the new layout although later pages are still to come.
        EXPECT_EQ(preview.pageImage().width(), qRound(sample::pageHeight * 96.0 / unitsPerInch));
        EXPECT_EQ(preview.currentPage(), 1);
        // The rest of the new layout comes while the window is open.
        EXPECT_TRUE(preview.layingOut());
        // Finishes the layout before the count is read; until then the label could not show the
        // final number of pages.
        EXPECT_TRUE(preview.waitForLayout());
        EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("LblPaginas"))->text(),
                  QStringLiteral(" de %1 ").arg(engine.preparedReport().pageCount()));
        EXPECT_EQ(preview.currentPage(), 1);
    });
    dialogs.answerExec([](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("DlgConfigurarPagina"));
        auto* orientation = dialog.findChild<QComboBox*>(QStringLiteral("CmbOrientacion"));
        orientation->setCurrentIndex(orientation->findText(QStringLiteral("Horizontal")));
        return static_cast<int>(QDialog::Accepted);
    });
    showPreview(engine);
    EXPECT_EQ(engine.pageSetup().orientation, Orientation::Landscape);
    // Accepting the dialog after changing just the orientation must leave the four margins as they
    // were.
    EXPECT_EQ(engine.pageSetup().margins, QMargins(1000, 1000, 1000, 1000));
    EXPECT_EQ(engine.preparedReport().info().page.orientation, Orientation::Landscape);
    // A landscape page is shorter and holds fewer rows, so the same people need more pages.
    EXPECT_GT(engine.preparedReport().pageCount(), portraitPages);
}

TEST_F(ReportPreviewTest, MarginsThatLeaveNoRoomAreRefused)
{
    // Kept as a copy to show that a refused set-up changes nothing, not even in part.
    const PageSetup before = engine.pageSetup();
    whilePreviewOpen([](ReportPreview& preview) { trigger(preview, "ActConfigurarPagina"); });
    dialogs.answerExec([](QDialog& dialog) {
        // Left and right margins of 80 add up to 160 and leave no width for the content. The
        // dialog is accepted all the same, so the refusal has to come after it closes.
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("EdtMargenIzquierdo"))->setValue(80);
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("EdtMargenDerecho"))->setValue(80);
        return static_cast<int>(QDialog::Accepted);
    });
    dialogs.answerWith(ModalResult::Ok);
    showPreview(engine);
    EXPECT_EQ(dialogs.requests().back().text, QStringLiteral("Los márgenes no dejan espacio en la página."));
    EXPECT_EQ(engine.pageSetup(), before);
}

// A long report opened while it is laid out, as the data module opens it: its first page
// only, the rest laid out while the window is open.
class GrowingPreviewTest : public ReportPreviewTest {
protected:
    // Takes the place of the parent's set-up, so the zoom is set again here. With 400 people the
    // layout is long enough to be caught half way.
    void SetUp() override
    {
        rememberZoom(1.0);
        addPeople(400);
        // Lays out the whole report once just to learn its page count. This must come before
        // beginPreparing, which starts the layout over.
        wholeCount = prepare().pageCount();
        engine.beginPreparing();
        // The deadline never expires, so the limit of one page is what stops the call. The preview
        // then opens on a report with one page and the rest pending.
        engine.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever), 1);
    }

    static QString countText(ReportPreview& preview)
    {
        return preview.findChild<QLabel*>(QStringLiteral("LblPaginas"))->text();
    }

    static bool stopOffered(ReportPreview& preview)
    {
        // Reads the action's own visible property, so it tells whether stopping is offered even
        // when the window is not on screen.
        return preview.findChild<QAction*>(QStringLiteral("ActDetener"))->isVisible();
    }

    int wholeCount = 0;
};

TEST_F(GrowingPreviewTest, ShowsTheFirstPageAndTheCountGrowsUntilTheLastPage)
{
    whilePreviewOpen([&](ReportPreview& preview) {
        EXPECT_EQ(preview.currentPage(), 0);
        EXPECT_FALSE(preview.pageImage().isNull());
        EXPECT_TRUE(preview.layingOut());
        EXPECT_EQ(countText(preview), QStringLiteral(" de 1 (preparando...) "));
        EXPECT_TRUE(stopOffered(preview));

        // What the window's own events do while the clerk reads.
        QSignalSpy finished(&preview, &ReportPreview::layoutFinished);
        preview.show();
        // Runs the event loop for up to a minute, which lets the layout go on in the background as
        // it would for a user. The spy is connected before the window is shown, so no finish goes
        // unrecorded.
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_FALSE(preview.layingOut());
        EXPECT_EQ(engine.preparedReport().pageCount(), wholeCount);
        EXPECT_EQ(countText(preview), QStringLiteral(" de %1 ").arg(wholeCount));
        EXPECT_FALSE(stopOffered(preview));
        // The pages added meanwhile must not move the reader away from the page on display.
        EXPECT_EQ(preview.currentPage(), 0);
        trigger(preview, "ActUltimaPagina");
        EXPECT_EQ(preview.currentPage(), wholeCount - 1);
    });
    showPreview(engine);
    EXPECT_TRUE(engine.complete());
}

TEST_F(GrowingPreviewTest, SavingWaitsForTheLastPage)
{
    const QString file = filePath(QStringLiteral("entero.pdf"));
    whilePreviewOpen([](ReportPreview& preview) { trigger(preview, "ActGuardar"); });
    dialogs.answerFile(file);
    showPreview(engine);
    EXPECT_TRUE(engine.complete());
    const QString text = pdfToText(file, {QStringLiteral("-layout")});
    EXPECT_TRUE(text.contains(QStringLiteral("Persona 400")));
    // One page number per page: a lower count would mean that saving did not wait, a higher one
    // that pages were written twice.
    EXPECT_EQ(text.count(QStringLiteral("Página: ")), wholeCount);
}

TEST_F(GrowingPreviewTest, StoppingKeepsThePagesSoFarAndClosingStopsTheLayout)
{
    whilePreviewOpen([&](ReportPreview& preview) {
        // Stopping takes effect within the trigger itself: the checks that follow run without the
        // event loop, and the single finished page remains.
        trigger(preview, "ActDetener");
        EXPECT_FALSE(preview.layingOut());
        EXPECT_EQ(countText(preview), QStringLiteral(" de 1 (incompleto) "));
        EXPECT_FALSE(stopOffered(preview));
        EXPECT_EQ(engine.preparedReport().pageCount(), 1);
    });
    showPreview(engine);
    EXPECT_FALSE(engine.complete());

    engine.beginPreparing();
    engine.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever), 1);
    // This preview is closed at once, without stopping first. Closing must end the layout by
    // itself, leaving the report neither in preparation nor complete.
    whilePreviewOpen([](ReportPreview&) {});
    showPreview(engine);
    EXPECT_FALSE(engine.preparing());
    EXPECT_FALSE(engine.complete());
}

} // namespace
} // namespace report_tests
