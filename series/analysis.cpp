// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/analysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace series {

namespace {

/// The year (by the calendar year it begins in) that holds day, for years beginning in startMonth.
int yearHolding(Day day, int startMonth)
{
    // With startMonth 10, 30 September 1961 falls in year 1960 and 1 October 1961 in year 1961;
    // with startMonth 1 it is the calendar year itself.
    const CivilDate c = civilDate(day);
    return c.month >= startMonth ? c.year : c.year - 1;
}

/// The flows of every day from base on; none where the file has no value.
struct DenseSeries {
    Day base = 0;
    std::vector<std::optional<double>> flows;

    const std::optional<double>* at(Day d) const
    {
        // The size is cast to the signed Day so that the comparison stays signed. A day outside
        // the range gives a null pointer, a day inside it without a value an empty optional; has()
        // treats both as missing.
        if (d < base || d - base >= Day(flows.size()))
            return nullptr;
        return &flows[std::size_t(d - base)];
    }
    bool has(Day d) const
    {
        const std::optional<double>* v = at(d);
        return v && v->has_value();
    }
    // Needs has(d) to be true: both the pointer and the optional are dereferenced unchecked.
    double value(Day d) const { return **at(d); }
};

std::string dayCount(int n)
{
    return std::to_string(n) + (n == 1 ? " dia" : " dias");
}

/// The years from the one holding the first day to the one holding the last, each with
/// its count of missing days and whether it is accepted.
std::vector<HydroYear> makeYears(const DenseSeries& s, Day first, Day last, int startMonth, double tolerance,
                                 const std::set<int>& takenBack)
{
    std::vector<HydroYear> years;
    // Years wholly inside a gap of the series are built too, so the result has no holes in its
    // numbering.
    for (int y = yearHolding(first, startMonth); y <= yearHolding(last, startMonth); ++y) {
        HydroYear year;
        year.first = y;
        year.begin = dayNumber(y, startMonth, 1);
        year.end = dayNumber(y + 1, startMonth, 1);
        year.days = int(year.end - year.begin);
        // Days of the year before the series begins or after it ends count as missing, so a
        // partial first or last year is judged against its full length.
        for (Day d = year.begin; d < year.end; ++d)
            if (!s.has(d))
                ++year.missing;
        // A year with no value at all is never accepted, whatever the tolerance or takenBack say;
        // analyse() relies on this when it reads an accepted year's maximum. With tolerance 0.05 a
        // 365-day year may miss 18 days (the limit is 18.25), not 19.
        const bool some = year.missing < year.days;
        // Left out when more days are missing than the tolerance's share of its days.
        year.accepted = some && double(year.missing) <= tolerance * double(year.days);
        // Only a year the tolerance has rejected is marked takenBack; one that passes by itself
        // stays unmarked even when listed, and so gets no note.
        if (!year.accepted && some && takenBack.count(y)) {
            year.accepted = true;
            year.takenBack = true;
        }
        years.push_back(year);
    }
    return years;
}

void noteLeftOut(const std::vector<HydroYear>& years, const std::string& what, std::vector<std::string>& notes)
{
    for (const HydroYear& y : years) {
        // Tested first because an empty year is also not accepted and would otherwise get the
        // message with the day counts.
        if (y.missing == y.days)
            notes.push_back(what + " " + yearLabel(y) + " sem dados: deixado de fora.");
        else if (!y.accepted)
            notes.push_back(what + " " + yearLabel(y) + " deixado de fora: " + dayCount(y.missing) + " sem dados de "
                            + std::to_string(y.days) + ".");
        else if (y.takenBack)
            notes.push_back(what + " " + yearLabel(y) + " mantido a pedido, com " + dayCount(y.missing)
                            + " sem dados de " + std::to_string(y.days) + ".");
    }
}

/// The value at exceedance probability p on the descending curve, whose i-th value
/// (from 1) has exceedance i/(N + 1): linear between the two bracketing days.
double durationQuantile(const std::vector<double>& descending, double p)
{
    const std::size_t N = descending.size();
    // For N = 10 and p = 0.90 the position is 9.9: nine tenths of the way from the 9th to the 10th
    // value. The curve must not be empty.
    const double position = p * double(N + 1);
    const double i = std::floor(position);
    if (i < 1)
        return descending.front();
    // Beyond either end the outermost value is held, not extrapolated. This return also keeps
    // descending[k] below from reading past the end when k = N.
    if (i >= double(N))
        return descending.back();
    const std::size_t k = std::size_t(i);
    return descending[k - 1] + (position - i) * (descending[k] - descending[k - 1]);
}

} // namespace

std::string yearLabel(const HydroYear& year)
{
    const CivilDate begin = civilDate(year.begin);
    if (begin.month == 1)
        return std::to_string(year.first);
    char buffer[32];
    // The remainder with two padded digits turns 1999 into "1999/00".
    std::snprintf(buffer, sizeof buffer, "%d/%02d", year.first, (year.first + 1) % 100);
    return buffer;
}

