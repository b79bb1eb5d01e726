// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/regional.h"
#include "chart/window/chartsheetview.h"

#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace chartwindow {

/// The regional curve at work beside a chart sheet: the estimate at an ungauged site of the
/// area the user types, with its prediction interval, and the stations the curve rests on
/// with their leverage and influence. Reads the chart's series only; marks the chart view.
class RegionalPanel : public QWidget {
    Q_OBJECT
public:
    /// A panel over `view`'s series; without a view or points it says there is no curve.
    explicit RegionalPanel(ChartSheetView* view, QWidget* parent = nullptr);

    /// Names the stations by their position in the series' cells (station k − 1).
    void setStationNames(std::vector<StationName> names);

    /// The curve over the chart's stations; nothing when they admit none.
    const std::optional<chart::RegionalCurve>& curve() const { return m_curve; }
    /// The estimate at the typed area; nothing while no valid area is typed.
    const std::optional<chart::SiteEstimate>& estimate() const { return m_estimate; }
    /// The results as shown, one per line: what "Copiar" puts on the clipboard.
    QString resultText() const;

    // Controls.
    QLineEdit* siteAreaEdit = nullptr;
    QComboBox* confidenceBox = nullptr;
    QLabel* resultLabel = nullptr;
    QLabel* noticeLabel = nullptr;
    QPushButton* copyButton = nullptr;
    QTableWidget* stationTable = nullptr;

    void estimateSite();
    void copyTable();

private:
    void fillTable();
    /// Sizes the columns to their contents, keeping the station and the reason of its
    /// flag (mark, residual, Cook's distance) within the table's minimum width.
    void fitReasonColumns();
    void setHeaderToolTips();
    /// Which rule makes a station influential for this curve, in words.
    QString influenceRule() const;
    void showResults();
    QString stationLabel(int index, bool withRiver) const;

    ChartSheetView* m_view;
    std::vector<chart::Point> m_stations; ///< area and q by cell position; NaN where not a number
    std::vector<StationName> m_names;
    std::optional<chart::RegionalCurve> m_curve;
    QString m_curveError;
    std::optional<chart::SiteEstimate> m_estimate;
    QString m_estimateError; ///< why the site area gives no estimate
    QStringList m_lines;
};

} // namespace chartwindow
