// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ui {
class Messages;
}

namespace app {


/// Whether a database name is a PostgreSQL server's URI rather than a file's path.
bool isServerDatabase(const QString& name);

/// A database name as the user sees it: a file's path in the system's form, a server's
/// URI without its password.
QString shownDatabaseName(const QString& name);

/// A server's URI as the program keeps, shows and remembers it: without its password,
/// which stays in this process's memory for the connections to it.
QString keptServerUri(const QString& uri);

/// Whether the user may create files in folder.
bool isWritableFolder(const QString& folder);

/// The per-user data folder (~/.local/share/Quelvar on Linux).
QString userDataFolder();

/// Whether folder lies in a system prefix (/usr, /usr/local, /opt), where an installed
/// program lives, by its name or by where its links lead.
bool isSystemFolder(const QString& folder);

/// The station database to use, in this order: the file or server URI named on the command line;
/// quelvar.mdb in the program's folder when the program is not installed in a system
/// prefix and that folder holds one (of any kind, even one that cannot be opened) or
/// may be written; else quelvar.mdb in the user's data folder.
QString chooseDatabasePath(const QString& argument, const QString& programFolder, const QString& userFolder,
                           const std::function<bool(const QString&)>& writable = isWritableFolder);

/// What getting the database ready ended in.
struct Preparation {
    bool proceed = false; ///< open the database now
    QString error;        ///< shown to the user before the program ends; empty when the user chose to leave
};

/// Gets path ready for the program: when nothing is there, asks once whether to create
/// an empty database (the path shown) and creates it only on Yes; when it is an Access
/// file of the old program, offers to convert it, keeping the original under a backup
/// name. Anything else is left for the opening to judge; a server's URI goes to the
/// opening at once.
Preparation prepareDatabase(const QString& path, ui::Messages& messages, QWidget* parent = nullptr);

} // namespace app
