/*
 * Shows a prepared report page by page in a window and lets the user zoom, search, print, export
 * and change the paper. The engine makes the pages; a timer drives it in short steps, and
 * countChanged brings the page count up to date. Paging, searching and a new set-up lead to
 * showPage, which picks the page and has render draw it; a new zoom goes straight to render.
 * Printing and exports first wait for the layout to end. Closing the window stops the timer, and
 * showPreview then stops the engine.
 */
#include "platform/preview/ReportPreview.h"

#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/app/GuardedConnect.h"
#include "platform/preview/PagePrinter.h"
#include "platform/preview/PageSetupDialog.h"
#include "platform/report/PagePainter.h"
#include "platform/report/PdfFile.h"
#include "platform/report/PreparedReport.h"
#include "platform/preview/PreviewSettings.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/WorkbookExport.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::report {
namespace {

// The resolution of 100 % zoom: a page 8.5 inches wide takes 816 pixels.
constexpr double screenDotsPerInch = 96.0;
// The fits share the zoom list's data with the real scales; being negative, they cannot be
// mistaken for one.
constexpr double fitPageWidth = -1.0;
constexpr double fitWholePage = -2.0;
// Room left around the page when it is fitted to the window.
constexpr int fitMargin = 24;
// The layout goes on between the window's events in steps this long: short enough that
// paging and typing never wait noticeably, long enough that the steps cost next to nothing.
constexpr int layoutStepMilliseconds = 50;

// The busy cursor and a progress window with a cancel button while pages are written.
class PageProgress {
public:
    // A range of 0 to 0 shows a busy bar without a percentage, until the callback learns the
    // total.
    PageProgress(QWidget* parent, const QString& label)
        : dialog_(label, QStringLiteral("Cancelar"), 0, 0, parent)
    {
        dialog_.setWindowTitle(parent->windowTitle());
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(500);
        // Qt stacks override cursors, so this one must be taken off exactly once. The destructor
        // does that, on errors too, and copying is barred to keep the pair matched.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~PageProgress() { QGuiApplication::restoreOverrideCursor(); }
    PageProgress(const PageProgress&) = delete;
    PageProgress& operator=(const PageProgress&) = delete;

    // For work whose end nobody knows yet: a new label, the events on hold, and whether
    // the user still wants it.
    bool tell(const QString& label)
    {
        dialog_.setLabelText(label);
        QCoreApplication::processEvents();
        return !dialog_.wasCanceled();
    }

    // The function returned points to this object, which must therefore outlive the work it is
    // passed to.
    Progress callback()
    {
        return [this](int done, int total) {
            dialog_.setMaximum(total);
            // On a window-modal progress dialog setValue also processes events, which is how a
            // click on the cancel button gets noticed during the work.
            dialog_.setValue(done);
            return !dialog_.wasCanceled();
        };
    }

private:
    QProgressDialog dialog_;
};

// Adds the suffix only to a name without one: "ventas" becomes "ventas.pdf", while "ventas.txt"
// stays as typed.
QString withSuffix(const QString& fileName, const QString& suffix)
{
    return QFileInfo(fileName).suffix().isEmpty() ? fileName + u'.' + suffix : fileName;
}

// Turns a report title into a file name: "Ventas 01/05" becomes "Ventas 01_05", and a blank title
// becomes "Reporte".
QString fileBaseName(const QString& title)
{
    QString name = title.trimmed();
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar& character : name) {
        if (forbidden.contains(character))
            character = u'_';
    }
    return name.isEmpty() ? QStringLiteral("Reporte") : name;
}

} // namespace

struct ReportPreview::Private {
    explicit Private(ReportEngine& reportEngine) : engine(reportEngine) {}

    const PreparedReport& report() const { return engine.preparedReport(); }

    // Held by reference: the engine must outlive the window.
    ReportEngine& engine;
    QComboBox* zoomBox = nullptr;
    QLineEdit* findEdit = nullptr;
    QSpinBox* pageBox = nullptr;
    QLabel* pageCountLabel = nullptr;
    QScrollArea* scroll = nullptr;
    QLabel* pageLabel = nullptr;
    QAction* stopAction = nullptr;
    QTimer* layoutTimer = nullptr;
    // Counted from 0, while the page box counts from 1. It is -1 when no page is shown, and is
    // also set to -1 to make showPage draw again.
    int current = -1;
    // The scale in use, 1.0 being 100 %. It is positive even when the zoom list holds a fit.
    double zoom = 1.0;
    QImage image;
    // The text found last: its page and its place among the page's primitives.
    QString found;
    int foundPage = -1;
    int foundPrimitive = -1;
    // In report units, so the mark stays in place when the zoom changes.
    QRect foundBox;
};

