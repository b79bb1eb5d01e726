// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/accessfile.h"

#include "store/accessbackup.h"

#include "store/accesschild.h"
#include "store/accesswire.h"
#include "store/stationfile.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <random>
#include <fcntl.h>
#include <string_view>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace store::access {

namespace {

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

using stationfile::syncFolder;
using stationfile::systemReason;

// "a.mdb" gives ".", "/a.mdb" gives "/" and "/d/a.mdb" gives "/d", so the result can be opened or
// have a name appended to it.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The version field of a Jet header: 0 for Jet 3, 1 for Jet 4.
constexpr std::uint32_t jetVersion3 = 0;
constexpr std::uint32_t jetVersion4 = 1;

std::uint32_t readUint32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::string damaged(const std::string& path, const std::string& why)
{
    return "O arquivo está danificado: a leitura do banco do Access " + quoted(path) + " " + why + ".";
}

// What is checked before libmdb sees a byte of the file: its kind, and that it is made
// of whole pages (a file cut short mid-page sends libmdb reading past its end).
std::string checkBeforeReading(const std::string& path, std::uint64_t& size)
{
    const FileKind kind = detect(path);
    if (kind == FileKind::Unreadable)
        return "Não foi possível ler o arquivo " + quoted(path) + ": " + systemReason(errno) + ".";
    if (kind == FileKind::Other)
        return "O arquivo " + quoted(path) + " não é um banco do Access.";
    if (kind == FileKind::Newer)
        return "O arquivo " + quoted(path)
            + " é de uma versão do Access mais nova que a do Quelvar antigo e não pode ser convertido.";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return "Não foi possível ler o arquivo " + quoted(path) + ": " + systemReason(errno) + ".";
    size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t page = kind == FileKind::Jet3 ? 2048 : 4096;
    if (size < page || size % page != 0)
        return "O arquivo está danificado: " + quoted(path) + " tem " + std::to_string(size)
            + " bytes, o que não é um número inteiro de páginas do Access (de " + std::to_string(page)
            + " bytes); o arquivo foi cortado?";
    return {};
}

// The reader's limits for a file of `size` bytes. libmdb read the 3 MB of the largest
// real file in well under a second; a minute and more of processor time is a loop.
ReaderLimits limitsFor(std::uint64_t size)
{
    ReaderLimits limits;
    limits.cpuSeconds = static_cast<unsigned>(30 + size / (1u << 20));
    // Texts grow when decoded to UTF-8 (a byte of Windows-1252 or of compressed
    // UCS-2 may become three); nothing in a file makes more than that.
    limits.outputBytes = static_cast<std::size_t>(std::min<std::uint64_t>((16u << 20) + 8 * size, 1ull << 31));
    return limits;
}

// Runs the reader on path and leaves what it wrote in stream; returns the error.
std::string readThroughReader(const std::string& path, std::vector<std::string> arguments, std::uint64_t& size,
                              std::string& stream)
{
    std::string error = checkBeforeReading(path, size);
    if (!error.empty())
        return error;
    const ReaderLimits limits = limitsFor(size);
    ReaderRun run = runReader(arguments, limits);
    switch (run.ending) {
    case ReaderRun::Ending::NotStarted:
        return "Não foi possível ler o banco do Access " + quoted(path)
            + ": o programa auxiliar quelvar-access-reader não foi encontrado ou não pôde ser iniciado "
              "(reinstale o Quelvar).";
    case ReaderRun::Ending::Signalled: return damaged(path, "foi interrompida por um erro");
    case ReaderRun::Ending::CpuLimit:
        return damaged(path, "passou de " + std::to_string(limits.cpuSeconds) + " s e foi interrompida");
    case ReaderRun::Ending::OutputLimit: return damaged(path, "deu mais dados do que o arquivo pode conter");
    case ReaderRun::Ending::Silent:
        return "Não foi possível ler o banco do Access " + quoted(path) + ": a leitura ficou parada por mais de "
            + std::to_string(limits.silentSeconds) + " s.";
    case ReaderRun::Ending::Exited: break;
    }
    if (run.exitCode != 0)
        return damaged(path, "foi interrompida por um erro");
    stream = std::move(run.out);
    return {};
}

std::string invalid(const std::string& path)
{
    return damaged(path, "deu dados inválidos");
}

// The rows of a table's stream after its header and columns, each of `columns` cells;
// `cell` takes each cell record and returns false for one it does not accept.
template <typename Cell>
std::string readRows(wire::Reader& in, const std::string& path, const std::string& table, std::uint32_t columns,
                     std::uint64_t recorded, std::size_t& count, Cell cell)
{
    wire::Record r;
    std::uint32_t inRow = 0;
    count = 0;
    while (in.next(r)) {
        if (r.tag == wire::End)
            break;
        if (r.tag == wire::RowEnd) {
            if (inRow != columns || ++count > recorded)
                return invalid(path);
            inRow = 0;
        } else if (inRow == columns || !cell(inRow, r)) {
            return invalid(path);
        } else {
            ++inRow;
        }
    }
    if (r.tag != wire::End || inRow != 0 || in.next(r) || !in.endedCleanly())
        return invalid(path);
    if (count != recorded)
        return "O banco do Access " + quoted(path) + " está danificado: a tabela " + quoted(table) + " tem "
            + std::to_string(recorded) + " linhas, mas só " + std::to_string(count) + " puderam ser lidas.";
    return {};
}

// The reader's own message, the first record of a stream, then the end.
std::string readerMessage(wire::Reader& in, const wire::Record& first, const std::string& path)
{
    const std::string message(first.text);
    wire::Record end;
    if (message.empty() || message.size() > 4096 || !in.next(end) || end.tag != wire::End || in.next(end)
        || !in.endedCleanly())
        return invalid(path);
    return message;
}

// The first record of a table's stream: the reader's own message, or a header that
// fits a file of `size` bytes. No row of a Jet file takes fewer than 6 bytes, its
// entry in the page's row table included.
std::string readHeader(wire::Reader& in, const std::string& path, std::uint64_t size, wire::Record& header)
{
    if (!in.next(header))
        return invalid(path);
    if (header.tag == wire::Error)
        return readerMessage(in, header, path);
    if (header.tag != wire::Header || header.columns > 4096 || header.rows > size / 6)
        return invalid(path);
    return {};
}

// Cleans up after conversions that were killed before they could: the temporary files
// ".quelvar-convert-PID-N" (and their "-journal") in folder that belong to this user
// and whose process is gone, or that nobody wrote for an hour.
void removeStaleTemporaries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    const std::string prefix = ".quelvar-convert-";
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(prefix))
            continue;
        std::string_view rest = name.substr(prefix.size());
        if (rest.ends_with("-journal"))
            rest.remove_suffix(8);
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size())
            continue;
        const auto digits = [](std::string_view s) {
            return s.find_first_not_of("0123456789") == std::string_view::npos;
        };
        if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)) || dash > 9)
            continue;
        const auto pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
        struct stat st;
        if (pid <= 0 || pid == ::getpid() || ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const bool gone = ::kill(pid, 0) != 0 && errno == ESRCH;
        if (gone || now - st.st_mtim.tv_sec > 3600)
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
}
// Builds the new database for target: the stations of source, in a complete file on the
// disk under a hidden name ".quelvar-convert-PID-N" beside target, which a later
// conversion removes should this process be killed first (removeStaleTemporaries).
std::string prepareConverted(const std::string& source, const std::string& target, stationfile::NewFile& file,
                             std::vector<std::string>* composed = nullptr)
{
    std::vector<StationRow> rows;
    std::string error;
    if (!readStations(source, rows, error))
        return error;
    // The program looks sets up by their names composed (an accent joined to its
    // letter); a name the old file holds with its accents apart keeps its set so.
    std::vector<std::string> changed;
    for (StationRow& row : rows) {
        auto* name = std::get_if<std::string>(&row[0]);
        if (!name)
            continue;
        std::string written = QString::fromStdString(*name).normalized(QString::NormalizationForm_C).toStdString();
        if (written == *name)
            continue;
        if (std::find(changed.begin(), changed.end(), written) == changed.end())
            changed.push_back(written);
        *name = std::move(written);
    }
    if (composed)
        *composed = std::move(changed);

    const auto fill = [&rows](sqlite3* db, stationfile::Failure& failure, std::string&) {
        // Inside the transaction that made the table: the file holds all rows or none.
        stationfile::RowWriter writer;
        if (!writer.prepare(db, failure))
            return false;
        // Each value with the type the reader gave it: a number, a text, or NULL.
        const auto cell = [](const Value& v) -> stationfile::Cell {
            if (const auto* d = std::get_if<double>(&v))
                return *d;
            if (const auto* t = std::get_if<std::string>(&v))
                return std::string_view(*t);
            return {};
        };
        for (const StationRow& row : rows) {
            if (!writer.add({cell(row[0]), cell(row[1]), cell(row[2]), cell(row[3]), cell(row[4])}, failure))
                return false;
        }
        return true;
    };
    std::random_device random;
    const auto name = [&random](const std::string& folder, int) {
        return folder + "/.quelvar-convert-" + std::to_string(::getpid()) + "-" + std::to_string(random());
    };
    const stationfile::Creation built = file.build(target, fill, name);
    // A failure is told under the name the user knows the new database by.
    const std::string what = "Não foi possível gravar o banco novo " + quoted(target) + ": ";
    switch (built.step) {
    case stationfile::Creation::Step::Done: return {};
    case stationfile::Creation::Step::Temporary:
        return "Não foi possível criar um arquivo na pasta " + quoted(built.folder) + ": " + systemReason(built.error) + ".";
    case stationfile::Creation::Step::Fill: return what + stationfile::engineReason(built.failure) + ".";
    case stationfile::Creation::Step::Close: return what + "o banco não pôde ser fechado.";
    case stationfile::Creation::Step::Invalid: return what + systemReason(ENOENT) + ".";
    case stationfile::Creation::Step::Sync:
    case stationfile::Creation::Step::Exists:
    case stationfile::Creation::Step::Link: break;
    }
    return what + systemReason(built.error) + ".";
}

