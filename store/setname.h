// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace store {

/// The name of the station set that a typed text stands for: the text lower-cased and
/// in Unicode's composed form (NFC: "a" followed by a combining acute is "á"), neither
/// trimmed nor otherwise changed. Sets are stored and looked up by this name.
QString setName(const QString& typed);

/// The other form in which another program may have stored a set name: its accents
/// apart from their letters (NFD). The lookup finds such a set when no set carries the
/// composed name; the file is not rewritten.
QString decomposedSetName(const QString& name);

} // namespace store
