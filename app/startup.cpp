// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/frmquelvar.h"
#include "store/recordset.h"

#include <memory>

namespace app {

// Hands back either the shown window, released to the caller, or a null pointer with the error's
// message, after destroying the unshown window.
MainWindowStart openMainWindow(const QString& databasePath)
{
    auto window = std::make_unique<frmQuelvar>();
    try {
        window->loadDatabase(databasePath);
    } catch (const store::DataError& e) {
        return {nullptr, e.message()};
    }
    window->show();
    return {window.release(), {}};
}

} // namespace app