// Makes a copy of source at target that never replaces anything, for file systems
// without hard links.
bool copyExclusive(const std::string& source, const std::string& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // write() may take fewer bytes than it was offered, so the rest is sent again from where
        // it stopped: with 65536 read and 4096 accepted, the next call starts at byte 4096.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    const int error = errno;
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    // close stands on the left of && so that it runs even after a failure; it can itself report a
    // late write error.
    ok = ::close(out) == 0 && ok;
    // A partial copy must not stay behind under a name that looks like a complete backup.
    if (!ok) {
        ::unlink(target.c_str());
        errno = error;
    }
    return ok;
}

// lstat does not follow links, so a symbolic link that points nowhere still counts as a taken
// name.
bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Tells whether a path still holds the same unmodified file: a replaced file differs in inode, one
// written in place in size or modification time. Giving the file another hard link changes
// neither, so the backup made by convertInPlace does not upset the comparison.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

FileKind detect(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return FileKind::Unreadable;
    unsigned char header[0x18] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    if (failed) {
        errno = error;
        return FileKind::Unreadable;
    }
    if (got < sizeof header || header[0] != 0 || header[1] != 1 || header[2] != 0 || header[3] != 0)
        return FileKind::Other;
    const char* magic = reinterpret_cast<const char*>(header + 4);
    const bool jet = std::memcmp(magic, "Standard Jet DB", 16) == 0;
    const bool ace = std::memcmp(magic, "Standard ACE DB", 16) == 0;
    if (!jet && !ace)
        return FileKind::Other;
    const std::uint32_t version = readUint32(header + 0x14);
    if (jet && version == jetVersion3)
        return FileKind::Jet3;
    if (jet && version == jetVersion4)
        return FileKind::Jet4;
    return FileKind::Newer;
}

