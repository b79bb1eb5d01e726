// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace about {

/// Asks the desktop to leave a top-level window off its task bar
/// (_NET_WM_STATE_SKIP_TASKBAR on X11). Call it before the window is mapped,
/// e.g. from its showEvent; it does nothing on other platforms.
void keepOffTaskbar(QWidget* window);

} // namespace about
