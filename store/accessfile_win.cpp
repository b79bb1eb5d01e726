// SPDX-License-Identifier: GPL-3.0-or-later
// The old program's Access files on Windows: they are recognised by their header, so
// the program and quelvar-db say what the file is, but this build has no Access reader
// (libmdb) and refuses to read or convert them, saying where that can be done.
#include "store/accessfile.h"

#include "store/accessbackup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <windows.h>

namespace store::access {

namespace {

// tableNames, readTable, readStations, convert and convertInPlace all answer with this one text
// and leave their other arguments untouched.
const std::string refusal =
    "Esta versão do Quelvar para Windows não lê arquivos do Access do Quelvar antigo. "
    "Converta-o no Linux com \"quelvar-db convert ORIGEM.mdb DESTINO.mdb\" e use aqui o banco convertido.";

std::wstring wide(const std::string& utf8)
{
    // UTF-16 never needs more units than UTF-8 has bytes ("ã" is two bytes and one unit), so this
    // size is enough. The resize below trims it to what was written, and an empty or failed
    // conversion gives an empty string.
    std::wstring out(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), int(out.size()));
    out.resize(std::size_t(n > 0 ? n : 0));
    return out;
}

bool exists(const std::string& path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

FileKind detect(const std::string& path)
{
    std::FILE* file = _wfopen(wide(path).c_str(), L"rb");
    if (!file)
        return FileKind::Unreadable;
    // 24 bytes cover the 4 leading bytes, the 16 of the engine name and the 4 of the version.
    unsigned char header[0x18] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    // Must be asked before fclose. It separates a read error (Unreadable) from a file that is
    // merely too short (Other).
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        return FileKind::Unreadable;
    if (got < sizeof header || header[0] != 0 || header[1] != 1 || header[2] != 0 || header[3] != 0)
        return FileKind::Other;
    const char* magic = reinterpret_cast<const char*>(header + 4);
    // The 16th byte compared is the literal's terminating zero, so a longer name with the same
    // beginning does not match.
    const bool jet = std::memcmp(magic, "Standard Jet DB", 16) == 0;
    const bool ace = std::memcmp(magic, "Standard ACE DB", 16) == 0;
    if (!jet && !ace)
        return FileKind::Other;
    // Little-endian: the bytes 01 00 00 00 give 1, which with the Jet name means Jet4.
    const std::uint32_t version = std::uint32_t(header[0x14]) | std::uint32_t(header[0x15]) << 8
        | std::uint32_t(header[0x16]) << 16 | std::uint32_t(header[0x17]) << 24;
    if (jet && version == 0)
        return FileKind::Jet3;
    if (jet && version == 1)
        return FileKind::Jet4;
    // Reached by every ACE file, whatever its version, and by Jet files with a version above 1.
    return FileKind::Newer;
}

bool tableNames(const std::string&, std::vector<std::string>&, std::string& error)
{
    error = refusal;
    return false;
}

bool readTable(const std::string&, const std::string&, Table&, std::string& error)
{
    error = refusal;
    return false;
}

bool readStations(const std::string&, std::vector<StationRow>&, std::string& error)
{
    error = refusal;
    return false;
}

std::string convert(const std::string&, const std::string&, std::vector<std::string>*)
{
    return refusal;
}

std::string freeBackupName(const std::string& path)
{
    return backupNameBeside(path, "/\\", exists);
}

Replacement convertInPlace(const std::string&, const std::string&)
{
    // The backup name stays empty because nothing was moved.
    return {refusal, {}};
}

} // namespace store::access
