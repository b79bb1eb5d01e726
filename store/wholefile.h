// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace store {

/// How writeWholeFile puts its bytes at their path.
enum class Placing {
    Replace,      ///< a file already at the path is replaced, and keeps its mode
    KeepExisting, ///< never replaces: fails with EEXIST when the path is taken
    Private,      ///< a new file of mode 0600 created at the path itself, never through a link
    /// as Private, but not flushed to the disk: for a copy the program can make again at
    /// any time, which a stop of the machine may lose (written in a fraction of the time)
    PrivateUnsynced,
};

/// Writes `bytes` as the whole content of the file at `path`. Every write, the flush to the
/// disk and the close are checked: on any failure (a full disk among them) the file that was
/// at `path` stays as it was, byte for byte, and nothing is left behind. Replace and
/// KeepExisting write a temporary file beside `path` that takes the name only once complete
/// (a new file gets 0666 less the umask); Private opens `path` with O_EXCL | O_NOFOLLOW and
/// suits folders that only this user can write. `path` is UTF-8 text, on Windows too (its
/// form there takes no code page's bytes). Returns 0 or the system's error number.
int writeWholeFile(const std::string& path, std::string_view bytes, Placing placing);

/// Gives the complete file at `from` the name `to` unless `to` exists: then it fails with
/// EEXIST and `from` stays where it is. Both are UTF-8 text. Returns 0 or the system's
/// error number.
int linkWithoutReplacing(const std::string& from, const std::string& to);

} // namespace store
