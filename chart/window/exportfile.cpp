/*
 * Turns a station set's name and a time into the path of an export file that does not exist yet.
 * newExportPath builds the name through exportFileName, which takes its start from fileStem, then
 * counts upwards while the path is taken.
 */
#include "chart/window/exportfile.h"

#include <QDir>
#include <QFileInfo>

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

QString newExportPath(const QString& folder, const QString& setName, const QDateTime& when)
{
    const QDir dir(folder);
    const QString name = exportFileName(setName, when);
    QString path = dir.filePath(name);
    // chopped(5) drops ".xlsx" so the number goes before it: "agua-20240131-101500.xlsx", then
    // "agua-20240131-101500-2.xlsx".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(name.chopped(5) + QStringLiteral("-%1.xlsx").arg(n));
    return path;
}

} // namespace chartwindow
