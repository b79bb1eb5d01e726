// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "series/analysis.h"
#include "series/window/dlgusarserie.h"
#include "series/window/gumbelpaperview.h"
#include "series/window/hydrographview.h"

#include <QString>
#include <QVector>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace ui {
class Messages;
}

namespace serieswindow {

class GumbelPaperView;
class HydrographView;

/// The "Série do posto" window: a portal file's daily series, its annual maxima with the
/// six fitted distributions, the low flows, and the flow chosen, which "Usar no
/// conjunto" hands to whoever set a receiver (the main window puts it in the set).
class frmSerie : public QWidget {
    Q_OBJECT
public:
    explicit frmSerie(QWidget* parent = nullptr);
    ~frmSerie() override;

    /// The station database the series is kept in when a file is opened (none: not kept).
    void setDatabase(const QString& path) { m_database = path; }
    /// Replaces how the window asks and tells (message boxes by default); `messages`
    /// must outlive the window.
    void setMessages(ui::Messages& messages) { m_messages = &messages; }
    /// Receives the station "Usar no conjunto" made; returns whether it was written.
    using UseStation = std::function<bool(const StationFromSeries&)>;
    void setUseStation(UseStation use) { m_use = std::move(use); }
    /// Asks the user to complete the station proposed (the dialog by default); none
    /// when they cancel.
    using AskStation = std::function<std::optional<StationFromSeries>(QWidget* parent, const StationFromSeries&)>;
    void setAskStation(AskStation ask) { m_ask = std::move(ask); }

    /// Reads a portal file (.zip or .csv) and shows its analysis; when the window has a
    /// database, keeps the series in it (asking before replacing a station's stored
    /// series). A refused file is told, with the line and the column, and false returned.
    bool open(const QString& path);

    const series::Analysis& analysis() const { return m_analysis; }
    const series::StationSeries& stationSeries() const { return m_series; }
    /// The distribution in use: the user's choice, else the rule's.
    std::optional<series::Distribution> chosen() const;
    /// The flow "Usar no conjunto" proposes, and its return period.
    std::optional<double> pickedFlow() const;
    int pickedPeriod() const;
    /// The tables as "Copiar" puts them on the clipboard.
    QVector<QStringList> tableCells() const;

    // Controls.
    QComboBox* cboInicioAno = nullptr;
    QComboBox* cboInicioMinimas = nullptr;
    QDoubleSpinBox* spnFalhas = nullptr;
    QCheckBox* chkConsistidos = nullptr;
    HydrographView* picHidrograma = nullptr;
    QLabel* lblResumo = nullptr;
    QTableWidget* tblMaximos = nullptr;
    GumbelPaperView* picGumbel = nullptr;
    QComboBox* cboDistribuicao = nullptr;
    QLabel* lblEscolha = nullptr;
    QTableWidget* tblQuantis = nullptr;
    QLabel* lblCritico = nullptr;
    QLabel* lblVazao = nullptr;
    QTableWidget* tblMinimas = nullptr;
    QPlainTextEdit* txtAvisos = nullptr;
    QPushButton* cmdCopiar = nullptr;
    QPushButton* cmdUsar = nullptr;
    QPushButton* cmdFechar = nullptr;

    void cmdCopiar_Click();
    void cmdUsar_Click();
    /// Uses the distribution of a row of the table of flows, at 100 years.
    void choose(series::Distribution d);
    /// Picks a cell of the table of flows (row: distribution, column: return period).
    void pick(int row, int column);

private:
    void setupOptions();
    void setupTables();
    /// Analyses the series again with the options as they are set now.
    void recompute();
    void showMaxima();
    void showQuantiles();
    void showLowFlows();
    void showChoice();
    void tblMaximos_ItemChanged(int row);
    QString ruleReason() const;

    QString m_database;
    ui::Messages* m_messages;
    UseStation m_use;
    AskStation m_ask;
    series::StationSeries m_series;
    series::Analysis m_analysis;
    series::AnalysisOptions m_options;
    std::optional<series::Distribution> m_choice; ///< the user's, over the rule's
    int m_period = 5; ///< index in returnPeriods of the flow picked (100 years)
    bool m_filling = false;
};

} // namespace serieswindow
