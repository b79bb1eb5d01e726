// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/regionalpanel.h"

#include "chart/automation/chartobject.h"
#include "chart/exporterror.h"
#include "chart/numberformat.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

// Text colour for the cells of a flagged row; fillTable also sets them in bold, so a flag can be
// told without seeing the colour.
const QColor FlagColour(0xD0, 0x20, 0x20);

/// The station table's columns: the reason for a flag (the mark, the residual and Cook's
/// distance) right after the station, so that it shows at the panel's own width.
enum Column { Posto, Marca, Residuo, Cook, Alavancagem, Area, Vazao, Rio, ColumnCount };

/// The user's own number format, without thousands separators, which in many locales
/// read as a decimal point.
QLocale userLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

/// A number as the grid writes it, in plain digits, rounded to `digits` significant
/// digits (0: as stored).
QString number(double value, int digits = 6)
{
    return chart::plainNumber(value, digits, userLocale().decimalPoint());
}

// Turns a fraction into display text: 0.95 becomes 95 and then "95 %". The confidence list and the
// interval text both use it, so a level reads the same in both places.
QString percent(double confidence)
{
    return number(confidence * 100, 3) + u" %"_s;
}

} // namespace

// Builds the controls, reads the stations from the view's first series, fits the curve once and
// then shows it. The order matters: the header tooltips need both the header items and the fitted
// curve, and the signals are connected last, so that setting up the controls starts no estimate.
// `view` may be null; the station list is then empty.
RegionalPanel::RegionalPanel(ChartSheetView* view, QWidget* parent)
    : QWidget(parent), m_view(view)
{
    setAccessibleName(u"Curva regional"_s);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    siteAreaEdit = new QLineEdit(this);
    siteAreaEdit->setAccessibleName(u"Área do local (km²)"_s);
    siteAreaEdit->setPlaceholderText(number(350.5));
    form->addRow(u"Área do local (km²)"_s, siteAreaEdit);
    confidenceBox = new QComboBox(this);
    confidenceBox->setAccessibleName(u"Confiança"_s);
    // The fraction goes into the item's data, where estimateSite reads it, so the displayed text
    // is never parsed back.
    for (const double level : {0.80, 0.90, 0.95})
        confidenceBox->addItem(percent(level), level);
    // Index 1 is the 0.90 level.
    confidenceBox->setCurrentIndex(1);
    form->addRow(u"Confiança"_s, confidenceBox);
    layout->addLayout(form);

    resultLabel = new QLabel(this);
    resultLabel->setAccessibleName(u"Resultado"_s);
    resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultLabel->setWordWrap(true);
    // Plain text keeps an error message from being taken as markup and shows the newlines that
    // showResults puts between the lines.
    resultLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(resultLabel);
    noticeLabel = new QLabel(this);
    noticeLabel->setAccessibleName(u"Aviso"_s);
    noticeLabel->setWordWrap(true);
    noticeLabel->setTextFormat(Qt::PlainText);
    noticeLabel->setStyleSheet(u"color: #b01010"_s);
    layout->addWidget(noticeLabel);
    copyButton = new QPushButton(u"&Copiar"_s, this);
    copyButton->setAccessibleName(u"Copiar"_s);
    layout->addWidget(copyButton, 0, Qt::AlignLeft);

    layout->addWidget(new QLabel(u"Postos da curva"_s, this));
    stationTable = new QTableWidget(this);
    stationTable->setAccessibleName(u"Postos da curva"_s);
    stationTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stationTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    stationTable->verticalHeader()->setVisible(false);
    stationTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setMinimumWidth(fontMetrics().horizontalAdvance(u"Área do local (km²)"_s) * 2 + 40);
    stationTable->setColumnCount(ColumnCount);
    // The labels follow the order of the Column enum; a column added or moved there has to change
    // here and in setHeaderToolTips too.
    stationTable->setHorizontalHeaderLabels({u"Posto"_s, u"Marca"_s, u"Resíduo"_s, u"Cook"_s, u"Alavancagem"_s,
                                          u"Área (km²)"_s, u"q (l/s.km²)"_s, u"Rio"_s});
    stationTable->setTextElideMode(Qt::ElideRight);
    layout->addWidget(stationTable, 1);

    // The stations as the chart's series holds them, one per cell position.
    if (m_view && !m_view->model()->series().empty()) {
        const chart::Series& series = *m_view->model()->series().front();
        const QVariantList xs = series.XValues();
        const QVariantList ys = series.Values();
        // Stops at the shorter of the two lists, so a station always has both an x and a y entry,
        // even if one of them is NaN.
        for (qsizetype i = 0; i < std::min(xs.size(), ys.size()); ++i) {
            // A cell without a number becomes NaN instead of being skipped. That keeps the
            // position in m_stations equal to the position in the series, by which names and flags
            // are looked up.
            const auto value = [](const QVariant& v) { return chart::isNumber(v) ? v.toDouble() : std::nan(""); };
            m_stations.push_back({value(xs[i]), value(ys[i])});
        }
        // The series runs over every row the sheet keeps for stations: the empty ones at the end are none.
        while (!m_stations.empty() && std::isnan(m_stations.back().x) && std::isnan(m_stations.back().y))
            m_stations.pop_back();
    }
    try {
        // If the fit throws, m_curve stays empty and the reason goes to m_curveError. The panel
        // still opens: the inputs are disabled, the table is empty and showResults prints the
        // reason.
        m_curve = chart::fitRegional(m_stations);
    } catch (const chart::ExportError& e) {
        m_curveError = u"Não há curva regional: "_s + e.message();
    }
    setHeaderToolTips();
    siteAreaEdit->setEnabled(m_curve.has_value());
    confidenceBox->setEnabled(m_curve.has_value());

    connect(siteAreaEdit, &QLineEdit::textChanged, this, &RegionalPanel::estimateSite);
    connect(confidenceBox, &QComboBox::currentIndexChanged, this, &RegionalPanel::estimateSite);
    connect(copyButton, &QPushButton::clicked, this, &RegionalPanel::copyTable);
    fillTable();
    showResults();
}

