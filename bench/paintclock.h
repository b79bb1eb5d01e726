// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

#include <functional>

namespace bench {

/// CLOCK_MONOTONIC in nanoseconds: the clock a parent process can read too.
qint64 monotonicNs();

/// The application of a benchmark that waits for a paint. It tells when a widget chosen
/// by the benchmark has painted: once the outermost event that carried its paint event
/// (an expose or an update request of its window) is done, so that the widgets drawn in
/// the same pass and the flush to the window count too.
class PaintClock : public QApplication {
public:
    using QApplication::QApplication;

    /// After the first paint of a widget for which `which` is true, calls `painted` once,
    /// from the event loop, with the monotonic time at which that paint was done.
    /// Replaces an earlier watch.
    void watch(std::function<bool(const QWidget&)> which, std::function<void(qint64 paintedNs)> painted);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<bool(const QWidget&)> m_which;
    std::function<void(qint64)> m_painted;
    int m_depth = 0;
    bool m_seen = false;
};

} // namespace bench
