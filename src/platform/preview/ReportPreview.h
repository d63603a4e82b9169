#pragma once
// The modal preview of a report: maximised, at 100 %, one page at a time, the prepared
// pages read-only. Only the page on screen is drawn and kept as an image. A report still
// being prepared is shown from its first page on, and the rest is laid out between the
// window's events: the count of pages grows, paging reaches the pages there are, and
// printing, saving and exporting first wait for the last page (with a progress window
// whose Cancelar gives up the waiting).
//
// Offered, by object name:
//   ActImprimir            print: the print dialog (through Dialogs), then the pages
//                          chosen there (all, a range or the current one)
//   ActGuardar             save: the pages as a PDF file chosen in a save dialog
//   BtnExportar            export menu: ActExportarPdf (as save) and ActExportarExcel, the
//                          pages' texts into a workbook, which is then opened
//   ActExportacionRapida   quick export: the workbook export into the temporary folder,
//                          without asking for a name, then opened
//   CmbZoom                zoom: 25 % to 400 %, page width, whole page
//   EdtBuscar, ActBuscar   find: the next text containing what is typed, without regard
//                          to case; its page is shown and the text marked
//   ActConfigurarPagina    page set-up: paper, orientation and margins in PageSetupDialog
//                          (through Dialogs); the report is prepared again for them
//   ActPrimeraPagina, ActPaginaAnterior, EdtPagina, LblPaginas, ActPaginaSiguiente,
//   ActUltimaPagina        navigator: first, prior, page number, count, next, last
//   ActDetener             while the report is laid out: stops it; the pages laid out
//                          so far stay, and the count says the report is incomplete
//   ActCerrar              close (so does Escape)
// Not offered: open and the outline (a saved PDF is not read back, and the templates
// set no outline entries), tools and editing (prepared pages are not editable).

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace platform::report {

class ReportEngine;

// Shows the engine's report in the modal preview until the user closes it; a report being
// prepared (ReportEngine::beginPreparing) goes on being laid out while the window is
// open, and closing the window stops it.
void showPreview(ReportEngine& engine);

class ReportPreview : public QDialog {
    Q_OBJECT

public:
    explicit ReportPreview(ReportEngine& engine, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // While the report is still being laid out.
    bool layingOut() const;
    // Lays out the rest of the report now, with a progress window; false when the user
    // cancelled the waiting.
    bool waitForLayout();
    void stopLayout();

    // 0-based; -1 when the report has no pages.
    int currentPage() const;
    void showPage(int index);
    // 1.0 is 100 %.
    double zoom() const;
    // The current page as it is on screen, the found text marked.
    const QImage& pageImage() const;

    // Finds the next text from the last one found (or from the current page) on, going
    // round to the first page; tells the user when there is none.
    bool findNext(const QString& text);

    // Opens an exported file with the desktop's program for it; false when it cannot.
    std::function<bool(const QString& fileName)> openFile;

    void done(int result) override;

signals:
    // The layout ended: complete, stopped, or stopped by an error.
    void layoutFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layOutMore();
    void countChanged();
    void print();
    void savePdf();
    void exportWorkbook();
    void quickExport();
    void setUpPage();
    void zoomChosen();
    void refresh();
    void render();
    bool writeWorkbookTo(const QString& fileName);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform::report
