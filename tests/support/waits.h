// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waits for tests that drive widgets: on the condition the next check needs, with
// QTest::qWaitFor; this file holds what a condition alone cannot say.

#include <QObject>
#include <QTest>
#include <QTimer>

namespace testsupport {

/// Lets the work already queued on the event loop have its turn (posted events and
/// zero-time timers, such as a window going back to a cell after the current event),
/// and returns once a marker queued behind all of it has run; false if it did not
/// within `timeout` ms. Only for checks that something did NOT happen (no message, no
/// write): there is no condition to wait for then, only the proof that what the action
/// queued has run. Work that those events queue in turn may still come after it.
[[nodiscard]] inline bool runQueuedWork(int timeout = 5000)
{
    QObject context; // a marker still queued when the wait gives up is dropped with it
    bool ran = false;
    // A zero-time timer fires after the ones started before it; the event it then
    // posts is delivered after every event posted before that.
    QTimer::singleShot(0, &context, [&context, &ran] {
        QMetaObject::invokeMethod(&context, [&ran] { ran = true; }, Qt::QueuedConnection);
    });
    return QTest::qWaitFor([&ran] { return ran; }, timeout);
}

} // namespace testsupport