// Builds the controls from the top down and fills them at the end. Slots connected early use
// controls made later, so nothing may fire them before the constructor is through.
ReportPreview::ReportPreview(ReportEngine& engine, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>(engine))
{
    setObjectName(QStringLiteral("ReportPreview"));
    const QString name = engine.reportTemplate().name.trimmed();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Vista previa") : QStringLiteral("Vista previa - ") + name);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    // Returns whether the file could be opened; writeWorkbookTo warns the user when it could not.
    openFile = [](const QString& fileName) { return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); };

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("BarPreview"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    enum class Caption { Shown, InToolTip };
    // Makes an action with its button, and returns it so that other controls can trigger or hide
    // it.
    const auto addTool = [this, toolBar](const char* objectName, const QString& text, QStyle::StandardPixmap icon,
                                         const QKeySequence& shortcut, Caption caption, auto slot) {
        QAction* action = toolBar->addAction(style()->standardIcon(icon), text);
        action->setObjectName(QString::fromLatin1(objectName));
        action->setShortcut(shortcut);
        // Changes this one button; the text still shows as its tool tip, which Qt takes from the
        // action's text.
        if (caption == Caption::InToolTip)
            qobject_cast<QToolButton*>(toolBar->widgetForAction(action))->setToolButtonStyle(Qt::ToolButtonIconOnly);
        platform::connectGuarded(action, &QAction::triggered, this, [slot] { slot(); });
        return action;
    };

    addTool("ActImprimir", QStringLiteral("Imprimir"), QStyle::SP_DialogOkButton, QKeySequence::Print,
            Caption::Shown, [this] { print(); });
    QAction* save = addTool("ActGuardar", QStringLiteral("Guardar PDF"), QStyle::SP_DialogSaveButton,
                            QKeySequence::Save, Caption::Shown, [this] { savePdf(); });

    auto* exportMenu = new QMenu(this);
    QAction* exportPdf = exportMenu->addAction(QStringLiteral("Archivo PDF..."));
    exportPdf->setObjectName(QStringLiteral("ActExportarPdf"));
    // Goes through the toolbar's action, so the menu and the button run the same code.
    connect(exportPdf, &QAction::triggered, save, &QAction::trigger);
    QAction* exportExcel = exportMenu->addAction(QStringLiteral("Libro de Excel..."));
    exportExcel->setObjectName(QStringLiteral("ActExportarExcel"));
    platform::connectGuarded(exportExcel, &QAction::triggered, this,
            [this] { exportWorkbook(); });
    auto* exportButton = new QToolButton(toolBar);
    exportButton->setObjectName(QStringLiteral("BtnExportar"));
    exportButton->setText(QStringLiteral("Exportar"));
    exportButton->setMenu(exportMenu);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(exportButton);
    addTool("ActExportacionRapida", QStringLiteral("Exportación rápida"), QStyle::SP_FileIcon, QKeySequence(),
            Caption::Shown, [this] { quickExport(); });
    toolBar->addSeparator();

    d->zoomBox = new QComboBox(toolBar);
    d->zoomBox->setObjectName(QStringLiteral("CmbZoom"));
    for (const int percent : {25, 50, 75, 100, 150, 200, 400})
        d->zoomBox->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
    d->zoomBox->addItem(QStringLiteral("Ancho de página"), fitPageWidth);
    d->zoomBox->addItem(QStringLiteral("Página completa"), fitWholePage);
    // 100 % the first time; from then on what the user chose last.
    const int remembered = d->zoomBox->findData(rememberedZoom(1.0));
    // A remembered value that is not in the list, such as 1.25, falls back to 100 %.
    d->zoomBox->setCurrentIndex(remembered >= 0 ? remembered : d->zoomBox->findData(1.0));
    // A fit cannot be worked out before the window has a size. Until a resize does it, its
    // negative value gives way to 0.25, the smallest scale in the list.
    d->zoom = std::max(d->zoomBox->currentData().toDouble(), 1.0 / 4);
    // Connected after the remembered entry is selected; otherwise restoring it would call
    // zoomChosen while the scroll area does not exist yet.
    platform::connectGuarded(d->zoomBox, &QComboBox::currentIndexChanged, this, [this] {
        // Stores the entry's value, so a fit is remembered as a fit and not as the scale it led
        // to.
        rememberZoom(d->zoomBox->currentData().toDouble());
        zoomChosen();
    });
    toolBar->addWidget(d->zoomBox);
    toolBar->addSeparator();

    d->findEdit = new QLineEdit(toolBar);
    d->findEdit->setObjectName(QStringLiteral("EdtBuscar"));
    d->findEdit->setPlaceholderText(QStringLiteral("Buscar"));
    d->findEdit->setClearButtonEnabled(true);
    d->findEdit->setMaximumWidth(160);
    toolBar->addWidget(d->findEdit);
    QAction* find = addTool("ActBuscar", QStringLiteral("Buscar siguiente"), QStyle::SP_FileDialogContentsView,
                            QKeySequence::FindNext, Caption::InToolTip, [this] { findNext(d->findEdit->text()); });
    connect(d->findEdit, &QLineEdit::returnPressed, find, &QAction::trigger);
    auto* focusFind = new QAction(this);
    focusFind->setShortcut(QKeySequence::Find);
    platform::connectGuarded(focusFind, &QAction::triggered, d->findEdit, [this] {
        d->findEdit->setFocus();
        d->findEdit->selectAll();
    });
    // This action has no button; adding it to the window is what makes its shortcut work.
    addAction(focusFind);
    toolBar->addSeparator();

    addTool("ActConfigurarPagina", QStringLiteral("Configurar página"), QStyle::SP_FileDialogDetailedView,
            QKeySequence(), Caption::Shown, [this] { setUpPage(); });
    toolBar->addSeparator();

    addTool("ActPrimeraPagina", QStringLiteral("Primera página"), QStyle::SP_MediaSkipBackward,
            QKeySequence(Qt::CTRL | Qt::Key_Home), Caption::InToolTip, [this] { showPage(0); });
    addTool("ActPaginaAnterior", QStringLiteral("Página anterior"), QStyle::SP_MediaSeekBackward,
            QKeySequence(Qt::Key_PageUp), Caption::InToolTip, [this] { showPage(d->current - 1); });
    d->pageBox = new QSpinBox(toolBar);
    d->pageBox->setObjectName(QStringLiteral("EdtPagina"));
    // Without tracking, the value changes when typing ends: entering 125 does not draw pages 1 and
    // 12 on the way.
    d->pageBox->setKeyboardTracking(false);
    platform::connectGuarded(d->pageBox, &QSpinBox::valueChanged, this,
            [this](int number) { showPage(number - 1); });
    toolBar->addWidget(d->pageBox);
    d->pageCountLabel = new QLabel(toolBar);
    d->pageCountLabel->setObjectName(QStringLiteral("LblPaginas"));
    toolBar->addWidget(d->pageCountLabel);
    // Moving past either end needs no check here, as showPage clamps the number.
    addTool("ActPaginaSiguiente", QStringLiteral("Página siguiente"), QStyle::SP_MediaSeekForward,
            QKeySequence(Qt::Key_PageDown), Caption::InToolTip, [this] { showPage(d->current + 1); });
    addTool("ActUltimaPagina", QStringLiteral("Última página"), QStyle::SP_MediaSkipForward,
            QKeySequence(Qt::CTRL | Qt::Key_End), Caption::InToolTip,
            [this] { showPage(d->report().pageCount() - 1); });
    d->stopAction = addTool("ActDetener", QStringLiteral("Detener"), QStyle::SP_BrowserStop, QKeySequence(),
                            Caption::Shown, [this] { stopLayout(); });
    toolBar->addSeparator();
    addTool("ActCerrar", QStringLiteral("Cerrar"), QStyle::SP_DialogCloseButton, QKeySequence(), Caption::Shown,
            [this] { reject(); });

    // Made without a parent, because the scroll area takes ownership in setWidget.
    d->pageLabel = new QLabel;
    d->pageLabel->setObjectName(QStringLiteral("LblPagina"));
    d->scroll = new QScrollArea(this);
    d->scroll->setObjectName(QStringLiteral("ScrPagina"));
    d->scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    d->scroll->setBackgroundRole(QPalette::Dark);
    d->scroll->setWidget(d->pageLabel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(d->scroll, 1);
    // Maximised is a request to the window manager; without one (a bare X server) the
    // window would keep its small natural size, so it starts out as large as the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    d->layoutTimer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has nothing else waiting, so the layout uses
    // the idle time.
    d->layoutTimer->setInterval(0);
    platform::connectGuarded(d->layoutTimer, &QTimer::timeout, this, [this] { layOutMore(); });
    // Comes last because it touches the page box, the count label, the stop action and the scroll
    // area.
    refresh();
}

// Defined here because unique_ptr needs the complete Private to delete it.
ReportPreview::~ReportPreview() = default;

// Starts the rest of the layout once the window is shown. The timer is also the context of the
// delayed call, which is dropped if the timer is destroyed first.
void ReportPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first page is painted before the first step of the rest.
    if (d->engine.preparing())
        QTimer::singleShot(0, d->layoutTimer, [this] { d->layoutTimer->start(); });
}