double plottingPosition(std::size_t i, std::size_t n)
{
    // Dividing by n + 1 keeps the result strictly between 0 and 1: for n = 9 it runs from 0.1 to
    // 0.9.
    return double(i) / double(n + 1);
}

std::string portugueseNumber(double value, int digits)
{
    if (!std::isfinite(value))
        return "—";
    char buffer[512];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    std::string text(buffer, r.ptr);
    // The general format turns to an exponent for very small values and for those with more
    // integer digits than asked; these are written again in fixed form.
    if (text.find('e') != std::string::npos) {
        const int exponent = value == 0 ? 0 : int(std::floor(std::log10(std::fabs(value))));
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                          std::max(0, digits - 1 - exponent));
        text.assign(buffer, r.ptr);
        // Zeros are trimmed only after a decimal point, or 1000000 would shrink to 1. With 6
        // digits, 0.00001234 is first written 0.0000123400 and then cut back.
        if (text.find('.') != std::string::npos) {
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.')
                text.pop_back();
        }
    }
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

const Fit* Analysis::fit(Distribution d) const
{
    // The pointer refers into fits and lasts only as long as that vector is unchanged. A refused
    // distribution is returned too, so fitted has to be checked.
    for (const Fit& f : fits)
        if (f.kind == d)
            return &f;
    return nullptr;
}

