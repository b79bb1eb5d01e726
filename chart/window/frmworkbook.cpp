// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/frmworkbook.h"

#include "chart/window/chartfiles.h"
#include "chart/window/chartsheetview.h"
#include "chart/window/exportfile.h"
#include "chart/window/qtdesktop.h"
#include "chart/window/regionalpanel.h"
#include "chart/window/saveformat.h"
#include "chart/window/worksheetview.h"

#include "chart/automation/workbook.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

// Builds the workbook window, with a tab per displayable sheet, actions shared by menu and tool
// bar, and a regional panel tied to the first chart. The constructor fills the tool bar and the
// chart list before it calls addRegionalPanel, which reads both, and sizes the window after that,
// when the dock's width is known. Saving, printing and opening a copy ask the Desktop object for
// dialogs and the outside application; failures come back as texts that go to report, and an empty
// text means success. Printing and image export use the chart that currentChart picks, while log
// scales go to every chart.
QString plainText(const QAction* action)
{
    return action->text().remove(u'&').remove(u"..."_s);
}

} // namespace

frmWorkbook::frmWorkbook(std::shared_ptr<const chart::Workbook> book, const QString& setName, std::unique_ptr<Desktop> desktop)
    : m_book(std::move(book)), m_setName(setName), m_desktop(std::move(desktop))
{
    if (!m_desktop)
        m_desktop = std::make_unique<QtDesktop>();
    // Closing the window also deletes it, so it must be created with new, and nobody may keep a
    // plain pointer to it past close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(setName.isEmpty() ? u"Quelvar"_s : setName);

    fileMenu = menuBar()->addMenu(u"&Arquivo"_s);
    fileMenu->setObjectName(u"fileMenu"_s);
    saveAsAction = fileMenu->addAction(u"&Salvar como..."_s);
    saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    printAction = fileMenu->addAction(u"&Imprimir..."_s);
    printAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    openInSpreadsheetAction = fileMenu->addAction(u"&Abrir na planilha"_s);
    fileMenu->addSeparator();
    closeAction = fileMenu->addAction(u"&Fechar"_s);
    closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    saveAsAction->setObjectName(u"saveAsAction"_s);
    printAction->setObjectName(u"printAction"_s);
    openInSpreadsheetAction->setObjectName(u"openInSpreadsheetAction"_s);
    closeAction->setObjectName(u"closeAction"_s);
    connect(saveAsAction, &QAction::triggered, this, &frmWorkbook::saveAs);
    connect(printAction, &QAction::triggered, this, &frmWorkbook::print);
    connect(openInSpreadsheetAction, &QAction::triggered, this, &frmWorkbook::openInSpreadsheet);
    connect(closeAction, &QAction::triggered, this, &frmWorkbook::closeWindow);

    commandBar = addToolBar(u"Comandos"_s);
    commandBar->setObjectName(u"commandBar"_s);
    commandBar->setMovable(false);
    commandBar->setFloatable(false);
    commandBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The bar's own toggle is hidden so that the main window's context menu offers no way to
    // remove the commands.
    commandBar->toggleViewAction()->setVisible(false);
    // Without an explicit icon text, Qt would drop the ellipsis from the button. The text is
    // returned by value, so removing '&' here leaves the menu's mnemonic alone.
    for (QAction* action : {saveAsAction, printAction, openInSpreadsheetAction, closeAction})
        action->setIconText(action->text().remove(u'&')); // the buttons read as the menu does
    for (QAction* action : {saveAsAction, printAction, openInSpreadsheetAction})
        commandBar->addAction(action);
    commandBar->addSeparator();
    logScalesCheck = new QCheckBox(u"Escalas &logarítmicas"_s, commandBar);
    logScalesCheck->setObjectName(u"logScalesCheck"_s);
    logScalesCheck->setAccessibleName(u"Escalas logarítmicas"_s);
    commandBar->addWidget(logScalesCheck);
    // An empty expanding widget pushes closeAction to the far end. addRegionalPanel finds it as
    // the action just before closeAction, so nothing may be added between the two.
    auto* spacer = new QWidget(commandBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    commandBar->addWidget(spacer);
    commandBar->addAction(closeAction);
    for (QAction* action : {saveAsAction, printAction, openInSpreadsheetAction, closeAction})
        if (QWidget* button = commandBar->widgetForAction(action))
            button->setAccessibleName(plainText(action));
    connect(logScalesCheck, &QCheckBox::toggled, this, &frmWorkbook::applyLogScales);

    sheetTabs = new QTabWidget(this);
    sheetTabs->setObjectName(u"sheetTabs"_s);
    sheetTabs->setTabPosition(QTabWidget::South);
    sheetTabs->setDocumentMode(true);
    sheetTabs->setAccessibleName(u"Planilhas"_s);
    setCentralWidget(sheetTabs);
    int active = 0;
    if (m_book) {
        for (const auto& sheet : m_book->sheets()) {
            QWidget* page = nullptr;
            if (const auto chartSheet = std::dynamic_pointer_cast<const chart::ChartSheet>(sheet);
                chartSheet && chartSheet->chart()) {
                // The tab widget owns the pages; m_charts and m_worksheets only point to them, in
                // sheet order.
                m_charts.push_back(new ChartSheetView(chartSheet->chart(), sheetTabs));
                page = m_charts.back();
            } else if (const auto worksheet = std::dynamic_pointer_cast<const chart::Worksheet>(sheet)) {
                m_worksheets.push_back(new WorksheetView(worksheet, sheetTabs));
                page = m_worksheets.back();
            } else {
                // A sheet that is neither a chart sheet with a chart nor a worksheet gets no tab.
                continue;
            }
            page->setAccessibleName(sheet->Name());
            // The index comes from addTab because skipped sheets shift the tabs: if the second of
            // three sheets is skipped, the third is tab 1, not 2.
            const int index = sheetTabs->addTab(page, sheet->Name());
            if (sheet == m_book->ActiveSheet())
                active = index;
        }
    }
    sheetTabs->setCurrentIndex(active);

    // Without a chart there is nothing to print, draw as an image or show on log scales.
    ChartSheetView* chart = currentChart();
    printAction->setEnabled(chart != nullptr);
    const bool logPossible = chart && chart->logScalesPossible();
    logScalesCheck->setEnabled(logPossible);
    if (chart && !logPossible)
        logScalesCheck->setToolTip(u"Há valores nulos, zero ou negativos: não cabem em escalas logarítmicas."_s);
    // Must follow the filling of the tool bar and m_charts, and precede the size calculation,
    // which adds the dock's width.
    addRegionalPanel();

    // Known once the desktop has answered; until then there is nothing to open the file with.
    openInSpreadsheetAction->setEnabled(false);
    openInSpreadsheetAction->setToolTip(u"Procurando a planilha do sistema..."_s);
    // Called after the action is set to its waiting state, so that an answer given at once is not
    // overwritten. Passing this as the context keeps the callback from running once the window is
    // gone.
    m_desktop->findSpreadsheet(this, [this](const QString& application) { spreadsheetFound(application); });

    m_lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (m_lastFolder.isEmpty() || !QFileInfo(m_lastFolder).isDir())
        m_lastFolder = QDir::homePath();

    // The chart area at its own size in points, if the screen has room for it.
    const double pixelsPerPoint = logicalDpiX() / 72.0;
    // The regional panel beside it adds its own width.
    const int panelWidth = regionalDock ? regionalDock->sizeHint().width() : 0;
    // The 16 points are room around the chart area; at 96 dpi a point is 1.33 pixels, so they add
    // about 21 pixels each way.
    QSize size(int((ChartSheetView::ChartAreaWidth + 16) * pixelsPerPoint) + panelWidth,
               int((ChartSheetView::ChartAreaHeight + 16) * pixelsPerPoint) + menuBar()->sizeHint().height()
                   + commandBar->sizeHint().height() + sheetTabs->tabBar()->sizeHint().height());
    // Width and height are capped separately at 90% of the available area, so a small screen can
    // change the window's proportions.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    resize(size);
    // Centred in the screen's available area, so no edge opens under a panel or off the screen.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The area's own corner is added because it need not be at 0,0: on a screen starting at x
        // = 1920 and 1920 wide, a window 1000 wide opens at 1920 + 460 = 2380.
        move(area.left() + std::max(0, (area.width() - size.width()) / 2), area.top() + std::max(0, (area.height() - size.height()) / 2));
    }
}