// Keeps the names for the table and passes them on to the chart view. The table is rebuilt because
// its cells and tooltips contain the names; the result text holds none, so it is left as it is.
void RegionalPanel::setStationNames(std::vector<StationName> names)
{
    m_names = std::move(names);
    if (m_view)
        m_view->setStationNames(m_names);
    fillTable();
}

// `index` counts from 0 and must not be negative. A station without a name gets its number counted
// from 1, so index 2 reads "posto 3". The river is added in parentheses only when asked for and
// known.
QString RegionalPanel::stationLabel(int index, bool withRiver) const
{
    const StationName name = index < int(m_names.size()) ? m_names[std::size_t(index)] : StationName{};
    const QString posto = name.posto.isEmpty() ? u"posto %1"_s.arg(index + 1) : name.posto;
    return withRiver && !name.rio.isEmpty() ? posto + u" ("_s + name.rio + u')' : posto;
}

// Words the Cook's distance rule for the tooltips. The test at 10 chooses only the wording, while
// the number comes from chart::influenceThreshold, so the two must agree on where the rule
// changes. With 12 stations the text speaks of 4/12, about 0,333. Below 3 stations the function
// returns early, which also keeps n − 2 above zero in the other text.
QString RegionalPanel::influenceRule() const
{
    if (!m_curve || m_curve->n < 3)
        return u"Com menos de 3 postos não há distância de Cook."_s;
    const int n = m_curve->n;
    const QString limit = number(chart::influenceThreshold(n), 3);
    return n < 10 ? u"Com %1 postos, influente acima de %2, a mediana da distribuição F com 2 e %3 graus de liberdade "
                    "(regra para menos de 10 postos, em que 4/n marcaria quase sempre os postos das pontas)."_s
                        .arg(n)
                        .arg(limit)
                        .arg(n - 2)
                  : u"Com %1 postos, influente acima de 4/n = %2 (regra a partir de 10 postos)."_s.arg(n).arg(limit);
}

