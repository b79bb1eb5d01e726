// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/paintclock.h"

#include <QTimer>
#include <QWidget>

#include <ctime>
#include <utility>

namespace bench {

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void PaintClock::watch(std::function<bool(const QWidget&)> which, std::function<void(qint64)> painted)
{
    m_which = std::move(which);
    m_painted = std::move(painted);
    m_seen = false;
}

bool PaintClock::notify(QObject* receiver, QEvent* event)
{
    // Decided before delivery, since handling the event may destroy the receiver. Without a watch,
    // m_which is empty and nothing matches.
    const bool paint = m_which && event->type() == QEvent::Paint && receiver->isWidgetType()
        && m_which(*static_cast<QWidget*>(receiver));
    // Qt enters notify again for an event sent while another is handled, so a depth back at 0
    // means the outermost one is done.
    ++m_depth;
    const bool result = QApplication::notify(receiver, event);
    --m_depth;
    m_seen = m_seen || paint;
    if (m_seen && m_depth == 0) {
        const qint64 at = monotonicNs();
        // Cleared before the callback is queued, so later paints report nothing until watch is
        // called again.
        m_seen = false;
        m_which = nullptr;
        // What follows runs from the event loop, as the user's next input would.
        QTimer::singleShot(0, this, [painted = std::exchange(m_painted, {}), at] { painted(at); });
    }
    return result;
}

} // namespace bench