frmWorkbook::~frmWorkbook() = default;

// Adds the dock and its tool bar button, both bound to the first chart. A book without charts gets
// neither, which is why the other methods test regionalPanel and regionalDock before use.
void frmWorkbook::addRegionalPanel()
{
    if (m_charts.empty())
        return;
    regionalPanel = new RegionalPanel(m_charts.front());
    regionalPanel->setObjectName(u"regionalPanel"_s);
    regionalDock = new QDockWidget(u"Curva regional"_s, this);
    regionalDock->setObjectName(u"regionalDock"_s);
    regionalDock->setAccessibleName(u"Curva regional"_s);
    // Floating is left out on purpose of the feature set: the dock can be closed or moved between
    // the two sides, but not detached.
    regionalDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    regionalDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    regionalDock->setWidget(regionalPanel);
    addDockWidget(Qt::RightDockWidgetArea, regionalDock);
    // Shown and hidden from the tool bar, before the space that keeps "Fechar" at the end.
    QAction* toggle = regionalDock->toggleViewAction();
    toggle->setText(u"Curva &regional"_s);
    toggle->setIconText(u"Curva &regional"_s); // Alt+R: once the panel is closed, only this button brings it back
    const QList<QAction*> actions = commandBar->actions();
    const qsizetype close = actions.indexOf(closeAction);
    // With the bar as the constructor leaves it, closeAction is at index 6 and the spacer at 5, so
    // `before` is the spacer. Inserting the toggle and then the separator before it gives check
    // box, toggle, separator, spacer, close. A null `before` would append at the end.
    QAction* before = close > 0 ? actions[close - 1] : nullptr;
    commandBar->insertAction(before, toggle);
    commandBar->insertSeparator(before);
    if (QWidget* button = commandBar->widgetForAction(toggle))
        button->setAccessibleName(u"Curva regional"_s);
    // The marks on the chart belong to the panel: they go and come back with it.
    ChartSheetView* chart = m_charts.front();
    // toggled, unlike triggered, also fires when the dock's own close button hides it. With the
    // chart as context, the connection ends when the chart is destroyed.
    connect(toggle, &QAction::toggled, chart, [chart](bool shown) { chart->setRegionalMarksVisible(shown); });
}

