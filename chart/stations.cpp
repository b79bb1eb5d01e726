// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/stations.h"

#include "chart/exporterror.h"
#include "chart/numberformat.h"
#include "chart/automation/workbook.h"
#include "store/recordset.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

// Copies the station records into numbered slots in one forward pass, working out each specific
// discharge on the way. gatherStations moves the recordset and hands each pair of values to
// specificDischarge, whose errors give only the reason; the station's name is put in front by the
// caller. A failure at any record throws, so no partly filled StationData is returned.
constexpr int LastSlot = 100;

/// "Posto 3 (Ponte Alta)", or "Posto 3" when the record's `posto` cannot be read.
QString stationName(const store::Recordset& Data1, int k)
{
    QString posto;
    try {
        posto = Data1.field(u"posto"_s).toString().trimmed();
    } catch (const store::DataError&) {
    }
    return posto.isEmpty() ? u"Posto %1"_s.arg(k) : u"Posto %1 (%2)"_s.arg(k).arg(posto);
}

void requireNumber(const QVariant& value, const QString& what)
{
    // Null passes: it is a missing value, which specificDischarge answers with null.
    if (!value.isNull() && !isNumber(value))
        throw ExportError(u"a %1 não é um número (\"%2\")."_s.arg(what, value.toString()));
}

} // namespace

QVariant specificDischarge(const QVariant& flow, const QVariant& area)
{
    // Both checks run before the null test, so a text in one field is refused even when the other
    // is null.
    requireNumber(area, u"área de drenagem"_s);
    requireNumber(flow, u"vazão"_s);
    if (flow.isNull() || area.isNull())
        return {};
    const double A = area.toDouble();
    const double Q = flow.toDouble();
    // Reached only with a flow present; a zero area beside a null flow has already returned null.
    if (A == 0)
        throw ExportError(u"a área de drenagem é zero, e não se calcula a vazão específica."_s);
    // 2.5 m³/s over 100 km² gives 2500 / 100 = 25 l/s.km².
    const double q = Q * 1000.0 / A;
    // A result past the largest double (a huge flow over a tiny area) cannot go into a
    // cell or into the fit.
    if (!std::isfinite(q))
        throw ExportError(u"a vazão específica (%1 × 1000 / %2) passa do maior número que se pode guardar."_s
                              .arg(plainNumber(Q), plainNumber(A)));
    return q;
}

StationData gatherStations(store::Recordset& Data1)
{
    StationData data;
    int k = 0;
    try {
        if (!Data1.bof())
            Data1.moveFirst();
        while (!Data1.eof()) {
            ++k;
            // Checked before anything is stored: the arrays end at slot 100, so k = 101 would
            // write past them.
            if (k > LastSlot) {
                QString station = stationName(Data1, k);
                // Lowers the initial of "Posto", as the name falls inside the sentence here.
                station[0] = u'p';
                throw ExportError(u"O conjunto tem mais de %1 postos e o gráfico aceita no máximo %1: "
                                  "o %2 já não cabe. Nada foi exportado."_s
                                      .arg(LastSlot)
                                      .arg(station));
            }
            data.count = k;
            data.area[k] = Data1.field(u"area"_s);
            data.flow[k] = Data1.field(u"vazao"_s);
            try {
                data.specific[k] = specificDischarge(data.flow[k], data.area[k]);
            } catch (const ExportError& e) {
                throw ExportError(stationName(Data1, k) + u": "_s + e.message());
            }
            Data1.moveNext();
        }
    } catch (const store::DataError& e) {
        // k is still 0 if the failure came before the first record was reached.
        const QString where = k == 0 ? u"ao percorrer os postos"_s : u"ao ler o posto %1"_s.arg(k);
        throw ExportError(u"Erro do banco de dados %1: %2"_s.arg(where, QString::fromUtf8(e.what())));
    }
    return data;
}

} // namespace chart