// Accepting and rejecting both end here, so no layout step runs once the dialog has closed.
void ReportPreview::done(int result)
{
    d->layoutTimer->stop();
    QDialog::done(result);
}

bool ReportPreview::layingOut() const { return d->engine.preparing(); }

// One tick of the timer: lays out for about 50 ms and then brings the window up to date.
void ReportPreview::layOutMore()
{
    const int before = d->report().pageCount();
    // Set only when prepareMore returns. If it throws, this stays false and the guard below treats
    // the layout as ended.
    bool more = false;
    // An error stops the layout with the pages it made; the user is told, and what is
    // there can still be read.
    const auto showState = qScopeGuard([&] {
        // While the layout goes on, the controls are touched only when the step added pages.
        if (more) {
            if (d->report().pageCount() != before)
                countChanged();
            return;
        }
        d->layoutTimer->stop();
        countChanged();
        emit layoutFinished();
    });
    more = d->engine.prepareMore(QDeadlineTimer(layoutStepMilliseconds));
}

// Ends the layout early and keeps the pages made so far. The timer will not tick again, so the
// signal for the end is sent from here.
void ReportPreview::stopLayout()
{
    if (!d->engine.preparing())
        return;
    d->engine.stopPreparing();
    d->layoutTimer->stop();
    countChanged();
    emit layoutFinished();
}

