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
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(setName.isEmpty() ? u"Quelvar"_s : setName);

    mnuArquivo = menuBar()->addMenu(u"&Arquivo"_s);
    mnuSalvarComo = mnuArquivo->addAction(u"&Salvar como..."_s);
    mnuSalvarComo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuImprimir = mnuArquivo->addAction(u"&Imprimir..."_s);
    mnuImprimir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuAbrirNaPlanilha = mnuArquivo->addAction(u"&Abrir na planilha"_s);
    mnuArquivo->addSeparator();
    mnuFechar = mnuArquivo->addAction(u"&Fechar"_s);
    mnuFechar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(mnuSalvarComo, &QAction::triggered, this, &frmWorkbook::mnuSalvarComo_Click);
    connect(mnuImprimir, &QAction::triggered, this, &frmWorkbook::mnuImprimir_Click);
    connect(mnuAbrirNaPlanilha, &QAction::triggered, this, &frmWorkbook::mnuAbrirNaPlanilha_Click);
    connect(mnuFechar, &QAction::triggered, this, &frmWorkbook::mnuFechar_Click);

    tlbComandos = addToolBar(u"Comandos"_s);
    tlbComandos->setMovable(false);
    tlbComandos->setFloatable(false);
    tlbComandos->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tlbComandos->toggleViewAction()->setVisible(false);
    for (QAction* action : {mnuSalvarComo, mnuImprimir, mnuAbrirNaPlanilha, mnuFechar})
        action->setIconText(action->text().remove(u'&')); // the buttons read as the menu does
    for (QAction* action : {mnuSalvarComo, mnuImprimir, mnuAbrirNaPlanilha})
        tlbComandos->addAction(action);
    tlbComandos->addSeparator();
    chkEscalasLog = new QCheckBox(u"Escalas &logarítmicas"_s, tlbComandos);
    chkEscalasLog->setAccessibleName(u"Escalas logarítmicas"_s);
    tlbComandos->addWidget(chkEscalasLog);
    auto* spacer = new QWidget(tlbComandos);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tlbComandos->addWidget(spacer);
    tlbComandos->addAction(mnuFechar);
    for (QAction* action : {mnuSalvarComo, mnuImprimir, mnuAbrirNaPlanilha, mnuFechar})
        if (QWidget* button = tlbComandos->widgetForAction(action))
            button->setAccessibleName(plainText(action));
    connect(chkEscalasLog, &QCheckBox::toggled, this, &frmWorkbook::chkEscalasLog_Click);

    tabPlanilhas = new QTabWidget(this);
    tabPlanilhas->setTabPosition(QTabWidget::South);
    tabPlanilhas->setDocumentMode(true);
    tabPlanilhas->setAccessibleName(u"Planilhas"_s);
    setCentralWidget(tabPlanilhas);
    int active = 0;
    if (m_book) {
        for (const auto& sheet : m_book->sheets()) {
            QWidget* page = nullptr;
            if (const auto chartSheet = std::dynamic_pointer_cast<const chart::ChartSheet>(sheet);
                chartSheet && chartSheet->chart()) {
                m_charts.push_back(new ChartSheetView(chartSheet->chart(), tabPlanilhas));
                page = m_charts.back();
            } else if (const auto worksheet = std::dynamic_pointer_cast<const chart::Worksheet>(sheet)) {
                m_worksheets.push_back(new WorksheetView(worksheet, tabPlanilhas));
                page = m_worksheets.back();
            } else {
                continue;
            }
            page->setAccessibleName(sheet->Name());
            const int index = tabPlanilhas->addTab(page, sheet->Name());
            if (sheet == m_book->ActiveSheet())
                active = index;
        }
    }
    tabPlanilhas->setCurrentIndex(active);

    // Without a chart there is nothing to print, draw as an image or show on log scales.
    ChartSheetView* chart = currentChart();
    mnuImprimir->setEnabled(chart != nullptr);
    const bool logPossible = chart && chart->logScalesPossible();
    chkEscalasLog->setEnabled(logPossible);
    if (chart && !logPossible)
        chkEscalasLog->setToolTip(u"Há valores nulos, zero ou negativos: não cabem em escalas logarítmicas."_s);
    addRegionalPanel();

    // Known once the desktop has answered; until then there is nothing to open the file with.
    mnuAbrirNaPlanilha->setEnabled(false);
    mnuAbrirNaPlanilha->setToolTip(u"Procurando a planilha do sistema..."_s);
    m_desktop->findSpreadsheet(this, [this](const QString& application) { spreadsheetFound(application); });

    m_lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (m_lastFolder.isEmpty() || !QFileInfo(m_lastFolder).isDir())
        m_lastFolder = QDir::homePath();

    // The chart area at its own size in points, if the screen has room for it.
    const double pixelsPerPoint = logicalDpiX() / 72.0;
    // The regional panel beside it adds its own width.
    const int panelWidth = dckCurvaRegional ? dckCurvaRegional->sizeHint().width() : 0;
    QSize size(int((ChartSheetView::ChartAreaWidth + 16) * pixelsPerPoint) + panelWidth,
               int((ChartSheetView::ChartAreaHeight + 16) * pixelsPerPoint) + menuBar()->sizeHint().height()
                   + tlbComandos->sizeHint().height() + tabPlanilhas->tabBar()->sizeHint().height());
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    resize(size);
    // Centred in the screen's available area, so no edge opens under a panel or off the screen.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + std::max(0, (area.width() - size.width()) / 2), area.top() + std::max(0, (area.height() - size.height()) / 2));
    }
}

