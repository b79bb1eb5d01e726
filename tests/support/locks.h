// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For tests that hold the file locked on purpose while the program tries to use it: the
// program would wait its whole busy timeout (1500 ms) for the lock every time before it
// gives up and tells the user, which is what such a test checks.

#include "store/datasource.h"

#include <sqlite3.h>

namespace testsupport {

/// The source gives up on a locked file after `ms` instead of its usual wait: on the
/// connection it reads with and on every one it opens from now on. Replaces any
/// connection setup the test set before.
inline void waitBrieflyForLocks(store::DataSource& source, int ms = 50)
{
    if (sqlite3* db = source.handle())
        sqlite3_busy_timeout(db, ms);
    source.setConnectionSetup([ms](sqlite3* db) { sqlite3_busy_timeout(db, ms); });
}

} // namespace testsupport
