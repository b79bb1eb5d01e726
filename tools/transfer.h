// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace tools {

/// "quelvar-db import BANCO ARQUIVO.csv [opções]", given the arguments after "import".
/// Returns the exit code, or nullopt when the arguments are wrong and the usage is due.
std::optional<int> runImport(int argc, char** argv);

/// "quelvar-db export BANCO [CONJUNTO] ARQUIVO.csv [opções]", given the arguments after
/// "export". Returns the exit code, or nullopt when the usage is due.
std::optional<int> runExport(int argc, char** argv);

} // namespace tools
