// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/exportfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <QStandardPaths>
#include <QUuid>

#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace chartwindow {

QString fileStem(const QString& setName)
{
    QString stem;
    for (const char32_t u : setName.trimmed().toUcs4()) {
        if (stem.size() >= 40)
            break;
        const bool safe = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        // Accented letters keep their base letter, so "água" reads "agua".
        const QString base = QString::fromUcs4(&u, 1).normalized(QString::NormalizationForm_D);
        const char16_t b = base.isEmpty() ? 0 : base.at(0).unicode();
        const bool latin = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
        // One character is added per code point, so the limit of 40 holds exactly: "São João"
        // gives "Sao_Joao", and an emoji gives one '_'.
        stem += safe ? QChar(char16_t(u)) : (latin ? QChar(b) : QLatin1Char('_'));
    }
    if (stem.isEmpty())
        stem = QStringLiteral("quelvar");
    return stem;
}

QString exportFileName(const QString& setName, const QDateTime& when)
{
    return fileStem(setName) + QLatin1Char('-') + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".xlsx");
}

#ifdef _WIN32
namespace {

/// Makes `folder` unless something is at the name. 0, or the Windows error code.
DWORD makeFolder(const QString& folder)
{
    return CreateDirectoryW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(folder).utf16()), nullptr)
        ? 0
        : GetLastError();
}

/// A real folder at `folder`: neither a link nor a junction to somewhere else.
bool plainFolder(const QString& folder)
{
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(folder).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
        && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

QString systemText(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString out = n > 0 ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("erro %1").arg(code);
    LocalFree(text);
    return out;
}

} // namespace

QString privateCopyFolder(QString* error)
{
    // Windows: "Quelvar\tmp" in the user's own local application data (%LOCALAPPDATA%),
    // which no other user may enter; else in the user's temporary folder.
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    const QString parent = !local.isEmpty() && QFileInfo(local).isDir()
        ? QDir(local).filePath(QStringLiteral("Quelvar"))
        : QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString folder = QDir(parent).filePath(QStringLiteral("tmp"));
    if (const DWORD made = makeFolder(parent); made != 0 && made != ERROR_ALREADY_EXISTS) {
        *error = QStringLiteral("Não foi possível criar a pasta \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(parent), systemText(made));
        return {};
    }
    const DWORD made = makeFolder(folder);
    if ((made == 0 || made == ERROR_ALREADY_EXISTS) && plainFolder(folder))
        return folder;
    // Something else holds the name (a link, a file): a new folder of a name no one can
    // foresee, created only if it is not there yet.
    DWORD failure = made;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString fresh = QDir(parent).filePath(
            QStringLiteral("tmp-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        failure = makeFolder(fresh);
        if (failure == 0)
            return fresh;
        if (failure != ERROR_ALREADY_EXISTS)
            break;
    }
    *error = QStringLiteral("Não foi possível criar uma pasta para a cópia em \"%1\": %2.")
                 .arg(QDir::toNativeSeparators(parent), systemText(failure));
    return {};
}

void removeOldCopies(const QString& folder, const QDateTime& now)
{
    const QDir dir(folder);
    const QDateTime limit = now.addSecs(-24 * 60 * 60);
    for (const QFileInfo& entry : dir.entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const DWORD attributes =
            GetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(entry.filePath()).utf16()));
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            && entry.lastModified() < limit)
            QFile::remove(entry.filePath());
    }
}
#else
QString privateCopyFolder(QString* error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir()
        ? QDir(runtime).filePath(QStringLiteral("quelvar"))
        : QDir(QDir::tempPath()).filePath(QStringLiteral("quelvar-%1").arg(::geteuid()));
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        const int failure = errno;
        *error = QStringLiteral("Não foi possível criar a pasta \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(failure)));
        return {};
    }
    // The temporary folder is shared: the name may be a link or a folder that someone else
    // made first. Sticky, it lets no one else rename or remove a folder of ours.
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && ((st.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0))
        return folder;
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("quelvar-XXXXXX")));
    if (::mkdtemp(pattern.data()))
        return QFile::decodeName(pattern);
    const int failure = errno;
    *error = QStringLiteral("Não foi possível criar uma pasta para a cópia em \"%1\": %2.")
                 .arg(QDir::toNativeSeparators(QDir::tempPath()), QString::fromLocal8Bit(std::strerror(failure)));
    return {};
}

void removeOldCopies(const QString& folder, const QDateTime& now)
{
    const QDir dir(folder);
    const qint64 limit = now.toSecsSinceEpoch() - 24 * 60 * 60;
    for (const QString& entry : dir.entryList({QStringLiteral("*.xlsx")}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(dir.filePath(entry));
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && st.st_mtime < limit)
            ::unlink(path.constData());
    }
}

#endif

} // namespace chartwindow