bool tableNames(const std::string& path, std::vector<std::string>& names, std::string& error)
{
    std::uint64_t size = 0;
    std::string stream;
    error = readThroughReader(path, {"names", path}, size, stream);
    if (!error.empty())
        return false;
    wire::Reader in(stream);
    wire::Record r;
    std::vector<std::string> got;
    bool more = in.next(r);
    if (more && r.tag == wire::Error) {
        error = readerMessage(in, r, path);
        return false;
    }
    while (more && r.tag == wire::Text) {
        got.emplace_back(r.text);
        more = in.next(r);
    }
    if (!more || r.tag != wire::End || in.next(r) || !in.endedCleanly()) {
        error = invalid(path);
        return false;
    }
    names = std::move(got);
    return true;
}

bool readTable(const std::string& path, const std::string& name, Table& out, std::string& error)
{
    std::uint64_t size = 0;
    std::string stream;
    error = readThroughReader(path, {"table", path, name}, size, stream);
    if (!error.empty())
        return false;
    wire::Reader in(stream);
    wire::Record header;
    error = readHeader(in, path, size, header);
    if (!error.empty())
        return false;
    Table table;
    for (std::uint32_t i = 0; i < header.columns; ++i) {
        wire::Record c;
        if (!in.next(c) || c.tag != wire::Column) {
            error = invalid(path);
            return false;
        }
        table.columns.emplace_back(c.text);
        table.types.push_back(c.type);
    }
    std::vector<std::optional<std::string>> row;
    std::size_t count = 0;
    error = readRows(in, path, name, header.columns, header.rows, count, [&](std::uint32_t i, const wire::Record& r) {
        if (r.tag != wire::Null && r.tag != wire::Text)
            return false;
        if (i == 0)
            table.rows.emplace_back().reserve(header.columns);
        table.rows.back().push_back(r.tag == wire::Null ? std::nullopt : std::optional<std::string>(r.text));
        return true;
    });
    if (!error.empty())
        return false;
    out = std::move(table);
    return true;
}

