#include "chart/window/exportfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace chartwindow
