// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/recentfiles.h"

#include <QSettings>

namespace app {

namespace {

// Keeps a short list of paths under one settings key. Changes read the cleaned list, edit it and
// write it back whole.
const QString key = QStringLiteral("bancosRecentes");

void store(const QStringList& paths)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quelvar"), QStringLiteral("Quelvar"));
    s.setValue(key, paths);
    s.sync();
}

} // namespace

QStringList RecentFiles::paths()
{
    const QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quelvar"), QStringLiteral("Quelvar"));
    QStringList list = s.value(key).toStringList();
    // Blanks and duplicates go before the cut, so they take none of the four places.
    list.removeAll(QString());
    list.removeDuplicates();
    return list.mid(0, kept);
}

void RecentFiles::add(const QString& path)
{
    QStringList list = paths();
    // With A, B, C, D stored, adding C gives C, A, B, D.
    list.removeAll(path);
    list.prepend(path);
    store(list.mid(0, kept));
}

void RecentFiles::remove(const QString& path)
{
    QStringList list = paths();
    list.removeAll(path);
    store(list);
}

} // namespace app