// Runs the rest of the layout in one go; false means the user cancelled, and the callers then drop
// their work. A layout that is no longer running counts as finished, even if it was stopped early.
bool ReportPreview::waitForLayout()
{
    if (!d->engine.preparing())
        return true;
    PageProgress progress(this, QStringLiteral("Preparando el reporte..."));
    // The progress window processes events, so a running timer would start layOutMore in the
    // middle of the loop below.
    d->layoutTimer->stop();
    // Cancelling gives up waiting, not the layout: it goes on while the window is open.
    const auto goOnLater = qScopeGuard([this] {
        // Runs on every way out, errors included, so the count on screen matches the pages made
        // while waiting.
        countChanged();
        if (d->engine.preparing())
            d->layoutTimer->start();
    });
    while (d->engine.prepareMore(QDeadlineTimer(layoutStepMilliseconds))) {
        if (!progress.tell(QStringLiteral("Preparando el reporte: %1 páginas...").arg(d->report().pageCount())))
            return false;
    }
    return true;
}

int ReportPreview::currentPage() const { return d->current; }

double ReportPreview::zoom() const { return d->zoom; }

const QImage& ReportPreview::pageImage() const { return d->image; }

// Shows the nearest page there is: of 5 pages, index 7 gives the last one, index 4, and -1 gives
// the first. With no pages the current page becomes -1.
void ReportPreview::showPage(int index)
{
    const int count = d->report().pageCount();
    const int page = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    // The same page is not drawn twice. A caller that needs a fresh drawing sets the current page
    // to -1 first.
    if (page == d->current && !d->image.isNull())
        return;
    d->current = page;
    {
        // Without the blocker, setting the number would call showPage again through valueChanged.
        const QSignalBlocker blocker(d->pageBox);
        d->pageBox->setValue(page + 1);
    }
    render();
    // A newly shown page starts at its top, wherever the last one was scrolled to.
    d->scroll->verticalScrollBar()->setValue(0);
}

