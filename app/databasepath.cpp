// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/databasepath.h"

#include "store/accessfile.h"
#include "store/database.h"
#include "store/engine.h"
#ifdef QUELVAR_SERVER
#include "store/pgconnection.h"
#endif
#include "store/stationfile.h"
#include "ui/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#ifdef _WIN32
#include <QTemporaryFile>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace app {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

std::string local(const QString& path)
{
    // The store and tools functions take paths as byte strings, so the name is put in the encoding
    // the file system uses; decodeName() reverses this for display.
    return QFile::encodeName(path).toStdString();
}

// Anything at the name counts, a dangling link included: nothing is created over it.
bool somethingAt(const QString& path)
{
#ifdef _WIN32
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
#else
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
#endif
}

const QString title = QStringLiteral("Quelvar");

/// The folders that do not exist yet on the way to `folder`, the outermost first.
QStringList missingFolders(const QString& folder)
{
    QStringList missing;
    QString f = QDir::cleanPath(folder);
    while (!f.isEmpty() && !somethingAt(f)) {
        missing.prepend(f);
        const QString up = QFileInfo(f).path();
        if (up == f)
            break;
        f = up;
    }
    return missing;
}

} // namespace

bool isServerDatabase(const QString& name)
{
    return store::isServerName(name);
}

QString keptServerUri(const QString& uri)
{
#ifdef QUELVAR_SERVER
    return store::pg::withoutPassword(uri);
#else
    // No server here: the URI is refused when opened; only its password is left out.
    QUrl url(uri);
    url.setPassword(QString());
    return url.toString();
#endif
}

QString shownDatabaseName(const QString& name)
{
    if (!isServerDatabase(name))
        return native(name);
#ifdef QUELVAR_SERVER
    return store::pg::displayUri(name);
#else
    return keptServerUri(name);
#endif
}

bool isWritableFolder(const QString& folder)
{
#ifdef _WIN32
    // Windows' permissions are lists that access() does not read (a program under
    // C:\Program Files is refused only when it writes): try it.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quelvar-XXXXXX")));
    return probe.open();
#else
    return !folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
#endif
}

QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool isSystemFolder(const QString& folder)
{
    const auto inside = [](const QString& path) {
        for (const QLatin1String prefix : {QLatin1String("/usr"), QLatin1String("/opt")}) {
            if (path == prefix || path.startsWith(prefix + QLatin1Char('/')))
                return true;
        }
        return false;
    };
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // A link into a system folder (or out of one) counts where it leads.
    const QString real = QFileInfo(clean).canonicalFilePath();
    return inside(clean) || (!real.isEmpty() && inside(real));
}

QString chooseDatabasePath(const QString& argument, const QString& programFolder, const QString& userFolder,
                           const std::function<bool(const QString&)>& writable)
{
    if (isServerDatabase(argument))
        return keptServerUri(argument);
    if (!argument.isEmpty())
        return QFileInfo(argument).absoluteFilePath();
    // An installed program keeps every user's database in their own folder, root's too
    // (who may write in /usr/bin); only a copy elsewhere uses its own folder.
    if (isSystemFolder(programFolder))
        return store::databasePath(userFolder);
    const QString beside = store::databasePath(programFolder);
    if (somethingAt(beside) || writable(programFolder))
        return beside;
    return store::databasePath(userFolder);
}

Preparation prepareDatabase(const QString& path, ui::Messages& messages, QWidget* parent)
{
    if (isServerDatabase(path))
        return {true, {}}; // nothing to create or convert: the server says what it has
    if (!somethingAt(path)) {
        const QString folder = QFileInfo(path).absolutePath();
        // A mistyped path would make a whole tree of folders: the question names each
        // folder the answer creates, and only those are made.
        const QStringList folders = missingFolders(folder);
        QString creating;
        if (folders.size() == 1) {
            creating = QStringLiteral(" Será criada também a pasta\n%1").arg(native(folders.first()));
        } else if (folders.size() > 1) {
            QStringList shown;
            for (const QString& f : folders)
                shown << native(f);
            creating = QStringLiteral(" Serão criadas também as pastas\n%1").arg(shown.join(QLatin1Char('\n')));
        }
        const QString question = QStringLiteral("Não há banco de dados em\n%1\n\n"
                                                "Criar um banco vazio nesse lugar?%2\n\n"
                                                "Para usar outro arquivo, responda Não e abra-o com "
                                                "\"quelvar ARQUIVO\"; para trazer postos de um arquivo CSV, "
                                                "use \"quelvar-db import\" depois de criado o banco.")
                                     .arg(native(path), creating);
        if (!messages.askYesNo(parent, title, question, ui::Messages::Icon::None, ui::Messages::Default::Yes))
            return {};
        const auto cannotMake = [](const QString& f) {
            return Preparation{false, QStringLiteral("Não foi possível criar a pasta\n%1\n\n"
                                                     "Verifique as permissões ou indique outro arquivo: \"quelvar ARQUIVO\".")
                                          .arg(native(f))};
        };
        for (const QString& f : folders) {
            if (!QDir().mkdir(f) && !QFileInfo(f).isDir())
                return cannotMake(f);
        }
        if (!QFileInfo(folder).isDir())
            return cannotMake(folder);
        const std::string error = store::stationfile::createDatabase(local(path));
        if (!error.empty())
            return {false, QStringLiteral("Não foi possível criar o banco de dados\n%1:\n%2\n\n"
                                          "Indique outro arquivo (\"quelvar ARQUIVO\") ou crie um com "
                                          "\"quelvar-db create ARQUIVO\".")
                               .arg(native(path), QString::fromStdString(error))};
        return {true, {}};
    }

    switch (store::access::detect(local(path))) {
    case store::access::FileKind::Jet3:
    case store::access::FileKind::Jet4: break;
    case store::access::FileKind::Newer:
        return {false, QStringLiteral("O arquivo %1 é um banco de uma versão do Access mais nova que a do "
                                      "Quelvar antigo; não pode ser aberto nem convertido.")
                           .arg(native(path))};
    default: return {true, {}};
    }

    const std::string backup = store::access::freeBackupName(local(path));
    const QString question = QStringLiteral("O arquivo %1 é um banco do Access, do Quelvar antigo. "
                                            "Convertê-lo para o formato novo? O original será guardado como %2.")
                                 .arg(native(path), native(QFile::decodeName(backup.c_str())));
    // Não: nothing changes, and the opening says why the file cannot be used.
    if (!messages.askYesNo(parent, title, question, ui::Messages::Icon::None, ui::Messages::Default::Yes))
        return {true, {}};
    const store::access::Replacement done = store::access::convertInPlace(local(path), backup);
    if (!done.error.empty())
        return {false, QStringLiteral("A conversão não foi feita; o arquivo %1 continua como estava.\n\n%2\n\n"
                                      "Também é possível converter com \"quelvar-db convert ORIGEM.mdb DESTINO.mdb\".")
                           .arg(native(path), QString::fromStdString(done.error))};
    return {true, {}};
}

} // namespace app