// Needs the header items to exist, since horizontalHeaderItem gives null for a column without one,
// and the fit to be done, since influenceRule reads m_curve. The array is indexed by Column, so
// its entries must keep the enum's order.
void RegionalPanel::setHeaderToolTips()
{
    const QString tips[ColumnCount] = {
        u"O posto fluviométrico. Passe o ponteiro sobre o nome para vê-lo inteiro, com o rio."_s,
        u"Por que o posto se destaca. Discrepante: o resíduo passa de 2 para mais ou para menos, "
        "o posto fica longe da curva. Influente: a distância de Cook passa do limite, a curva muda muito "
        "se o posto sair. "_s + influenceRule(),
        u"Resíduo estudentizado: a distância do posto à curva, medida em logaritmos de q e dividida pelo "
        "desvio esperado naquele ponto (s, o desvio dos postos em torno da curva, corrigido pela alavancagem). "
        "Acima de 2 para mais ou para menos, o posto é discrepante."_s,
        u"Distância de Cook: quanto a curva mudaria se o posto ficasse fora do ajuste. "_s + influenceRule(),
        u"Alavancagem: o peso da área do posto no ajuste, de 1/n a 1; é maior nos postos de área muito menor "
        "ou muito maior que a das outras."_s,
        u"Área de drenagem do posto, em km²."_s,
        u"Vazão específica do posto: a vazão × 1000 dividida pela área, em l/s.km²."_s,
        u"O rio do posto."_s,
    };
    for (int column = 0; column < ColumnCount; ++column)
        stationTable->horizontalHeaderItem(column)->setToolTip(tips[column]);
    // s is in natural logarithms, which is where the 10 % in the text comes from: for 0,1 the
    // factor is e^0.1, about 1.105 above the curve, or 0.905 below it.
    resultLabel->setToolTip(
        u"a e b: os coeficientes da curva q = a·Aᵇ (q em l/s.km², A em km²).\n"
        "R²: quanto da variação de q a curva explica, de 0 a 1 (calculado sobre os logaritmos).\n"
        "n: os postos que entram na curva, com área e vazão acima de zero.\n"
        "s: o desvio padrão dos postos em torno da curva, em logaritmo natural de q; "
        "0,1 quer dizer cerca de 10 % acima ou abaixo.\n"
        "q e Q: a vazão específica e a vazão estimadas no local, com o intervalo de previsão: "
        "a faixa em que se espera a vazão do local com a confiança escolhida."_s);
}