bool readStations(const std::string& path, std::vector<StationRow>& rows, std::string& error)
{
    rows.clear();
    std::uint64_t size = 0;
    std::string stream;
    error = readThroughReader(path, {"stations", path}, size, stream);
    if (!error.empty())
        return false;
    wire::Reader in(stream);
    wire::Record header;
    error = readHeader(in, path, size, header);
    if (!error.empty())
        return false;
    if (header.columns != stationfile::columns.size()) {
        error = invalid(path);
        return false;
    }
    std::vector<StationRow> got;
    std::size_t count = 0;
    error = readRows(in, path, "quelvar", header.columns, header.rows, count, [&](std::uint32_t i, const wire::Record& r) {
        if (i == 0)
            got.emplace_back().reserve(stationfile::columns.size());
        switch (r.tag) {
        case wire::Null: got.back().emplace_back(std::monostate{}); return true;
        case wire::Number: got.back().emplace_back(r.number); return true;
        case wire::Text: got.back().emplace_back(std::string(r.text)); return true;
        default: return false;
        }
    });
    if (!error.empty())
        return false;
    rows = std::move(got);
    return true;
}

std::string convert(const std::string& source, const std::string& target, std::vector<std::string>* composed)
{
    if (exists(target))
        return "O arquivo " + quoted(target) + " já existe; a conversão não o substitui.";
    removeStaleTemporaries(folderOf(target));
    stationfile::NewFile file;
    std::string error = prepareConverted(source, target, file, composed);
    if (!error.empty())
        return error;
    // Never over a file that appeared at target meanwhile.
    const stationfile::Creation placed = file.place(target);
    if (placed.step == stationfile::Creation::Step::Exists)
        return "O arquivo " + quoted(target) + " já existe; a conversão não o substitui.";
    if (placed.step != stationfile::Creation::Step::Done)
        return "Não foi possível gravar " + quoted(target) + ": " + systemReason(placed.error) + ".";
    return {};
}

std::string freeBackupName(const std::string& path)
{
    return backupNameBeside(path, "/", exists);
}

Replacement convertInPlace(const std::string& path, const std::string& wantedBackup)
{
    Replacement result;
    struct stat before;
    if (::stat(path.c_str(), &before) != 0) {
        result.error = "Não foi possível ler o arquivo " + quoted(path) + ": " + systemReason(errno) + ".";
        return result;
    }
    removeStaleTemporaries(folderOf(path));
    stationfile::NewFile temporary;
    result.error = prepareConverted(path, path, temporary);
    if (!result.error.empty())
        return result;

    // The original gets its second name first (a hard link: the same bytes, nothing
    // copied); only then does the new file take the name. Neither step overwrites.
    // The new file is as accessible as the original was.
    ::chmod(temporary.path().c_str(), before.st_mode & 07777);

    std::string backup = wantedBackup.empty() ? freeBackupName(path) : wantedBackup;
    bool linked = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::link(path.c_str(), backup.c_str()) == 0) {
            linked = true;
            break;
        }
        const int failure = errno;
        if (failure == EEXIST) {
            backup = freeBackupName(path);
            continue;
        }
        if ((failure == EPERM || failure == ENOTSUP || failure == EMLINK) && copyExclusive(path, backup)) {
            linked = true;
            break;
        }
        if (errno == EEXIST) {
            backup = freeBackupName(path);
            continue;
        }
        result.error = "Não foi possível guardar o original como " + quoted(backup) + ": " + systemReason(errno) + ".";
        return result;
    }
    if (!linked) {
        result.error = "Não foi possível guardar o original como " + quoted(backup) + ".";
        return result;
    }
    syncFolder(path);

    struct stat now;
    if (::stat(path.c_str(), &now) != 0 || !sameFile(before, now)) {
        ::unlink(backup.c_str());
        result.error = "O arquivo " + quoted(path)
            + " foi alterado por outro programa durante a conversão; nada foi mudado. Tente de novo.";
        return result;
    }
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        const int failure = errno;
        ::unlink(backup.c_str());
        result.error = "Não foi possível pôr o banco novo no lugar de " + quoted(path) + ": " + systemReason(failure) + ".";
        return result;
    }
    temporary.release();
    syncFolder(path);
    result.backup = backup;
    return result;
}

} // namespace store::access
