// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/estimate.h"

namespace tools {

/// `serie ARQUIVO [--inicio-ano MES] [--inicio-minimas MES] [--falhas PERCENTUAL]
/// [--somente-consistidos] [--importar BANCO [--substituir]]`: the analysis of a station's
/// daily series from the portal's file, one "name: value" per line (codigo, anos,
/// anos_excluidos, media, desvio, assimetria, escolhida, ks_critico, then <dist>_ks and
/// <dist>_<T> for each distribution and return period, q7_10_lognormal, q7_10_weibull,
/// q90, q95, qmlt), numbers in their shortest exact form with a dot, a value that
/// cannot be computed left empty and told on the error output.
CommandOutput seriesCommand(int argc, const char* const* argv);

} // namespace tools
