// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/window/frmserie.h"

#include "series/seriesdb.h"
#include "series/window/gumbelpaperview.h"
#include "series/window/hydrographview.h"
#include "series/window/localtext.h"
#include "ui/clipboard.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace serieswindow {

namespace {

using series::Distribution;
using series::returnPeriods;

// Imports the daily flows of one station, analyses them and lets the user carry one maximum flow
// into the open set. open() reads a file into m_series and may store it; recompute() reads the
// option widgets, turns m_series into m_analysis and refills the notes, plots and tables. A click
// in the quantile table or a pick in the distribution box sets m_choice and m_period, and
// showChoice() marks the resulting flow, which cmdUsar_Click() offers through m_ask and passes to
// m_use. The widgets must exist before recompute() runs, so the constructor builds them and calls
// none of the filling methods.
constexpr int flowDigits = 5; ///< significant digits of the flows shown
const QString title = QStringLiteral("Série do posto");

QString name(Distribution d)
{
    return QString::fromUtf8(series::distributionName(d));
}

// A dash stands for a value that is absent, infinite or not a number, so a failed calculation does
// not show as "nan" or "inf".
QString number(const std::optional<double>& v, int digits = flowDigits)
{
    return v && std::isfinite(*v) ? localNumber(*v, digits) : QStringLiteral("—");
}

// The flags leave out editing and ticking; showMaxima() adds ticking back for the years that may
// be taken back. The caller owns the item until setItem() gives it to a table.
QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

/// A table's header and cells as text, for the clipboard.
void appendTable(QVector<QStringList>& out, const QTableWidget* t, const QString& corner)
{
    QStringList header;
    // isHidden() tells whether the header was hidden on purpose, as in tblMaximos. isVisible()
    // would also be false while the window has not been shown, and the row names would be lost.
    const bool rowNames = !t->verticalHeader()->isHidden();
    if (rowNames)
        header << corner;
    // simplified() puts a header such as "Vazão máxima\n(m³/s)" on one line, so that it does not
    // split a row of the copied text.
    for (int c = 0; c < t->columnCount(); ++c)
        header << t->horizontalHeaderItem(c)->text().simplified();
    out << header;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList line;
        if (rowNames)
            line << t->verticalHeaderItem(r)->text();
        for (int c = 0; c < t->columnCount(); ++c)
            line << (t->item(r, c) ? t->item(r, c)->text() : QString());
        out << line;
    }
}

/// g written with enough digits that it does not read as the threshold it is compared with.
QString skewText(double g)
{
    for (int digits = 3; digits < 17; ++digits) {
        const QString text = localNumber(g, digits);
        const double shown = QString(text).replace(QLocale().decimalPoint(), QStringLiteral(".")).toDouble();
        if ((shown < 1.5) == (g < 1.5))
            return text;
    }
    return localNumber(g, 0);
}

} // namespace