// Each chart receives the names from the same vector, so the move into the panel has to stay last.
void frmWorkbook::setStationNames(std::vector<StationName> names)
{
    for (ChartSheetView* chart : m_charts)
        chart->setStationNames(names);
    if (regionalPanel)
        regionalPanel->setStationNames(std::move(names));
}

// With a worksheet in front, falls back to the first chart, so printing and image export work from
// any tab. Null only when the book has no chart.
ChartSheetView* frmWorkbook::currentChart() const
{
    if (auto* front = qobject_cast<ChartSheetView*>(sheetTabs->currentWidget()))
        return front;
    return m_charts.empty() ? nullptr : m_charts.front();
}

// Takes the desktop's answer, which may come long after the constructor has returned. Opening
// needs both a registered application and a workbook.
void frmWorkbook::spreadsheetFound(const QString& application)
{
    openInSpreadsheetAction->setEnabled(!application.isEmpty() && m_book);
    openInSpreadsheetAction->setToolTip(application.isEmpty()
                                       ? u"Nenhuma planilha está registrada no sistema para arquivos .xlsx."_s
                                       : u"Abre uma cópia da pasta de trabalho em %1."_s.arg(application));
}

void frmWorkbook::report(const QString& message)
{
    m_messages->tell(this, u"Quelvar"_s, message, ui::Messages::Icon::Warning);
}

void frmWorkbook::saveAs()
{
    if (!m_book)
        return;
    ChartSheetView* chart = currentChart();
    const QStringList filters = saveFilters(chart != nullptr);
    // The filter last used is offered again only if it is in the present list, which depends on
    // there being a chart.
    QString filter = filters.contains(m_lastFilter) ? m_lastFilter : filters.front();
    QString suggested = QDir(m_lastFolder).filePath(fileStem(m_setName));
    // Called for its effect on `suggested`; the format it returns is not needed until the user has
    // chosen.
    saveFormatFor(suggested, filter, chart != nullptr); // adds the suffix of the type offered first
    QString path = m_desktop->saveFileName(this, suggested, filters, &filter);
    if (path.isEmpty())
        return;
    const SaveFormat format = saveFormatFor(path, filter, chart != nullptr);
    // saveChart dereferences the chart, so without one the format has to be Workbook; the last
    // argument of saveFormatFor tells it which case holds.
    const QString error = format == SaveFormat::Workbook ? saveWorkbook(*m_book, path, m_deflated)
                                                         : saveChart(*chart, path, format, windowTitle());
    if (!error.isEmpty()) {
        report(error);
        return;
    }
    // Folder and filter are remembered only after a successful save; a cancelled or failed one
    // leaves the earlier choice.
    m_lastFolder = QFileInfo(path).absolutePath();
    m_lastFilter = filter;
}

void frmWorkbook::print()
{
    ChartSheetView* chart = currentChart();
    if (!chart)
        return;
    // Orientation and document name are set before the dialog, so it starts from them. A false
    // result means the user cancelled, which is not reported.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape); // the chart area is wider than high
    printer.setDocName(windowTitle());
    if (!m_desktop->setUpPrinter(this, printer))
        return;
    if (const QString error = printChart(*chart, printer); !error.isEmpty())
        report(error);
}

void frmWorkbook::openInSpreadsheet()
{
    if (!m_book)
        return;
    // The copies go to a folder of this user's only: in the shared temporary folder another
    // user could plant a link under the name the copy will take.
    QString refused;
    const QString folder = privateCopyFolder(&refused);
    if (folder.isEmpty()) {
        report(refused);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Only copies more than a day old go, so one handed to the spreadsheet earlier today stays: at
    // 10:00, a file last written at 09:00 the day before is removed, one from 11:00 is kept.
    removeOldCopies(folder, now);
    QString path;
    if (refused = saveWorkbookCopy(*m_book, folder, m_setName, now, &path, m_deflated); !refused.isEmpty()) {
        report(refused);
        return;
    }
    // The path is captured by value because the callback can run after this method has returned;
    // the message then still tells where the copy is.
    m_desktop->openInSpreadsheet(this, path, [this, path](const QString& error) {
        if (!error.isEmpty())
            report(error + u"\n\nA cópia da pasta de trabalho foi gravada em:\n%1"_s.arg(QDir::toNativeSeparators(path)));
    });
}

void frmWorkbook::closeWindow()
{
    // The data stay in the database and the export can be made again: nothing to ask.
    close();
}

// Applies the check box to every chart, not only the one in front, so all tabs agree with it.
void frmWorkbook::applyLogScales()
{
    for (ChartSheetView* chart : m_charts)
        chart->setLogScales(logScalesCheck->isChecked());
}

} // namespace chartwindow
