// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/savefile.h"

#include "store/stationfile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

/// The file a save at `path` writes: a link is followed to the file it names.
QString followed(const QString& path)
{
    QFileInfo file(path);
    // Each turn follows one link. The limit of 40 ends a circle of links, and a path that is still
    // a link after it is returned as it was given.
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.filePath();
}

} // namespace

QString cannotWrite(const QString& path, const QString& reason)
{
    return u"Não foi possível gravar \"%1\": %2."_s.arg(QDir::toNativeSeparators(path), reason);
}

QString reasonFor(const QString& path, int error)
{
    const QFileInfo target(path);
    if (target.isDir())
        return u"é uma pasta"_s;
    // Climbs to the nearest ancestor that exists, stopping at the root, which is its own parent.
    // For /a/b/c.png with only /a present, folder ends as /a, which differs from /a/b.
    QString folder = target.absolutePath();
    while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    // Tested before the comparison below: a plain file in the middle of the path also stops the
    // climb early and would be reported as a missing folder.
    if (!QFileInfo(folder).isDir())
        return u"o caminho passa por algo que não é uma pasta"_s;
    if (folder != target.absolutePath())
        return u"a pasta não existe"_s;
    if (!QFileInfo(folder).isWritable())
        return u"sem permissão para gravar na pasta"_s;
    if (target.exists() && !target.isWritable())
        return u"o arquivo está protegido contra gravação"_s;
    // The folder is known to exist by now, so ENOENT cannot be put down to a missing one.
    if (error == ENOENT)
        return u"a pasta não aceita arquivos novos"_s;
    // The same words for a system's refusal as everywhere else in the program.
    return QString::fromStdString(store::stationfile::systemReason(error));
}

QString saveWhole(const QString& path, const QByteArray& bytes, store::Placing placing)
{
    const QString target = placing == store::Placing::Replace ? followed(path) : path;
    const int error = store::writeWholeFile(target.toStdString(),
                                            std::string_view(bytes.constData(), std::size_t(bytes.size())), placing);
    // The reason is looked up at the file actually written, while the message names the path the
    // user chose.
    return error == 0 ? QString() : cannotWrite(path, reasonFor(target, error));
}

} // namespace chart
