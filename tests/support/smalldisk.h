// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace testsupport {

/// A small tmpfs of the test's own, mounted on a fresh temporary folder (root only) and
/// unmounted when the object goes, on every path out of the test. Nothing mounted in it is
/// seen from any other mount point. `skipReason()` says why there is none.
class SmallDisk {
public:
    explicit SmallDisk(const char* size = "200k")
    {
        if (::geteuid() != 0) {
            m_skip = QStringLiteral("a tmpfs of the test's own needs root to mount");
            return;
        }
        if (!m_folder.isValid()) {
            m_skip = QStringLiteral("no temporary folder to mount a tmpfs on");
            return;
        }
        const QByteArray where = QFile::encodeName(m_folder.path());
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) != 0) {
            m_skip = QStringLiteral("mount -t tmpfs failed: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, where.constData(), nullptr, MS_PRIVATE, nullptr) != 0)
            m_skip = QStringLiteral("cannot make the tmpfs private: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    QString skipReason() const { return m_skip; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

    /// Fills the disk with a file of zeros until only `room` bytes are left free (none: every
    /// write fails), as `head -c N /dev/zero > filler` would.
    bool fill(long long room = 0)
    {
        struct statvfs disk {};
        if (::statvfs(QFile::encodeName(path()).constData(), &disk) != 0)
            return false;
        long long left = static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize) - room;
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char zeros[4096] = {};
        while (left > 0) {
            const ssize_t n = ::write(fd, zeros, static_cast<std::size_t>(left < 4096 ? left : 4096));
            if (n <= 0)
                break; // full already
            left -= n;
        }
        ::close(fd);
        return true;
    }
    /// Frees what fill() took.
    void empty() { QFile::remove(filePath(QStringLiteral(".filler"))); }

private:
    QTemporaryDir m_folder;
    QString m_skip;
    bool m_mounted = false;
};

} // namespace testsupport
