// SPDX-License-Identifier: GPL-3.0-or-later
// The process's own memory figures, as the kernel keeps them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bench {

/// A figure of /proc/self/status in kB: "VmRSS" the resident memory, "VmHWM" its peak.
inline qint64 statusKb(const char* field = "VmRSS")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

/// Starts the peak resident memory (VmHWM) again from the resident memory now.
inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace bench
