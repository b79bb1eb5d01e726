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
    which_ = std::move(which);
    painted_ = std::move(painted);
    seen_ = false;
}

bool PaintClock::notify(QObject* receiver, QEvent* event)
{
    const bool paint = which_ && event->type() == QEvent::Paint && receiver->isWidgetType()
        && which_(*static_cast<QWidget*>(receiver));
    ++depth_;
    const bool result = QApplication::notify(receiver, event);
    --depth_;
    seen_ = seen_ || paint;
    if (seen_ && depth_ == 0) {
        const qint64 at = monotonicNs();
        seen_ = false;
        which_ = nullptr;
        // What follows runs from the event loop, as the user's next input would.
        QTimer::singleShot(0, this, [painted = std::exchange(painted_, {}), at] { painted(at); });
    }
    return result;
}

} // namespace bench
