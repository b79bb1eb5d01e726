// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled into every target that links store_pg: engineFor() then opens a server's URI
// with the PostgreSQL engine. The store library cannot name that engine itself, as
// store_pg is built over it.
#include "store/engine.h"
#include "store/pgengine.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    store::setServerEngineMaker(&store::makeServerEngine);
    return true;
}();

} // namespace
