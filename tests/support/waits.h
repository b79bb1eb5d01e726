#pragma once

// Waits for tests that drive widgets: on the condition the next check needs, with
// QTest::qWaitFor; this file holds what a condition alone cannot say.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

#include <memory>

namespace testsupport {

/// Lets the events already queued run: queues a marker behind them and waits until
/// the event loop reaches it. For a check that something did NOT happen (no message,
/// no write), where there is nothing positive to wait for; work those events queue in
/// turn comes after the marker. False when the marker was not reached in time.
inline bool queuedEventsRan(int timeoutMs = 5000)
{
    const auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return *reached; }, timeoutMs);
}

} // namespace testsupport