// Qt::Window makes the form a window of its own even when it has a parent. setupOptions() and
// setupTables() create widgets that the layouts here take in, so each must run before the lines
// that place its widgets.
frmSerie::frmSerie(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_messages(&ui::messageBoxes())
{
    setWindowTitle(title);
    // The dialog closes as accepted only when its station() has a value, so an empty result from
    // here means that the user cancelled.
    m_ask = [](QWidget* owner, const StationFromSeries& proposed) -> std::optional<StationFromSeries> {
        dlgUsarSerie dialog(proposed, owner);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.station();
    };

    auto* layout = new QVBoxLayout(this);
    setupOptions();
    auto* options = new QHBoxLayout;
    const auto labelled = [this, options](const QString& text, QWidget* w) {
        auto* l = new QLabel(text, this);
        l->setBuddy(w);
        options->addWidget(l);
        options->addWidget(w);
        options->addSpacing(14);
    };
    labelled(QStringLiteral("Início do ano &hidrológico:"), cboInicioAno);
    labelled(QStringLiteral("Início do ano das &mínimas:"), cboInicioMinimas);
    labelled(QStringLiteral("&Falhas toleradas por ano:"), spnFalhas);
    options->addWidget(chkConsistidos);
    options->addStretch(1);
    layout->addLayout(options);

    picHidrograma = new HydrographView(this);
    layout->addWidget(picHidrograma, 4);

    setupTables();
    auto* middle = new QHBoxLayout;
    auto* maxima = new QVBoxLayout;
    auto* maximaTitle = new QLabel(QStringLiteral("<b>Máximos anuais</b>"), this);
    maxima->addWidget(maximaTitle);
    maxima->addWidget(lblResumo);
    maxima->addWidget(tblMaximos, 1);
    middle->addLayout(maxima, 5);
    picGumbel = new GumbelPaperView(this);
    middle->addWidget(picGumbel, 7);
    layout->addLayout(middle, 5);

    auto* bottom = new QHBoxLayout;
    auto* flows = new QVBoxLayout;
    auto* choice = new QHBoxLayout;
    auto* flowsTitle = new QLabel(QStringLiteral("<b>Vazões máximas (m³/s) por tempo de retorno T, em anos</b>"), this);
    flows->addWidget(flowsTitle);
    auto* distributionLabel = new QLabel(QStringLiteral("&Distribuição:"), this);
    distributionLabel->setBuddy(cboDistribuicao);
    choice->addWidget(distributionLabel);
    choice->addWidget(cboDistribuicao);
    choice->addWidget(lblEscolha, 1);
    flows->addLayout(choice);
    flows->addWidget(tblQuantis);
    flows->addWidget(lblCritico);
    flows->addWidget(lblVazao);
    bottom->addLayout(flows, 8);
    auto* low = new QVBoxLayout;
    auto* lowTitle = new QLabel(QStringLiteral("<b>Vazões mínimas e permanência</b>"), this);
    low->addWidget(lowTitle);
    low->addWidget(tblMinimas);
    low->addStretch(1);
    bottom->addLayout(low, 3);
    layout->addLayout(bottom, 0);

    txtAvisos = new QPlainTextEdit(this);
    txtAvisos->setReadOnly(true);
    txtAvisos->setAccessibleName(QStringLiteral("Avisos"));
    txtAvisos->setToolTip(QStringLiteral("O que a análise deixou de fora ou não pôde calcular, e por quê."));
    txtAvisos->setMaximumHeight(QFontMetrics(font()).lineSpacing() * 4 + 12);
    layout->addWidget(txtAvisos);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdCopiar = new QPushButton(QStringLiteral("&Copiar"), this);
    cmdCopiar->setToolTip(QStringLiteral("Copia as tabelas para a área de transferência, para colar numa planilha."));
    cmdUsar = new QPushButton(QStringLiteral("&Usar no conjunto…"), this);
    cmdUsar->setToolTip(QStringLiteral("Inclui o posto, com a vazão escolhida, no conjunto aberto na janela principal, "
                                       "ou atualiza a vazão do posto selecionado nela."));
    cmdFechar = new QPushButton(QStringLiteral("Fech&ar"), this);
    for (QPushButton* b : {cmdCopiar, cmdUsar, cmdFechar}) {
        b->setAccessibleName(b->text().remove(QLatin1Char('&')).remove(QStringLiteral("…")));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(cmdCopiar, &QPushButton::clicked, this, &frmSerie::cmdCopiar_Click);
    connect(cmdUsar, &QPushButton::clicked, this, &frmSerie::cmdUsar_Click);
    connect(cmdFechar, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes a QDialog by itself but not a plain QWidget, hence the shortcut.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    resize(1260, 960);
}

frmSerie::~frmSerie() = default;

// The starting values go in before the signals are connected at the end. Each of these signals
// leads to recompute(), which writes to the plots and tables, and none of those exists yet when
// the constructor calls this method.
void frmSerie::setupOptions()
{
    cboInicioAno = new QComboBox(this);
    cboInicioMinimas = new QComboBox(this);
    // Each item carries its month number as data, which recompute() reads. The index is one lower:
    // October, month 10, sits at index 9.
    for (QComboBox* c : {cboInicioAno, cboInicioMinimas})
        for (int m = 1; m <= 12; ++m)
            c->addItem(monthName(m), m);
    cboInicioAno->setCurrentIndex(m_options.yearStart - 1);
    cboInicioMinimas->setCurrentIndex(m_options.minimaStart - 1);
    cboInicioAno->setAccessibleName(QStringLiteral("Início do ano hidrológico"));
    cboInicioAno->setToolTip(QStringLiteral("O mês em que começa o ano hidrológico dos máximos. Em outubro, o ano "
                                            "1960/61 vai de 1º de outubro de 1960 a 30 de setembro de 1961."));
    cboInicioMinimas->setAccessibleName(QStringLiteral("Início do ano das mínimas"));
    cboInicioMinimas->setToolTip(QStringLiteral("O mês em que começa o ano de que se tira a menor média de 7 dias "
                                                "(Q7) para a Q7,10."));
    spnFalhas = new QDoubleSpinBox(this);
    spnFalhas->setRange(0, 100);
    spnFalhas->setDecimals(1);
    spnFalhas->setSingleStep(1);
    spnFalhas->setSuffix(QStringLiteral(" %"));
    // The option is a fraction and the box shows per cent: 0.05 becomes 5 %, and recompute()
    // divides by 100 again. With one decimal in the box, the finest step of the tolerance is
    // 0.001.
    spnFalhas->setValue(m_options.tolerance * 100);
    spnFalhas->setAccessibleName(QStringLiteral("Falhas toleradas"));
    spnFalhas->setToolTip(QStringLiteral("Um ano com mais dias sem vazão que esta parte dos seus dias fica fora da "
                                         "análise. Um ano deixado de fora pode ser retomado na tabela dos máximos."));
    chkConsistidos = new QCheckBox(QStringLiteral("&Somente dados consistidos (nível 2)"), this);
    chkConsistidos->setToolTip(QStringLiteral("Usa só os meses que a ANA já consistiu (nível 2); os meses brutos "
                                              "(nível 1) contam como dias sem vazão."));
    // takenBack names each year by a single number, its first. With another starting month the
    // same number covers other days: 1960 may run from October 1960 to September 1961, or from
    // January to December 1960. Kept, the old set would take back years that the user never
    // ticked.
    connect(cboInicioAno, &QComboBox::currentIndexChanged, this, [this] {
        m_options.takenBack.clear(); // the years are others now
        recompute();
    });
    connect(cboInicioMinimas, &QComboBox::currentIndexChanged, this, [this] {
        m_options.minimaTakenBack.clear();
        recompute();
    });
    connect(spnFalhas, &QDoubleSpinBox::valueChanged, this, &frmSerie::recompute);
    connect(chkConsistidos, &QCheckBox::toggled, this, &frmSerie::recompute);
}

void frmSerie::setupTables()
{
    lblResumo = new QLabel(this);
    lblResumo->setWordWrap(true);
    lblResumo->setToolTip(QStringLiteral("A média, o desvio padrão (com n − 1) e o coeficiente de assimetria g dos "
                                         "máximos anuais dos anos usados."));

    tblMaximos = new QTableWidget(0, 5, this);
    tblMaximos->setAccessibleName(QStringLiteral("Máximos anuais"));
    tblMaximos->setHorizontalHeaderLabels({QStringLiteral("Ano"), QStringLiteral("Data do máximo"),
                                           QStringLiteral("Vazão máxima\n(m³/s)"), QStringLiteral("Dias sem\nvazão"),
                                           QStringLiteral("Situação")});
    tblMaximos->verticalHeader()->hide();
    tblMaximos->setToolTip(QStringLiteral("A maior vazão diária de cada ano hidrológico. Um ano com falhas demais fica "
                                          "fora; marque-o em \"Situação\" para usá-lo mesmo assim."));
    // Filling the table also emits itemChanged. m_filling tells the writes of showMaxima() from a
    // tick by the user; without it a refill would start recompute(), which refills the table
    // again. Column 4 is the one with the check boxes.
    connect(tblMaximos, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling && item->column() == 4)
            tblMaximos_ItemChanged(item->row());
    });

    cboDistribuicao = new QComboBox(this);
    for (Distribution d : series::distributions)
        cboDistribuicao->addItem(name(d), int(d));
    cboDistribuicao->setAccessibleName(QStringLiteral("Distribuição"));
    cboDistribuicao->setToolTip(QStringLiteral("A distribuição cuja vazão de 100 anos é proposta para o conjunto. "
                                               "Também se escolhe clicando numa linha da tabela."));
    // activated comes from the user's own pick and not from setCurrentIndex(). showChoice() sets
    // the index itself; with currentIndexChanged that would store the rule's distribution in
    // m_choice as if the user had picked it, and put m_period back to 5.
    connect(cboDistribuicao, &QComboBox::activated, this,
            [this](int index) { choose(Distribution(cboDistribuicao->itemData(index).toInt())); });
    lblEscolha = new QLabel(this);
    lblEscolha->setWordWrap(true);
    lblEscolha->setToolTip(QStringLiteral("A regra das diretrizes para projetos de pequenas centrais hidrelétricas: "
                                          "Gumbel quando a assimetria dos máximos é menor que 1,5; senão, a "
                                          "exponencial de dois parâmetros."));

    // Row r is series::distributions[r] and column c is returnPeriods[c], with D in one more
    // column at the end. showQuantiles(), showChoice() and pick() turn positions into values by
    // this order alone.
    tblQuantis = new QTableWidget(int(series::distributions.size()), int(returnPeriods.size()) + 1, this);
    tblQuantis->setAccessibleName(QStringLiteral("Vazões por tempo de retorno"));
    QStringList headers;
    for (int T : returnPeriods)
        headers << QString::number(T);
    headers << QStringLiteral("D");
    tblQuantis->setHorizontalHeaderLabels(headers);
    QStringList names;
    for (Distribution d : series::distributions)
        names << name(d);
    tblQuantis->setVerticalHeaderLabels(names);
    tblQuantis->setSelectionMode(QAbstractItemView::SingleSelection);
    tblQuantis->setToolTip(QStringLiteral(
        "A vazão máxima de cada distribuição para cada tempo de retorno T: a vazão superada, em média, uma vez a cada T "
        "anos.\nD é a distância de Kolmogorov–Smirnov entre a distribuição e os máximos: quanto menor, melhor o ajuste.\n"
        "Clique numa célula para usar aquela vazão no conjunto."));
    tblQuantis->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblQuantis->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(tblQuantis, &QTableWidget::cellClicked, this, &frmSerie::pick);
    connect(tblQuantis->verticalHeader(), &QHeaderView::sectionClicked, this,
            [this](int row) { choose(series::distributions[std::size_t(row)]); });
    lblCritico = new QLabel(this);
    lblCritico->setWordWrap(true);
    lblVazao = new QLabel(this);
    lblVazao->setWordWrap(true);
    lblVazao->setToolTip(QStringLiteral("A vazão que \"Usar no conjunto\" propõe para a coluna \"vazão\" do posto."));

    // The names, the tips below and the values in showLowFlows() are matched by position alone, so
    // a new row must go into all three at the same place, and the count of 5 changes here and
    // there.
    tblMinimas = new QTableWidget(5, 1, this);
    tblMinimas->setAccessibleName(QStringLiteral("Vazões mínimas"));
    tblMinimas->setHorizontalHeaderLabels({QStringLiteral("m³/s")});
    tblMinimas->setVerticalHeaderLabels({QStringLiteral("Q7,10 (log-normal)"), QStringLiteral("Q7,10 (Weibull)"),
                                         QStringLiteral("Q90"), QStringLiteral("Q95"), QStringLiteral("QMLT")});
    const QStringList tips{
        QStringLiteral("A menor média de 7 dias seguidos que se espera uma vez a cada 10 anos, pela distribuição "
                       "log-normal ajustada às Q7 anuais."),
        QStringLiteral("A mesma Q7,10, pela distribuição de Weibull de dois parâmetros ajustada por máxima "
                       "verossimilhança."),
        QStringLiteral("A vazão igualada ou superada em 90 % dos dias (curva de permanência dos anos usados)."),
        QStringLiteral("A vazão igualada ou superada em 95 % dos dias."),
        QStringLiteral("A vazão média de longo termo: a média de todos os dias dos anos usados.")};
    for (int r = 0; r < tips.size(); ++r)
        tblMinimas->verticalHeaderItem(r)->setToolTip(tips.at(r));
    tblMinimas->horizontalHeader()->setStretchLastSection(true);
    tblMinimas->setToolTip(QStringLiteral("Vazões mínimas: passe o mouse sobre cada nome para a explicação."));
    // This stops typing in the cells but not ticking, so the check boxes of tblMaximos still work.
    for (QTableWidget* t : {tblMaximos, tblQuantis, tblMinimas})
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Gives false only when the reader refuses the file. If the user declines to replace the stored
// series, or storing fails, the series read is still analysed and shown, and the result is true.
bool frmSerie::open(const QString& path)
{
    const series::HidrowebResult read = series::readHidrowebFile(QFile::encodeName(path).toStdString());
    const QString file = QFileInfo(path).fileName();
    if (!read.error.empty()) {
        m_messages->tell(this, title,
                         QStringLiteral("O arquivo \"%1\" foi recusado e nada foi importado:\n%2")
                             .arg(file, QString::fromStdString(read.error)),
                         ui::Messages::Icon::Warning);
        return false;
    }
    // Assigned after the test for an error, so a refused file leaves the earlier series, its
    // tables and the window title as they were.
    m_series = read.series;
    const QString code = QString::fromStdString(m_series.code);
    setWindowTitle(title + QStringLiteral(" ") + code);
    if (!m_database.isEmpty()) {
        const std::string db = QFile::encodeName(m_database).toStdString();
        std::string error;
        const bool stored = series::hasStoredSeries(db, m_series.code, error);
        bool keep = true;
        if (stored)
            keep = m_messages->askYesNo(this, title,
                                        QStringLiteral("O posto %1 já tem uma série guardada no banco de postos.\n"
                                                       "Substituí-la pela série de \"%2\"?")
                                            .arg(code, file),
                                        ui::Messages::Icon::Question, ui::Messages::Default::No);
        if (keep) {
            // stored is true here only after the user agreed, and so serves as the permission to
            // replace. When hasStoredSeries() fails it gives false, and storeSeries() then runs
            // without that permission: a series already in the database is not replaced unasked.
            // What is stored is the whole series, whatever chkConsistidos says.
            const series::StoreResult result = series::storeSeries(db, m_series, stored);
            if (!result.error.empty())
                m_messages->tell(this, title,
                                 QStringLiteral("A série do posto %1 não foi guardada no banco de postos: %2")
                                     .arg(code, QString::fromStdString(result.error)),
                                 ui::Messages::Icon::Warning);
        }
    }
    recompute();
    return true;
}

// Runs after open() and after each change of an option or of a ticked year. It leaves m_choice and
// m_period alone, so a distribution picked by the user stays picked under the new options.
void frmSerie::recompute()
{
    m_options.yearStart = cboInicioAno->currentData().toInt();
    m_options.minimaStart = cboInicioMinimas->currentData().toInt();
    m_options.tolerance = spnFalhas->value() / 100;
    // The filter works on a copy. m_series keeps the days of the other levels, so unticking the
    // box brings them back without reading the file again.
    series::StationSeries analysed = m_series;
    if (chkConsistidos->isChecked())
        std::erase_if(analysed.days, [](const series::DailyFlow& d) { return d.level != 2; });
    m_analysis = series::analyse(analysed, m_options);
    QStringList notes;
    // Told only when the filter itself removed everything, not when the file had no days to begin
    // with.
    if (chkConsistidos->isChecked() && analysed.days.empty() && !m_series.days.empty())
        notes << QStringLiteral("O arquivo não tem nenhum mês consistido (nível 2).");
    for (const std::string& n : m_analysis.notes)
        notes << QString::fromStdString(n);
    txtAvisos->setPlainText(notes.join(QLatin1Char('\n')));
    picHidrograma->setSeries(analysed, m_analysis);
    picGumbel->setAnalysis(m_analysis);
    // showChoice() comes last because it colours the cells that showQuantiles() has just replaced;
    // run earlier, its marks would be lost with the old cells.
    showMaxima();
    showQuantiles();
    showLowFlows();
    showChoice();
}

void frmSerie::showMaxima()
{
    const series::Analysis& a = m_analysis;
    std::size_t left = 0;
    for (const series::HydroYear& y : a.years)
        left += y.accepted ? 0 : 1;
    QString summary = QStringLiteral("%1 anos usados, %2 deixados de fora.").arg(a.maxima.size()).arg(left);
    // Each figure appears only when there are years enough for it: one for the mean, two for a
    // deviation with n − 1, three and some spread for g. With two years the line ends after the
    // deviation. With none, no closing point is added, since the first sentence has its own.
    if (a.moments.n >= 1)
        summary += QStringLiteral(" Média %1 m³/s").arg(number(a.moments.mean));
    if (a.moments.n >= 2)
        summary += QStringLiteral(", desvio padrão %1 m³/s").arg(number(a.moments.sd));
    if (a.moments.n >= 3 && a.moments.sd > 0)
        summary += QStringLiteral(", assimetria g = %1").arg(number(a.moments.skew, 3));
    if (a.moments.n >= 1)
        summary += QStringLiteral(".");
    lblResumo->setText(summary);

    m_filling = true;
    tblMaximos->setRowCount(int(a.years.size()));
    for (int r = 0; r < int(a.years.size()); ++r) {
        const series::HydroYear& y = a.years[std::size_t(r)];
        tblMaximos->setItem(r, 0, cell(QString::fromStdString(series::yearLabel(y)), Qt::AlignCenter));
        tblMaximos->setItem(r, 1, cell(y.value ? dateText(y.valueDay) : QString(), Qt::AlignCenter));
        tblMaximos->setItem(r, 2, cell(y.value ? number(y.value) : QString()));
        tblMaximos->setItem(r, 3, cell(QString::number(y.missing)));
        // A year without a single day of data is told apart first: it gets its own text and no
        // check box. In the text below, takenBack is tested before accepted, or a year that is
        // both would read just "usado".
        const bool empty = y.missing == y.days;
        const bool byTolerance = y.accepted && !y.takenBack;
        QTableWidgetItem* state = cell(empty ? QStringLiteral("fora: sem dados")
                                       : y.takenBack ? QStringLiteral("usado a pedido")
                                       : y.accepted ? QStringLiteral("usado")
                                                    : QStringLiteral("fora: falhas demais"),
                                       Qt::AlignLeft | Qt::AlignVCenter);
        // With a tolerance of 5 %, a year lacking 40 of its 365 days (11 %) is left out and gets
        // an empty box. Ticking it puts the year in takenBack, and the refilled table shows the
        // box ticked, so that it can be cleared again. A year used within the tolerance gets no
        // box.
        if (!empty && !byTolerance) {
            // A year left out for its gaps may be taken back, and given up again.
            state->setFlags(state->flags() | Qt::ItemIsUserCheckable);
            state->setCheckState(y.accepted ? Qt::Checked : Qt::Unchecked);
            state->setToolTip(QStringLiteral("Marque para usar este ano apesar dos %1 dias sem vazão.").arg(y.missing));
        }
        if (!y.accepted)
            for (int c = 0; c < 4; ++c)
                tblMaximos->item(r, c)->setForeground(QColor(130, 130, 130));
        tblMaximos->setItem(r, 4, state);
    }
    tblMaximos->resizeColumnsToContents();
    tblMaximos->horizontalHeader()->setStretchLastSection(true);
    m_filling = false;
}

// recompute() refills the table and deletes the ticked item, so the year and the check state are
// read before it is called.
void frmSerie::tblMaximos_ItemChanged(int row)
{
    if (row < 0 || row >= int(m_analysis.years.size()))
        return;
    const int year = m_analysis.years[std::size_t(row)].first;
    if (tblMaximos->item(row, 4)->checkState() == Qt::Checked)
        m_options.takenBack.insert(year);
    else
        m_options.takenBack.erase(year);
    recompute();
}

void frmSerie::showQuantiles()
{
    const series::Analysis& a = m_analysis;
    const int dColumn = int(returnPeriods.size());
    for (int r = 0; r < int(series::distributions.size()); ++r) {
        const Distribution d = series::distributions[std::size_t(r)];
        // There may be no Fit for a distribution, or one that could not be fitted. Both show
        // dashes, and the second also gives its reason as a tooltip. f is read for numbers only
        // where fitted is true, which covers the null pointer.
        const series::Fit* f = a.fit(d);
        const bool fitted = f && f->fitted;
        for (int c = 0; c < dColumn; ++c) {
            QTableWidgetItem* item = cell(fitted ? number(f->quantiles[std::size_t(c)]) : QStringLiteral("—"));
            item->setData(Qt::UserRole, fitted ? QVariant(f->quantiles[std::size_t(c)]) : QVariant());
            if (!fitted && f)
                item->setToolTip(QString::fromStdString(f->reason));
            tblQuantis->setItem(r, c, item);
        }
        QTableWidgetItem* D = cell(fitted ? number(f->ks, 3) : QStringLiteral("—"));
        D->setData(Qt::UserRole, fitted ? QVariant(f->ks) : QVariant());
        if (fitted && f->ks > a.ksCritical) {
            D->setForeground(QColor(180, 0, 0));
            D->setToolTip(QStringLiteral("D acima do valor crítico: a distribuição não representa bem os máximos."));
        }
        tblQuantis->setItem(r, dColumn, D);
        tblQuantis->verticalHeaderItem(r)->setForeground(QColor(GumbelPaperView::color(d)));
    }
    const int rows = tblQuantis->rowCount();
    tblQuantis->setFixedHeight(tblQuantis->horizontalHeader()->sizeHint().height()
                               + rows * tblQuantis->verticalHeader()->defaultSectionSize() + 2 * tblQuantis->frameWidth() + 2);
    // With n = 25 the formula in the text gives 1.36/5 = 0.272. The number shown is a.ksCritical,
    // the same one that turns D red above. Without maxima there is no n to divide by, and the
    // label stays blank.
    lblCritico->setText(a.maxima.empty()
                            ? QString()
                            : QStringLiteral("Valor crítico de D a 5 %: %1/√n = %2, com n = %3 anos; um D maior indica "
                                             "que a distribuição não representa bem os máximos.")
                                  .arg(localNumber(1.36), number(a.ksCritical, 3))
                                  .arg(a.maxima.size()));
}

void frmSerie::showLowFlows()
{
    const series::Analysis& a = m_analysis;
    const std::optional<double> values[] = {a.q710LogNormal, a.q710Weibull, a.q90, a.q95, a.qmlt};
    for (int r = 0; r < 5; ++r) {
        QTableWidgetItem* item = cell(number(values[r]));
        item->setData(Qt::UserRole, values[r] ? QVariant(*values[r]) : QVariant());
        item->setToolTip(tblMinimas->verticalHeaderItem(r)->toolTip());
        tblMinimas->setItem(r, 0, item);
    }
    tblMinimas->setFixedHeight(tblMinimas->horizontalHeader()->sizeHint().height()
                               + 5 * tblMinimas->verticalHeader()->defaultSectionSize() + 2 * tblMinimas->frameWidth() + 2);
}

// The user's pick goes before the rule's. The result is empty when the user has picked nothing and
// the rule could not decide.
std::optional<Distribution> frmSerie::chosen() const
{
    return m_choice ? m_choice : m_analysis.chosen;
}

// m_period is a position in returnPeriods, not a number of years: position 5 is the period of 100
// years.
int frmSerie::pickedPeriod() const
{
    return returnPeriods[std::size_t(m_period)];
}

// Read from m_analysis and not from the table, so the flow is not rounded to the digits shown.
// Nothing comes back without a distribution, when its fit failed or when the quantile is infinite
// or not a number; showChoice() then disables the button.
std::optional<double> frmSerie::pickedFlow() const
{
    const std::optional<Distribution> d = chosen();
    const series::Fit* f = d ? m_analysis.fit(*d) : nullptr;
    if (!f || !f->fitted || !std::isfinite(f->quantiles[std::size_t(m_period)]))
        return std::nullopt;
    return f->quantiles[std::size_t(m_period)];
}

// A phrase without its final point, because showChoice() sets it into two different sentences; it
// is empty when the rule chose nothing. The limit belongs to the second case: g = 1.5 reads "≥".
// skewText() keeps a g of 1.4996 from reading "1,50 < 1,5".
QString frmSerie::ruleReason() const
{
    if (!m_analysis.chosen)
        return {};
    const double g = m_analysis.moments.skew;
    return g < 1.5 ? QStringLiteral("%1, porque a assimetria g = %2 < %3").arg(name(*m_analysis.chosen), skewText(g), localNumber(1.5))
                   : QStringLiteral("%1, porque a assimetria g = %2 ≥ %3").arg(name(*m_analysis.chosen), skewText(g), localNumber(1.5));
}

void frmSerie::showChoice()
{
    const std::optional<Distribution> d = chosen();
    picGumbel->setChosen(d);
    if (d)
        cboDistribuicao->setCurrentIndex(cboDistribuicao->findData(int(*d)));
    else
        cboDistribuicao->setCurrentIndex(-1);
    const QString rule = ruleReason();
    // A pick equal to the rule's own reads as the rule's choice. When the user picked and the rule
    // has no choice, m_analysis.chosen is empty, the comparison is false and the last case leaves
    // out the sentence about the rule.
    if (!d)
        lblEscolha->setText(QStringLiteral("A regra não escolhe sem uma assimetria calculável; escolha uma distribuição."));
    else if (!m_choice || *m_choice == m_analysis.chosen)
        lblEscolha->setText(QStringLiteral("Escolhida: ") + rule + QStringLiteral("."));
    else
        lblEscolha->setText(QStringLiteral("Escolhida por você: %1.").arg(name(*d))
                            + (rule.isEmpty() ? QString() : QStringLiteral(" A regra indica ") + rule + QStringLiteral(".")));
    // Goes through all the rows, to take the background and the bold name off the row chosen
    // before. The stronger colour of the picked cell must come after this loop, which would
    // otherwise paint over it.
    for (int r = 0; r < tblQuantis->rowCount(); ++r) {
        const bool isChosen = d && series::distributions[std::size_t(r)] == *d;
        QFont font = tblQuantis->font();
        font.setBold(isChosen);
        tblQuantis->verticalHeaderItem(r)->setFont(font);
        for (int c = 0; c < tblQuantis->columnCount(); ++c)
            if (QTableWidgetItem* item = tblQuantis->item(r, c))
                item->setBackground(isChosen ? QColor(255, 244, 200) : QBrush());
    }
    const std::optional<double> flow = pickedFlow();
    if (d) {
        const int row = int(std::find(series::distributions.begin(), series::distributions.end(), *d) - series::distributions.begin());
        if (QTableWidgetItem* item = tblQuantis->item(row, m_period)) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            item->setBackground(QColor(255, 214, 120));
        }
    }
    lblVazao->setText(flow ? QStringLiteral("<b>Vazão a usar: %1 m³/s</b> (%2, T = %3 anos). Clique noutra célula da "
                                            "tabela para usar outra vazão.")
                                 .arg(localNumber(*flow, flowDigits), name(*d))
                                 .arg(pickedPeriod())
                           : QStringLiteral("Não há vazão a usar: a distribuição escolhida não pôde ser ajustada."));
    cmdUsar->setEnabled(flow.has_value());
}

// A new distribution starts again at the flow of 100 years, even if a cell of another period was
// picked before.
void frmSerie::choose(Distribution d)
{
    m_choice = d;
    m_period = 5;
    showChoice();
}

// D sits in the column after the last period, so its index equals returnPeriods.size(), fails the
// range test below and falls back to position 5.
void frmSerie::pick(int row, int column)
{
    if (row < 0 || row >= int(series::distributions.size()))
        return;
    m_choice = series::distributions[std::size_t(row)];
    // The column of D picks the distribution at 100 years.
    m_period = column >= 0 && column < int(returnPeriods.size()) ? column : 5;
    showChoice();
}

// The empty lists become blank lines between the blocks. tblMaximos hides its row names, so the
// corner text passed for it is not used.
QVector<QStringList> frmSerie::tableCells() const
{
    QVector<QStringList> cells;
    cells << QStringList{QStringLiteral("Posto"), QString::fromStdString(m_series.code)};
    cells << QStringList{QStringLiteral("Máximos anuais")};
    appendTable(cells, tblMaximos, QString());
    cells << QStringList();
    cells << QStringList{QStringLiteral("Vazões máximas (m³/s) por tempo de retorno T, em anos")};
    appendTable(cells, tblQuantis, QStringLiteral("Distribuição"));
    cells << QStringList{QStringLiteral("Valor crítico de D a 5 %"), m_analysis.maxima.empty() ? QString() : number(m_analysis.ksCritical, 3)};
    if (const std::optional<Distribution> d = chosen())
        cells << QStringList{QStringLiteral("Distribuição escolhida"), name(*d)};
    if (const std::optional<double> flow = pickedFlow())
        cells << QStringList{QStringLiteral("Vazão a usar (m³/s)"), localNumber(*flow, flowDigits),
                             QStringLiteral("T = %1 anos").arg(pickedPeriod())};
    cells << QStringList();
    cells << QStringList{QStringLiteral("Vazões mínimas e permanência")};
    appendTable(cells, tblMinimas, QStringLiteral("Vazão"));
    return cells;
}

void frmSerie::cmdCopiar_Click()
{
    const QVector<QStringList> cells = tableCells();
    // The clipboard takes ownership of mime, so it is not deleted here. Both formats carry the
    // same cells, and the program that pastes takes the one it knows.
    auto* mime = new QMimeData;
    mime->setText(ui::toTabText(cells));
    mime->setData(QStringLiteral("text/csv"), ui::toCsvText(cells, QLocale()).toUtf8());
    QGuiApplication::clipboard()->setMimeData(mime);
}

void frmSerie::cmdUsar_Click()
{
    const std::optional<double> flow = pickedFlow();
    const std::optional<Distribution> d = chosen();
    // The button is disabled when there is no flow; the test here keeps the reads of *flow and *d
    // below valid for a call from elsewhere.
    if (!flow || !d)
        return;
    if (!m_use) {
        m_messages->tell(this, title, QStringLiteral("Não há conjunto aberto que receba o posto."), ui::Messages::Icon::Warning);
        return;
    }
    // The rio and the area stay empty for the user to fill in, and the code stands in the posto
    // field until a name is typed.
    StationFromSeries proposed;
    proposed.code = QString::fromStdString(m_series.code);
    proposed.posto = proposed.code;
    proposed.vazao = *flow;
    proposed.origin = QStringLiteral("%1, T = %2 anos").arg(name(*d)).arg(pickedPeriod());
    const std::optional<StationFromSeries> station = m_ask(this, proposed);
    if (!station)
        return;
    // The note is added only when m_use reports success, and it shows the flow as typed in the
    // dialog, which may differ from the one proposed. The label reads its text as HTML, so the
    // typed posto is escaped: a name with "<" in it could otherwise be taken for markup. The note
    // lasts until showChoice() writes the label again.
    if (m_use(*station))
        lblVazao->setText(lblVazao->text() + QStringLiteral("<br>O posto %1 está no conjunto com a vazão %2 m³/s.")
                                                 .arg(station->posto.toHtmlEscaped(), localNumber(station->vazao, 6)));
}

} // namespace serieswindow
