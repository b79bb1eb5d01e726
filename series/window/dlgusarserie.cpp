// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/window/dlgusarserie.h"

#include "series/window/localtext.h"
#include "store/number.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace serieswindow {

// Shows the figures proposed for a station in editable fields and hands them back as typed. The
// constructor fills the fields from the proposal; station() parses them again and either builds
// the result or writes the problem into lblProblema; accept() closes the dialog once station()
// gives a value. The text in the fields is thus what counts, and m_proposed supplies what has no
// field, the code and the origin.
dlgUsarSerie::dlgUsarSerie(const StationFromSeries& proposed, QWidget* parent)
    : QDialog(parent)
    , m_proposed(proposed)
{
    setWindowTitle(QStringLiteral("Usar no conjunto"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("O posto entra no conjunto aberto na janela principal com estes dados. "
                                            "A vazão proposta é a de %1.")
                                 .arg(proposed.origin),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    txtPosto = new QLineEdit(proposed.posto, this);
    txtRio = new QLineEdit(proposed.rio, this);
    txtArea = new QLineEdit(proposed.area ? localNumber(*proposed.area, 0) : QString(), this);
    // Six significant digits, and station() reads this text back: an untouched 1234.56789 is
    // shown, and returned, as 1234.57.
    txtVazao = new QLineEdit(localNumber(proposed.vazao, 6), this);
    const std::pair<QLineEdit*, QString> names[] = {{txtPosto, QStringLiteral("Posto")},
                                                    {txtRio, QStringLiteral("Rio")},
                                                    {txtArea, QStringLiteral("Área de drenagem")},
                                                    {txtVazao, QStringLiteral("Vazão")}};
    for (const auto& [edit, name] : names)
        edit->setAccessibleName(name);
    txtArea->setToolTip(QStringLiteral("A área de drenagem do posto, em km², como na coluna \"área\" do conjunto."));
    txtVazao->setToolTip(QStringLiteral("A vazão que vai para a coluna \"vazão\" do conjunto, em m³/s."));
    form->addRow(QStringLiteral("&Posto:"), txtPosto);
    form->addRow(QStringLiteral("&Rio:"), txtRio);
    form->addRow(QStringLiteral("Á&rea de drenagem (km²):"), txtArea);
    form->addRow(QStringLiteral("&Vazão (m³/s):"), txtVazao);
    layout->addLayout(form);
    lblProblema = new QLabel(this);
    lblProblema->setWordWrap(true);
    lblProblema->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(lblProblema);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Usar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &dlgUsarSerie::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &dlgUsarSerie::reject);
    layout->addWidget(buttons);
    resize(460, sizeHint().height());
}

// Although const, it rewrites lblProblema at each call. The tests run in a fixed order and the
// first failure is the one told: with a bad area and a blank flow, the message speaks of the area.
std::optional<StationFromSeries> dlgUsarSerie::station() const
{
    StationFromSeries s = m_proposed;
    s.posto = txtPosto->text().trimmed();
    s.rio = txtRio->text().trimmed();
    const store::NumberInput area = store::parseNumber(txtArea->text());
    const store::NumberInput flow = store::parseNumber(txtVazao->text());
    // An input that is ok but holds no valid value is a blank field: that passes for the area and
    // is refused for the flow. Zero passes in both.
    QString problem;
    if (!area.ok)
        problem = QStringLiteral("Área de drenagem: %1.").arg(area.problem);
    else if (area.value.isValid() && area.value.toDouble() < 0)
        problem = QStringLiteral("Área de drenagem: não pode ser negativa.");
    else if (!flow.ok)
        problem = QStringLiteral("Vazão: %1.").arg(flow.problem);
    else if (!flow.value.isValid())
        problem = QStringLiteral("Vazão: digite a vazão a usar.");
    else if (flow.value.toDouble() < 0)
        problem = QStringLiteral("Vazão: não pode ser negativa.");
    // Set even when problem is empty, so that the message of an earlier try goes away once the
    // numbers are right.
    lblProblema->setText(problem);
    if (!problem.isEmpty())
        return std::nullopt;
    s.area = area.value.isValid() ? std::optional<double>(area.value.toDouble()) : std::nullopt;
    s.vazao = flow.value.toDouble();
    return s;
}

void dlgUsarSerie::accept()
{
    // Without this test the dialog would close as accepted while station() still gives nothing.
    if (station())
        QDialog::accept();
}

} // namespace serieswindow
