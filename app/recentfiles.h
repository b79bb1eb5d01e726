// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace app {

/// The databases opened last, newest first, kept in the user's settings
/// (~/.config/Quelvar/Quelvar.conf) so that they outlive the program.
class RecentFiles {
public:
    static constexpr int kept = 4;
    /// The paths as stored, newest first, at most `kept`.
    static QStringList paths();
    /// Puts an absolute path first, once, dropping the oldest past `kept`.
    static void add(const QString& path);
    static void remove(const QString& path);
};

} // namespace app