// Rebuilds the rows from the diagnostics and passes the flagged stations to the chart. Without a
// curve the table is just emptied and the view's marks are not touched.
void RegionalPanel::fillTable()
{
    // Dropping the rows also deletes their items, which the table owns.
    stationTable->setRowCount(0);
    if (!m_curve)
        return;
    const std::vector<chart::StationDiagnostic> table = chart::diagnoseStations(*m_curve, m_stations);
    stationTable->setRowCount(int(table.size()));
    const auto optional = [](const std::optional<double>& v) { return v ? number(*v, 4) : u"—"_s; };
    const QString limit = number(chart::influenceThreshold(m_curve->n), 3);
    // Starts from the view's present marks and replaces only the flagged list, so a site estimate
    // already drawn survives a refill. estimateSite does the reverse and keeps the flags.
    RegionalMarks marks = m_view ? m_view->regionalMarks() : RegionalMarks{};
    marks.flagged.clear();
    for (int row = 0; row < int(table.size()); ++row) {
        const chart::StationDiagnostic& d = table[std::size_t(row)];
        // The name is looked up by d.index, the station's position in m_stations, and not by the
        // table row, because the two need not be equal.
        const StationName name = d.index < int(m_names.size()) ? m_names[std::size_t(d.index)] : StationName{};
        QString cells[ColumnCount];
        cells[Posto] = stationLabel(d.index, false);
        cells[Marca] = QString::fromUtf8(chart::diagnosticMark(d));
        cells[Residuo] = optional(d.studentized);
        cells[Cook] = optional(d.cook);
        cells[Alavancagem] = number(d.leverage, 4);
        // Zero digits means the area is shown as stored; the computed values beside it are
        // rounded.
        cells[Area] = number(d.area, 0);
        cells[Vazao] = number(d.q);
        cells[Rio] = name.rio;
        QString tips[ColumnCount];
        tips[Posto] = stationLabel(d.index, true);
        QStringList reasons;
        // The tooltips reuse the cell texts, so a reason quotes the same rounded number that the
        // row shows. A station can have both reasons, one per line.
        if (d.discrepant)
            reasons << u"Discrepante: o resíduo, %1, passa de 2 para mais ou para menos."_s.arg(cells[Residuo]);
        if (d.influential)
            reasons << u"Influente: a distância de Cook, %1, passa de %2."_s.arg(cells[Cook], limit);
        tips[Marca] = reasons.isEmpty() ? u"Sem marca: resíduo e distância de Cook dentro dos limites."_s : reasons.join(u'\n');
        tips[Residuo] = d.studentized ? u"Resíduo estudentizado %1: discrepante acima de 2 para mais ou para menos."_s.arg(cells[Residuo])
                                      : u"Sem resíduo estudentizado: são precisos ao menos 3 postos."_s;
        tips[Cook] = d.cook ? u"Distância de Cook %1: influente acima de %2."_s.arg(cells[Cook], limit)
                            : u"Sem distância de Cook: são precisos ao menos 3 postos."_s;
        tips[Alavancagem] = u"Alavancagem %1, entre 1/n e 1."_s.arg(cells[Alavancagem]);
        tips[Area] = u"Área de drenagem: %1 km²."_s.arg(cells[Area]);
        tips[Vazao] = u"Vazão específica: %1 l/s.km²."_s.arg(cells[Vazao]);
        tips[Rio] = name.rio;
        const bool flagged = d.discrepant || d.influential;
        if (flagged)
            marks.flagged.push_back(d.index);
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(tips[column]);
            // Right-aligns the numeric columns by enum range, which works as long as Residuo to
            // Vazao stay adjacent with no text column between them.
            if (column >= Residuo && column <= Vazao)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (flagged) {
                item->setForeground(FlagColour);
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            stationTable->setItem(row, column, item);
        }
    }
    // Runs after the cells are filled, because the widths are measured from their contents,
    // including the wider bold text of flagged rows.
    fitReasonColumns();
    if (m_view)
        m_view->setRegionalMarks(marks);
}

void RegionalPanel::fitReasonColumns()
{
    stationTable->resizeColumnsToContents();
    // A long station name is cut (whole in its tooltip), so that the reason of a flag,
    // in the columns after it, stays in sight.
    const int postoLimit = fontMetrics().horizontalAdvance(u"Cachoeira Grande"_s) + 12;
    // The limit only narrows the column; shorter names keep the width that fits them.
    if (stationTable->columnWidth(Posto) > postoLimit)
        stationTable->setColumnWidth(Posto, postoLimit);
    // Adds up the widths from Posto to Cook. With the frame and a vertical scroll bar, this
    // becomes the table's minimum width; the columns after Cook may need horizontal scrolling. The
    // row header is hidden and so takes no part in the sum.
    int reasons = 0;
    for (int column = Posto; column <= Cook; ++column)
        reasons += stationTable->columnWidth(column);
    const int frame = 2 * stationTable->frameWidth();
    const int scrollBar = stationTable->verticalScrollBar()->sizeHint().width();
    stationTable->setMinimumWidth(reasons + frame + scrollBar + 2);
}

// Runs on each change of the area text or the confidence level. It discards the old estimate
// first, so that no stale result remains when the new input is empty or unusable, then updates the
// chart's site mark and the result text.
void RegionalPanel::estimateSite()
{
    m_estimate.reset();
    m_estimateError.clear();
    noticeLabel->clear();
    const QString text = siteAreaEdit->text().trimmed();
    if (m_curve && !text.isEmpty()) {
        bool ok = false;
        const double area = userLocale().toDouble(text, &ok);
        // The comparison rejects zero, negative numbers and NaN, and isfinite rejects infinity.
        // Rejected input sets neither m_estimate nor m_estimateError, which is how showResults
        // knows to ask for a valid number.
        if (ok && area > 0 && std::isfinite(area)) {
            try {
                m_estimate = chart::estimateAtSite(*m_curve, area, confidenceBox->currentData().toDouble());
            } catch (const chart::ExportError& e) {
                m_estimateError = u"Não há estimativa: "_s + e.message();
            }
        }
    }
    if (m_view) {
        RegionalMarks marks = m_view->regionalMarks();
        // Cleared before the test, so emptying the field also takes the site off the chart.
        marks.site.reset();
        if (m_estimate)
            marks.site = RegionalMarks::Site{m_estimate->area, m_estimate->q, m_estimate->qLow, m_estimate->qHigh,
                                             m_estimate->confidence};
        m_view->setRegionalMarks(marks);
    }
    showResults();
}

