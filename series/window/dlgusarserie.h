// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

namespace serieswindow {

/// A station made from a series, as it goes into the set.
struct StationFromSeries {
    QString code;                ///< the station's code in the portal's file
    QString posto;
    QString rio;
    std::optional<double> area;  ///< km²; none leaves the cell empty
    double vazao = 0;            ///< m³/s
    QString origin;              ///< where the flow came from: "Gumbel, T = 100 anos"
};

/// Asks for the posto, the rio, the área and the flow of a station made from a series;
/// numbers are typed as in the grid, in the user's locale.
class dlgUsarSerie : public QDialog {
    Q_OBJECT
public:
    explicit dlgUsarSerie(const StationFromSeries& proposed, QWidget* parent = nullptr);

    QLineEdit* txtPosto = nullptr;
    QLineEdit* txtRio = nullptr;
    QLineEdit* txtArea = nullptr;
    QLineEdit* txtVazao = nullptr;
    QLabel* lblProblema = nullptr;

    /// The station as typed; empty, with lblProblema telling why, while a number is refused.
    std::optional<StationFromSeries> station() const;

    void accept() override;

private:
    StationFromSeries m_proposed;
};

} // namespace serieswindow