// Pages were added, or the layout ended: the count and the navigator follow; the page on
// screen stays (the first one is shown as soon as there is one).
void ReportPreview::countChanged()
{
    const int count = d->report().pageCount();
    {
        // Changing the range can change the value too, which would turn the page if the signal got
        // through.
        const QSignalBlocker blocker(d->pageBox);
        // With no pages the box can hold only 0, which matches a current page of -1 plus 1.
        d->pageBox->setRange(count == 0 ? 0 : 1, count);
        d->pageBox->setValue(d->current + 1);
    }
    QString text = QStringLiteral(" de %1 ").arg(count);
    if (d->engine.preparing())
        text += QStringLiteral("(preparando...) ");
    else if (!d->engine.complete())
        text += QStringLiteral("(incompleto) ");
    d->pageCountLabel->setText(text);
    // Stopping makes sense only while there is layout left to stop.
    d->stopAction->setVisible(d->engine.preparing());
    if (d->current < 0 && count > 0)
        showPage(0);
}

// All pages are new: after a new page set-up, and once at the start.
void ReportPreview::refresh()
{
    countChanged();
    // The place of the last match refers to the old pages and may hold another text in the new
    // ones.
    d->foundPage = -1;
    d->foundPrimitive = -1;
    d->image = QImage();
    // Keeps the reader's place where possible: index 9 stays 9, or becomes 3 when only 4 pages are
    // left.
    const int keep = d->current;
    d->current = -1;
    showPage(std::max(keep, 0));
}

// Draws the current page at the current zoom, marks the last match if it lies on this page, and
// sizes the label to the result.
void ReportPreview::render()
{
    if (d->current < 0) {
        d->image = QImage();
        d->pageLabel->clear();
        d->pageLabel->adjustSize();
        return;
    }
    const double pixelRatio = devicePixelRatioF();
    // Draws in the screen's real pixels so that text stays sharp: zoom 1.5 on a screen with ratio
    // 2 gives 288 dots per inch, and an 8.5 inch page is 2448 pixels wide.
    const double dotsPerInch = screenDotsPerInch * d->zoom * pixelRatio;
    d->image = renderPage(d->report().page(d->current), d->report().resources(), d->report().info().page, dotsPerInch);
    if (d->foundPage == d->current) {
        // Uses the resolution of the page image itself, so the mark lands on the text at any zoom.
        const auto dots = [dotsPerInch](int units) { return units * dotsPerInch / unitsPerInch; };
        QPainter marker(&d->image);
        marker.fillRect(QRectF(dots(d->foundBox.x()), dots(d->foundBox.y()), dots(d->foundBox.width()),
                               dots(d->foundBox.height())),
                        QColor(255, 200, 0, 110));
    }
    QPixmap pixmap = QPixmap::fromImage(d->image);
    // Lets the label count in window units: those 2448 pixels take up 1224.
    pixmap.setDevicePixelRatio(pixelRatio);
    d->pageLabel->setPixmap(pixmap);
    // The scroll area does not resize its widget by default, so the label has to take the pixmap's
    // size itself.
    d->pageLabel->adjustSize();
}

// Turns the chosen entry into a scale. For a page of 816 by 1056 pixels at 100 % and a viewport of
// 1656 by 1080, the room is 1632 by 1056: fitting the width gives 2.0, fitting the whole page
// gives 1.0.
void ReportPreview::zoomChosen()
{
    const double chosen = d->zoomBox->currentData().toDouble();
    if (chosen > 0) {
        d->zoom = chosen;
    } else {
        const PageSetup& page = d->report().info().page;
        const QSize room = d->scroll->viewport()->size() - QSize(fitMargin, fitMargin);
        const double width = page.pageWidth() * screenDotsPerInch / unitsPerInch;
        const double height = page.pageHeight() * screenDotsPerInch / unitsPerInch;
        d->zoom = room.width() / width;
        if (chosen == fitWholePage)
            d->zoom = std::min(d->zoom, room.height() / height);
        // In a very small window the room can be zero or negative; the floor keeps the scale
        // usable.
        d->zoom = std::max(d->zoom, 0.1);
    }
    render();
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Only the fits depend on the window's size; a fixed scale needs no new drawing.
    if (d->zoomBox->currentData().toDouble() < 0)
        Application::instance().guarded([this] { zoomChosen(); });
}