frmWorkbook::~frmWorkbook() = default;

void frmWorkbook::setTemporaryPath(std::function<QString(const QString&)> makePath)
{
    m_temporaryPath = std::move(makePath);
}

void frmWorkbook::addRegionalPanel()
{
    if (m_charts.empty())
        return;
    pnlCurvaRegional = new RegionalPanel(m_charts.front());
    dckCurvaRegional = new QDockWidget(u"Curva regional"_s, this);
    dckCurvaRegional->setObjectName(u"dckCurvaRegional"_s);
    dckCurvaRegional->setAccessibleName(u"Curva regional"_s);
    dckCurvaRegional->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    dckCurvaRegional->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dckCurvaRegional->setWidget(pnlCurvaRegional);
    addDockWidget(Qt::RightDockWidgetArea, dckCurvaRegional);
    // Shown and hidden from the tool bar, before the space that keeps "Fechar" at the end.
    QAction* toggle = dckCurvaRegional->toggleViewAction();
    toggle->setText(u"Curva &regional"_s);
    toggle->setIconText(u"Curva regional"_s);
    const QList<QAction*> actions = tlbComandos->actions();
    const qsizetype close = actions.indexOf(mnuFechar);
    QAction* before = close > 0 ? actions[close - 1] : nullptr;
    tlbComandos->insertAction(before, toggle);
    tlbComandos->insertSeparator(before);
    if (QWidget* button = tlbComandos->widgetForAction(toggle))
        button->setAccessibleName(u"Curva regional"_s);
    // The marks on the chart belong to the panel: they go and come back with it.
    ChartSheetView* chart = m_charts.front();
    connect(toggle, &QAction::toggled, chart, [chart](bool shown) { chart->setRegionalMarksVisible(shown); });
}

void frmWorkbook::setStationNames(std::vector<StationName> names)
{
    for (ChartSheetView* chart : m_charts)
        chart->setStationNames(names);
    if (pnlCurvaRegional)
        pnlCurvaRegional->setStationNames(std::move(names));
}

ChartSheetView* frmWorkbook::currentChart() const
{
    if (auto* front = qobject_cast<ChartSheetView*>(tabPlanilhas->currentWidget()))
        return front;
    return m_charts.empty() ? nullptr : m_charts.front();
}

void frmWorkbook::spreadsheetFound(const QString& application)
{
    mnuAbrirNaPlanilha->setEnabled(!application.isEmpty() && m_book);
    mnuAbrirNaPlanilha->setToolTip(application.isEmpty()
                                       ? u"Nenhuma planilha está registrada no sistema para arquivos .xlsx."_s
                                       : u"Abre uma cópia da pasta de trabalho em %1."_s.arg(application));
}

void frmWorkbook::report(const QString& message)
{
    m_messages->tell(this, u"Quelvar"_s, message, ui::Messages::Icon::Warning);
}

void frmWorkbook::mnuSalvarComo_Click()
{
    if (!m_book)
        return;
    ChartSheetView* chart = currentChart();
    const QStringList filters = saveFilters(chart != nullptr);
    QString filter = filters.contains(m_lastFilter) ? m_lastFilter : filters.front();
    QString suggested = QDir(m_lastFolder).filePath(fileStem(m_setName));
    saveFormatFor(suggested, filter, chart != nullptr); // adds the suffix of the type offered first
    QString path = m_desktop->saveFileName(this, suggested, filters, &filter);
    if (path.isEmpty())
        return;
    const SaveFormat format = saveFormatFor(path, filter, chart != nullptr);
    const QString error = format == SaveFormat::Workbook ? saveWorkbook(*m_book, path)
                                                         : saveChart(*chart, path, format, windowTitle());
    if (!error.isEmpty()) {
        report(error);
        return;
    }
    m_lastFolder = QFileInfo(path).absolutePath();
    m_lastFilter = filter;
}

void frmWorkbook::mnuImprimir_Click()
{
    ChartSheetView* chart = currentChart();
    if (!chart)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape); // the chart area is wider than high
    printer.setDocName(windowTitle());
    if (!m_desktop->setUpPrinter(this, printer))
        return;
    if (const QString error = printChart(*chart, printer); !error.isEmpty())
        report(error);
}

void frmWorkbook::mnuAbrirNaPlanilha_Click()
{
    if (!m_book)
        return;
    const QString path = m_temporaryPath ? m_temporaryPath(m_setName)
                                         : newExportPath(QDir::tempPath(), m_setName, QDateTime::currentDateTime());
    if (const QString error = saveWorkbook(*m_book, path); !error.isEmpty()) {
        report(error);
        return;
    }
    m_desktop->openInSpreadsheet(this, path, [this, path](const QString& error) {
        if (!error.isEmpty())
            report(error + u"\n\nA cópia da pasta de trabalho foi gravada em:\n%1"_s.arg(QDir::toNativeSeparators(path)));
    });
}

void frmWorkbook::mnuFechar_Click()
{
    // The data stay in the database and the export can be made again: nothing to ask.
    close();
}

void frmWorkbook::chkEscalasLog_Click()
{
    for (ChartSheetView* chart : m_charts)
        chart->setLogScales(chkEscalasLog->isChecked());
}

} // namespace chartwindow
