#pragma once

#include <QString>

namespace store {

/// The name of the station set that a typed text stands for: the text lower-cased,
/// neither trimmed nor otherwise changed. Sets are stored and looked up by this name.
QString setName(const QString& typed);

} // namespace store
