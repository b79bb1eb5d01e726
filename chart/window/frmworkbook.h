// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/window/chartsheetview.h"
#include "chart/window/desktop.h"
#include "chart/zipwriter.h"
#include "ui/messages.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QDockWidget;
class QMenu;
class QTabWidget;
class QToolBar;

namespace chart {
class Workbook;
}

namespace chartwindow {

class ChartSheetView;
class RegionalPanel;
class WorksheetView;

/// The window that shows an export's workbook as the workbook file holds it, one tab per
/// sheet, and saves, prints or hands it on. Modeless, without an owner, and deleted when
/// closed; closing it discards the workbook without a question. Its controls carry object
/// names ("fileMenu", "saveAsAction", "printAction", "openInSpreadsheetAction",
/// "closeAction", "commandBar", "logScalesCheck", "sheetTabs", "regionalDock",
/// "regionalPanel") and accessible names, by which tests and assistive tools find them.
class frmWorkbook : public QMainWindow {
    Q_OBJECT
public:
    /// A window over `book`, complete or partial (a chart without series, or no chart
    /// sheet at all), titled `setName`. Without `desktop`, Qt's dialogs and the desktop's
    /// spreadsheet application are used.
    frmWorkbook(std::shared_ptr<const chart::Workbook> book, const QString& setName, std::unique_ptr<Desktop> desktop = nullptr);
    ~frmWorkbook() override;

    std::shared_ptr<const chart::Workbook> workbook() const { return m_book; }
    QString setName() const { return m_setName; }

    /// Replaces how the window tells the user of a failure (message boxes by default);
    /// `messages` must outlive the window.
    void setMessages(ui::Messages& messages) { m_messages = &messages; }

    /// The chart the commands act on: the chart sheet in front, else the first chart sheet;
    /// null when the workbook has none.
    ChartSheetView* currentChart() const;
    const std::vector<ChartSheetView*>& chartViews() const { return m_charts; }
    const std::vector<WorksheetView*>& worksheetViews() const { return m_worksheets; }

    /// Names the stations of the workbook's rows (station k at k − 1) for the chart's hover
    /// text and the regional curve's table.
    void setStationNames(std::vector<StationName> names);

    void saveAs();
    void print();
    void openInSpreadsheet();
    void closeWindow();
    void applyLogScales();

private:
    void addRegionalPanel();
    void spreadsheetFound(const QString& application);
    void report(const QString& message);

    std::shared_ptr<const chart::Workbook> m_book;
    QString m_setName;
    std::unique_ptr<Desktop> m_desktop;
    ui::Messages* m_messages = &ui::messageBoxes();
    std::vector<ChartSheetView*> m_charts;
    std::vector<WorksheetView*> m_worksheets;
    QString m_lastFolder;
    QString m_lastFilter;
    /// The parts of this window's workbook as its last file compressed them: a second
    /// save or copy of the same workbook compresses nothing again.
    chart::DeflatedParts m_deflated;

    // Controls.
    QMenu* fileMenu = nullptr;
    QAction* saveAsAction = nullptr;
    QAction* printAction = nullptr;
    QAction* openInSpreadsheetAction = nullptr;
    QAction* closeAction = nullptr;
    QToolBar* commandBar = nullptr;
    QCheckBox* logScalesCheck = nullptr;
    QTabWidget* sheetTabs = nullptr;
    /// The regional curve beside the chart sheet, in a side panel the user can hide; null
    /// when the workbook has no chart sheet.
    QDockWidget* regionalDock = nullptr;
    RegionalPanel* regionalPanel = nullptr;
};

} // namespace chartwindow