// Finds the next text box holding the text, ignoring case, then shows and marks it. Returns false
// for an empty text, a report without pages or no match.
bool ReportPreview::findNext(const QString& text)
{
    const PreparedReport& report = d->report();
    if (text.isEmpty() || report.pageCount() == 0)
        return false;
    // The same text goes on after its last match, even if the reader has since turned the page. A
    // new text starts at the page on screen.
    const bool goOn = text.compare(d->found, Qt::CaseInsensitive) == 0 && d->foundPage >= 0;
    int page = goOn ? d->foundPage : d->current;
    int after = goOn ? d->foundPrimitive : -1;
    // Every page once, and the start page again for what lies before the last match.
    for (int visited = 0; visited <= report.pageCount(); ++visited) {
        const PageContent content = report.page(page);
        // With no match to go on from, after is -1 and the search starts at 0; after a match at 4
        // it starts at 5.
        for (std::size_t index = static_cast<std::size_t>(after + 1); index < content.primitives.size(); ++index) {
            const auto* box = std::get_if<TextBox>(&content.primitives[index]);
            if (box && box->text.contains(text, Qt::CaseInsensitive)) {
                d->found = text;
                d->foundPage = page;
                d->foundPrimitive = static_cast<int>(index);
                d->foundBox = box->box;
                // The match may be on the page already shown; without this showPage would return
                // early and the mark would not move.
                d->current = -1;
                showPage(page);
                // Scroll positions are in window units, so the screen's pixel ratio is left out
                // here, unlike in render.
                const double scale = screenDotsPerInch * d->zoom / unitsPerInch;
                d->scroll->ensureVisible(static_cast<int>(box->box.center().x() * scale),
                                         static_cast<int>(box->box.center().y() * scale), 50, 50);
                return true;
            }
        }
        // Wraps round: starting at index 1 of 3 pages, the visits are 1, 2, 0, 1. The last visit
        // looks at the whole page, so a sole match is found again.
        page = (page + 1) % report.pageCount();
        after = -1;
    }
    // Forgotten before drawing, so the old mark disappears and the next search starts afresh.
    d->foundPage = -1;
    render();
    Dialogs::showMessage(QStringLiteral("No se encontró el texto \"%1\".").arg(text));
    return false;
}

void ReportPreview::print()
{
    // Page numbers offered in the dialog need the final count, so the layout has to end first.
    if (!waitForLayout())
        return;
    const PreparedReport& report = d->report();
    if (report.pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Gives the dialog the report's paper to start with; printPages sets it once more, after
    // whatever was chosen there.
    usePageSetup(printer, report.info().page);
    // The name the print dialog proposes for a file: the title's blanks around it would
    // end up before ".pdf"; after a print to a file, the same folder again.
    printer.setDocName(fileBaseName(report.info().title));
    if (const QString folder = rememberedFolder(); !folder.isEmpty())
        printer.setOutputFileName(QDir(folder).filePath(fileBaseName(report.info().title) + QStringLiteral(".pdf")));
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("DlgImprimir"));
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    dialog.setMinMax(1, report.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    // A file name is present only when the output goes to a file.
    if (!printer.outputFileName().isEmpty())
        rememberFolderOf(printer.outputFileName());
    int first = 0;
    int last = report.pageCount() - 1;
    // The dialog counts from 1 and includes both ends. Of 10 pages, 3 to 20 becomes indexes 2 to
    // 9; a reversed range such as 5 to 3 prints page 5 alone.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage() - 1, 0, last);
        last = std::clamp(printer.toPage() - 1, first, last);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = d->current;
    }
    PageProgress progress(this, QStringLiteral("Imprimiendo..."));
    printPages(report, printer, first, last, progress.callback());
}

