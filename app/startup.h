// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace app {

class frmQuelvar;

/// What opening the main window came to: the window, shown, or the reason it could not
/// be loaded (then no window is left behind).
struct MainWindowStart {
    frmQuelvar* window = nullptr;
    QString error;
};

/// What the splash's timer does: makes the main window, loads the station file at
/// `databasePath` into it and shows it.
MainWindowStart openMainWindow(const QString& databasePath);

} // namespace app