Analysis analyse(const StationSeries& series, const AnalysisOptions& options)
{
    Analysis a;
    a.code = series.code;
    if (series.days.empty()) {
        a.notes.push_back("A série não tem nenhum dia.");
        return a;
    }
    // The days need not come in order, hence the search for both ends.
    Day first = series.days.front().day, last = first;
    for (const DailyFlow& d : series.days) {
        first = std::min(first, d.day);
        last = std::max(last, d.day);
    }
    // Whole years on both sides, so every year's days can be looked up.
    DenseSeries dense;
    // The two kinds of year may begin in different months, so the earlier start is taken: for a
    // first day of 15 May 1960 and the default months, 1 October 1959 rather than 1 January 1960.
    dense.base = std::min(dayNumber(yearHolding(first, options.yearStart), options.yearStart, 1),
                          dayNumber(yearHolding(first, options.minimaStart), options.minimaStart, 1));
    const Day top = std::max(dayNumber(yearHolding(last, options.yearStart) + 1, options.yearStart, 1),
                             dayNumber(yearHolding(last, options.minimaStart) + 1, options.minimaStart, 1));
    dense.flows.resize(std::size_t(top - dense.base));
    // Days the series does not list keep the empty optional from resize; if a day is listed twice,
    // the later entry stands.
    for (const DailyFlow& d : series.days)
        dense.flows[std::size_t(d.day - dense.base)] = d.flow;

    // Annual maxima of the hydrological years.
    a.years = makeYears(dense, first, last, options.yearStart, options.tolerance, options.takenBack);
    // Rejected years get their maximum as well, but only accepted ones enter the sample. The
    // strict comparison keeps the earliest day of a tie.
    for (HydroYear& y : a.years) {
        for (Day d = y.begin; d < y.end; ++d)
            if (dense.has(d) && (!y.value || dense.value(d) > *y.value)) {
                y.value = dense.value(d);
                y.valueDay = d;
            }
        if (y.accepted)
            a.maxima.push_back(*y.value);
    }
    noteLeftOut(a.years, "Ano hidrológico", a.notes);
    // Tells of requests that could not take effect: a year outside the period, or one with nothing
    // to keep.
    for (const int y : options.takenBack) {
        const auto year = std::find_if(a.years.begin(), a.years.end(), [&](const HydroYear& h) { return h.first == y; });
        if (year == a.years.end())
            a.notes.push_back("O ano " + std::to_string(y) + " pedido de volta não está no período da série.");
        else if (year->missing == year->days)
            a.notes.push_back("O ano " + yearLabel(*year) + " não pode ser mantido: não tem nenhum dia com vazão.");
    }

    const std::size_t n = a.maxima.size();
    a.moments = sampleMoments(a.maxima);
    if (n == 0)
        a.notes.push_back("Nenhum ano hidrológico foi aceito: não há máximos anuais para analisar.");
    else if (n < 10)
        a.notes.push_back("A amostra tem só " + std::to_string(n) + (n == 1 ? " ano" : " anos")
                          + "; são recomendados ao menos 10: os resultados são pouco confiáveis.");
    if (n > 0)
        a.ksCritical = 1.36 / std::sqrt(double(n));
    // A refused fit is stored too, with its reason. With an empty sample the refusals are not
    // noted, since the note above already covers them.
    for (const Distribution d : distributions) {
        a.fits.push_back(fitDistribution(d, a.maxima));
        if (n > 0 && !a.fits.back().fitted)
            a.notes.push_back(std::string(distributionName(d)) + " não pode ser ajustada: " + a.fits.back().reason
                              + ".");
    }
    // The rule of the Brazilian small-hydro design guidelines.
    if (n >= 3 && a.moments.sd > 0 && std::isfinite(a.moments.skew)) {
        // The skew alone decides, not the fits' ks; exactly 1.5 selects the exponential.
        const double g = a.moments.skew;
        const Distribution d = g < 1.5 ? Distribution::Gumbel : Distribution::Exponential;
        a.chosen = d;
        a.choiceReason = std::string(distributionName(d)) + ": a assimetria dos máximos é g = "
                         + portugueseNumber(g, 4) + (g < 1.5 ? ", abaixo de 1,5" : ", de 1,5 ou mais")
                         + " (critério das diretrizes para projetos de pequenas centrais hidrelétricas).";
    }

    // Q₇ minima of the low-flow years: the smallest mean of 7 consecutive days inside
    // the year, windows with a missing day skipped.
    a.minimaYears = makeYears(dense, first, last, options.minimaStart, options.tolerance, options.minimaTakenBack);
    for (HydroYear& y : a.minimaYears) {
        // The last window starts at end − 7, so none reaches into the next year.
        for (Day d = y.begin; d + 7 <= y.end; ++d) {
            double sum = 0;
            bool complete = true;
            for (Day k = d; k < d + 7 && complete; ++k) {
                complete = dense.has(k);
                if (complete)
                    sum += dense.value(k);
            }
            // The sum is partial when a missing day stopped the loop, so complete is tested first.
            // On a tie the earliest window stays.
            if (complete && (!y.value || sum / 7 < *y.value)) {
                y.value = sum / 7;
                y.valueDay = d;
            }
        }
        // The count of missing days does not show how they are spread: a year taken back with a
        // value every other day has no seven in a row. Without this step the dereference below
        // would read an empty optional.
        if (y.accepted && !y.value) {
            y.accepted = false;
            a.notes.push_back("Ano das mínimas " + yearLabel(y) + " sem nenhuma semana completa: deixado de fora.");
        }
        if (y.accepted)
            a.q7.push_back(*y.value);
    }
    noteLeftOut(a.minimaYears, "Ano das mínimas", a.notes);
    // Q₇,₁₀: the Q₇ of non-exceedance probability 1/10.
    if (a.q7.size() < 2) {
        a.notes.push_back("Há menos de 2 anos aceitos para as mínimas: a Q7,10 não é calculada.");
    } else {
        // Written as a negation so that NaN is caught too. Only the log-normal figure is skipped
        // here; fitWeibull still runs and gives its own reason.
        if (std::any_of(a.q7.begin(), a.q7.end(), [](double v) { return !(v > 0); })) {
            a.notes.push_back("Há Q7 igual a zero: a Q7,10 log-normal não é calculada (o logaritmo de zero não existe).");
        } else {
            std::vector<double> l;
            for (const double v : a.q7)
                l.push_back(std::log(v));
            const Moments m = sampleMoments(l);
            // The quantile is taken on the logarithms and brought back by exp; as
            // normalQuantile(0.1) is negative, it lies below the geometric mean of the Q₇.
            if (m.sd > 0)
                a.q710LogNormal = std::exp(m.mean + m.sd * normalQuantile(0.1));
            else
                a.notes.push_back("As Q7 são todas iguais: a Q7,10 log-normal não é calculada.");
        }
        a.weibull = fitWeibull(a.q7);
        if (a.weibull.fitted)
            a.q710Weibull = a.weibull.quantile(0.1);
        else
            a.notes.push_back("A Q7,10 de Weibull não é calculada: " + a.weibull.reason + ".");
    }

    // The duration curve and the mean flow of all days of the years accepted for the maxima.
    std::vector<double> days;
    // Uses the acceptance of the maxima years, so years taken back contribute their existing days
    // and rejected years none.
    for (const HydroYear& y : a.years)
        if (y.accepted)
            for (Day d = y.begin; d < y.end; ++d)
                if (dense.has(d))
                    days.push_back(dense.value(d));
    if (days.empty()) {
        a.notes.push_back("Sem anos aceitos, não há curva de permanência nem vazão média de longo termo.");
    } else {
        double sum = 0;
        for (const double v : days)
            sum += v;
        // Divides by the days that have a value, so gaps do not count as zero flow.
        a.qmlt = sum / double(days.size());
        // durationQuantile expects descending order, in which high exceedance probabilities fall
        // on the low flows.
        std::sort(days.begin(), days.end(), std::greater<>());
        a.q90 = durationQuantile(days, 0.90);
        a.q95 = durationQuantile(days, 0.95);
    }
    return a;
}

} // namespace series