// Writes the outcome from m_curve, m_estimate and m_estimateError, which must be up to date when
// it is called. Results and warnings go to separate labels, but m_lines ends up with both for
// copying.
void RegionalPanel::showResults()
{
    m_lines.clear();
    QStringList warnings;
    if (!m_curve) {
        m_lines << m_curveError;
    } else {
        const chart::RegionalCurve& c = *m_curve;
        m_lines << u"Curva: q = a·Aᵇ"_s;
        m_lines << u"a = %1, b = %2, R² = %3"_s.arg(number(c.fit.a), number(c.fit.b), number(c.fit.rSquared));
        // Without s there is no prediction interval; the line says so and a warning gives the
        // reason.
        m_lines << (c.s ? u"n = %1 postos, s = %2"_s.arg(c.n).arg(number(*c.s))
                        : u"n = %1 postos, s indefinido"_s.arg(c.n));
        if (!c.s)
            warnings << u"Com %1 postos não há intervalo de previsão: são precisos ao menos 3."_s.arg(c.n);
        // Counts the stations the fit left out. Empty rows at the end were already removed in the
        // constructor, so they are not counted, but gaps between stations are: 12 kept positions
        // with n = 10 give 2.
        if (const int left = int(m_stations.size()) - c.n; left > 0)
            warnings << (left == 1 ? u"1 posto sem área ou vazão acima de zero ficou fora da curva."_s
                                   : u"%1 postos sem área ou vazão acima de zero ficaram fora da curva."_s.arg(left));
        const QString text = siteAreaEdit->text().trimmed();
        if (m_estimate) {
            const chart::SiteEstimate& e = *m_estimate;
            const QString level = percent(e.confidence);
            // Gives something like " (90 %: 5,2 a 8,1)", or an empty string when either bound is
            // missing, so that the q and Q lines then end after their unit.
            const auto interval = [&](const std::optional<double>& low, const std::optional<double>& high) {
                return low && high ? u" (%1: %2 a %3)"_s.arg(level, number(*low), number(*high)) : QString();
            };
            m_lines << u"Área do local: %1 km²"_s.arg(number(e.area, 0));
            m_lines << u"q = %1 l/s.km²%2"_s.arg(number(e.q), interval(e.qLow, e.qHigh));
            m_lines << u"Q = %1 m³/s%2"_s.arg(number(e.Q), interval(e.QLow, e.QHigh));
            if (e.extrapolation)
                warnings << u"Extrapolação: a área do local está fora da faixa das áreas dos postos (%1 a %2 km²)."_s.arg(
                    number(c.minArea, 0), number(c.maxArea, 0));
        } else if (!m_estimateError.isEmpty()) {
            warnings << m_estimateError;
        } else if (!text.isEmpty()) {
            warnings << u"Digite a área do local em km², um número acima de zero (como %1)."_s.arg(number(350.5));
        }
    }
    resultLabel->setText(m_lines.join(u'\n'));
    noticeLabel->setText(warnings.join(u'\n'));
    noticeLabel->setVisible(!warnings.isEmpty());
    // Appended only after resultLabel has its text, so the warnings are copied along with the
    // results but not shown twice.
    m_lines << warnings;
    copyButton->setEnabled(m_curve.has_value());
}

// Returns the lines of the last showResults call, warnings included, with a newline at the end.
QString RegionalPanel::resultText() const
{
    return m_lines.join(u'\n') + u'\n';
}

// Copies the result text; the rows of the station table are not part of it.
void RegionalPanel::copyTable()
{
    QApplication::clipboard()->setText(resultText());
}

} // namespace chartwindow