void ReportPreview::savePdf()
{
    const PreparedReport& report = d->report();
    FileDialogRequest request;
    request.title = QStringLiteral("Guardar como PDF");
    request.directory = rememberedFolder();
    request.fileName = fileBaseName(report.info().title) + QStringLiteral(".pdf");
    request.filter = QStringLiteral("Archivo PDF (*.pdf)|*.pdf");
    request.defaultExtension = QStringLiteral("pdf");
    const std::optional<QString> fileName = Dialogs::saveFileName(request);
    // The name is asked for first, so the user does not sit through the layout before the dialog
    // appears.
    if (!fileName || !waitForLayout())
        return;
    rememberFolderOf(*fileName);
    PageProgress progress(this, QStringLiteral("Exportando a PDF..."));
    writePdf(report, withSuffix(*fileName, QStringLiteral("pdf")), progress.callback());
}

// Shared by both Excel exports. True means the workbook was written, even if it could not be
// opened afterwards.
bool ReportPreview::writeWorkbookTo(const QString& fileName)
{
    if (!waitForLayout())
        return false;
    {
        // The inner block ends the progress window and the busy cursor before the workbook is
        // opened or a warning appears.
        PageProgress progress(this, QStringLiteral("Exportando a Excel..."));
        if (!writeWorkbook(d->report(), fileName, progress.callback()))
            return false;
    }
    if (!openFile(fileName))
        Dialogs::messageDlg(QStringLiteral("No se pudo abrir el libro \"%1\".").arg(fileName), DialogIcon::Warning,
                            DialogButton::Ok);
    return true;
}

void ReportPreview::exportWorkbook()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Exportar a Excel");
    request.directory = rememberedFolder();
    request.fileName = fileBaseName(d->report().info().title) + QStringLiteral(".xlsx");
    request.filter = QStringLiteral("Libro de Excel (*.xlsx)|*.xlsx");
    request.defaultExtension = QStringLiteral("xlsx");
    const std::optional<QString> fileName = Dialogs::saveFileName(request);
    if (!fileName)
        return;
    // The chosen folder is kept even if the export is cancelled later.
    rememberFolderOf(*fileName);
    writeWorkbookTo(withSuffix(*fileName, QStringLiteral("xlsx")));
}

// Asks nothing: the workbook goes to the temporary folder under the report's title, and the
// remembered folder stays as it was.
void ReportPreview::quickExport()
{
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    writeWorkbookTo(folder.filePath(fileBaseName(d->report().info().title) + QStringLiteral(".xlsx")));
}

// Asks for a new page set-up and lays the report out again with it. An unchanged set-up returns
// early, which spares the work.
void ReportPreview::setUpPage()
{
    const PageSetup& current = d->engine.pageSetup();
    PageSetupDialog dialog(current, this);
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    const PageSetup chosen = dialog.pageSetup();
    if (chosen == current)
        return;
    // Margins that use up the page are turned down before the engine gets them, so the current
    // pages remain.
    if (!chosen.leavesRoom()) {
        Dialogs::messageDlg(QStringLiteral("Los márgenes no dejan espacio en la página."), DialogIcon::Warning,
                            DialogButton::Ok);
        return;
    }
    d->engine.setPageSetup(chosen);
    // Keeps a step from running until the new layout has begun; the guard below starts the timer
    // again if pages remain.
    d->layoutTimer->stop();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Whatever the layout leaves (nothing, when it fails at once) is what the preview
    // shows; the rest is laid out while the window is open.
    const auto showPrepared = qScopeGuard([this] {
        // Must match the override above, also when the layout throws.
        QGuiApplication::restoreOverrideCursor();
        refresh();
        if (d->engine.preparing())
            d->layoutTimer->start();
    });
    // Up to the page on screen, so that the clerk stays where he was.
    const int wanted = std::max(d->current + 1, 1);
    // Begins anew, then works without a time limit up to the wanted page: with index 6 on screen,
    // 7 pages are made before the window is refreshed.
    d->engine.beginPreparing();
    d->engine.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever), wanted);
}

void showPreview(ReportEngine& engine)
{
    // Closing the window ends the report's reading of its rows, however it is closed.
    const auto stop = qScopeGuard([&engine] { engine.stopPreparing(); });
    // Declared after the guard and so destroyed before it: the window is gone by the time the
    // engine is stopped.
    ReportPreview preview(engine);
    // Called when the window is built but not yet shown, so the receiver can still adjust it.
    if (engine.onPreview)
        engine.onPreview(preview);
    Dialogs::exec(preview);
}

} // namespace platform::report
