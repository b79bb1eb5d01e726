// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clipboard.h"

#include "store/datasource.h"
#include "store/number.h"
#include "store/csv.h"
#include "ui/stationmodel.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <string_view>
#include <utility>

namespace ui {

using store::NumberInput;
using store::parseNumber;
using store::stationColumns;

namespace {
/// `special` lists the characters that make a field quoted.
QString quotedIfNeeded(const QString& field, const QString& special)
{
    if (std::none_of(field.begin(), field.end(), [&](QChar c) { return special.contains(c); }))
        return field;
    QString s = field;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString joined(const QVector<QStringList>& cells, QChar separator, const QString& special, const QString& lineEnd)
{
    QString out;
    for (const QStringList& line : cells) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (i > 0)
                out += separator;
            out += quotedIfNeeded(line.at(i), special);
        }
        out += lineEnd;
    }
    return out;
}

/// Splits with one separator, honouring quotes.
QVector<QStringList> split(const QString& text, QChar separator)
{
    QVector<QStringList> lines;
    QStringList line;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool fieldStart = true;  // nothing of the current field read yet
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == separator) {
            line << field;
            field.clear();
            fieldStart = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            line << field;
            lines << line;
            line.clear();
            field.clear();
            fieldStart = true;
        } else {
            field += c;
            fieldStart = false;
        }
    }
    if (!fieldStart || !line.isEmpty() || !field.isEmpty())
        lines << (line << field);
    return lines;
}

/// Whether a character occurs in the text outside quoted fields.
bool occursUnquoted(const QString& text, QChar wanted)
{
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == wanted)
            return true;
    }
    return false;
}

/// A header field compared without letter case, accents or runs of spaces.
QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D).toLower().simplified();
    QString out;
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    }
    return out;
}

/// The grid column a header field names, or -1.
int headerColumn(const QString& field)
{
    const QString f = folded(field);
    for (int c = 0; c < StationModel::ColumnCount; ++c) {
        if (f == folded(stationColumns().at(c)) || f == folded(StationModel::caption(c)))
            return c;
    }
    return -1;
}

bool isNumeric(int column)
{
    return column == 3 || column == 4;
}
} // namespace

QString toTabText(const QVector<QStringList>& cells)
{
    // Only what must be: a spreadsheet reads a quoted number as text.
    return joined(cells, QLatin1Char('\t'), QStringLiteral("\t\"\r\n"), QStringLiteral("\n"));
}

QString toCsvText(const QVector<QStringList>& cells, const QLocale& locale)
{
    const QChar separator = locale.decimalPoint() == QLatin1String(",") ? QLatin1Char(';') : QLatin1Char(',');
    // A tab, and a ";" in comma-separated text, are quoted too, so that a reader never
    // takes the text for tab- or semicolon-separated.
    const QString special = separator == QLatin1Char(';') ? QStringLiteral(";\t\"\r\n") : QStringLiteral(",;\t\"\r\n");
    // Texts that start like a formula get the apostrophe that keeps a spreadsheet from
    // running them; the tab text stays as the cells are, for pasting into other programs.
    QVector<QStringList> guarded = cells;
    for (QStringList& line : guarded)
        for (QString& field : line)
            field = QString::fromStdString(store::csv::formulaGuarded(field.toStdString()));
    return joined(guarded, separator, special, QStringLiteral("\r\n"));
}

void TabTextWriter::addField(const QString& field)
{
    if (!m_lineStart)
        m_text += '\t';
    m_lineStart = false;
    const bool special = std::any_of(field.begin(), field.end(), [](QChar c) {
        return c == QLatin1Char('\t') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    if (!special) {
        m_text += field.toUtf8();
        return;
    }
    QString s = field;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    m_text += '"';
    m_text += s.toUtf8();
    m_text += '"';
}

void TabTextWriter::addUtf8Field(const QByteArray& field)
{
    const bool special = std::any_of(field.begin(), field.end(), [](char c) {
        return c == '\t' || c == '"' || c == '\r' || c == '\n';
    });
    if (special) {
        addField(QString::fromUtf8(field));
        return;
    }
    if (!m_lineStart)
        m_text += '\t';
    m_lineStart = false;
    m_text += field;
}

void TabTextWriter::endLine()
{
    m_text += '\n';
    m_lineStart = true;
}

QByteArray TabTextWriter::take()
{
    m_lineStart = true;
    return std::exchange(m_text, QByteArray());
}

QByteArray csvFromTabText(const QByteArray& tabText, const QLocale& locale)
{
    const char separator = locale.decimalPoint() == QLatin1String(",") ? ';' : ',';
    const std::string_view special = separator == ';' ? std::string_view(";\t\"\r\n") : std::string_view(",;\t\"\r\n");
    QByteArray out;
    out.reserve(tabText.size() + tabText.size() / 8);
    std::string field;
    const auto put = [&] {
        const std::string guarded = store::csv::formulaGuarded(field);
        if (guarded.find_first_of(special) == std::string::npos) {
            out.append(guarded.data(), qsizetype(guarded.size()));
        } else {
            out += '"';
            for (const char c : guarded) {
                if (c == '"')
                    out += '"';
                out += c;
            }
            out += '"';
        }
        field.clear();
    };
    const char* p = tabText.constData();
    const char* const end = p + tabText.size();
    while (p < end) {
        // One field: quoted (with "" for a quote) or up to the next tab or line end.
        if (*p == '"') {
            for (++p; p < end; ++p) {
                if (*p == '"') {
                    if (p + 1 < end && p[1] == '"') {
                        field += '"';
                        ++p;
                    } else {
                        ++p;
                        break;
                    }
                } else {
                    field += *p;
                }
            }
        }
        const char* stop = p;
        while (stop < end && *stop != '\t' && *stop != '\n')
            ++stop;
        field.append(p, std::size_t(stop - p));
        put();
        if (stop < end && *stop == '\t') {
            out += separator;
            p = stop + 1;
        } else {
            out += "\r\n";
            p = stop + 1;
        }
    }
    return out;
}

CellsMimeData::CellsMimeData(QByteArray tabText, const QLocale& locale)
    : m_tab(std::move(tabText))
    , m_locale(locale)
{
}

CellsMimeData::~CellsMimeData()
{
    // Another program took the clipboard, or another copy replaced this one.
    const bool big = m_tab.size() > 1024 * 1024;
    m_tab = QByteArray();
    if (big)
        returnFreedMemory();
}

void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

QStringList CellsMimeData::formats() const
{
    return {QStringLiteral("text/plain"), QStringLiteral("text/csv")};
}

bool CellsMimeData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant CellsMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    Q_UNUSED(type); // bytes: Qt turns them into text where text is asked for
    if (mimeType == QLatin1String("text/plain"))
        return m_tab;
    if (mimeType == QLatin1String("text/csv"))
        return csvFromTabText(m_tab, m_locale); // made now: few programs ask for it
    return {};
}

namespace {
/// The lines, and the separator that split them.
std::pair<QVector<QStringList>, QChar> splitDetected(const QString& text, const QLocale& locale)
{
    const auto evenlySplit = [](const QVector<QStringList>& lines) {
        return !lines.isEmpty() && lines.first().size() > 1
            && std::all_of(lines.begin(), lines.end(), [&](const QStringList& l) { return l.size() == lines.first().size(); });
    };
    // The first separator that splits every line into the same number of fields wins;
    // else the first that occurs at all.
    const bool decimalComma = locale.decimalPoint() == QLatin1String(",");
    std::optional<std::pair<QVector<QStringList>, QChar>> fallback;
    for (const QChar separator : {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(',')}) {
        if (!occursUnquoted(text, separator))
            continue;
        QVector<QStringList> lines = split(text, separator);
        if (separator == QLatin1Char(',') && decimalComma) {
            // Under a decimal comma, "52,4" is a number and "Ponte,Claro,12.5" is CSV:
            // commas separate only when they split every line alike into over two fields.
            if (evenlySplit(lines) && lines.first().size() > 2)
                return {lines, separator};
            continue;
        }
        if (evenlySplit(lines))
            return {lines, separator};
        if (!fallback)
            fallback = {std::move(lines), separator};
    }
    return fallback ? *fallback : std::pair{split(text, QLatin1Char('\t')), QChar(QLatin1Char('\t'))};
}
} // namespace

QVector<QStringList> splitClipboardText(const QString& text, const QLocale& locale)
{
    return splitDetected(text, locale).first;
}

PasteRows readPaste(const QString& text, int startColumn, const QLocale& locale)
{
    PasteRows out;
    const auto [lines, separator] = splitDetected(text, locale);
    // Text whose fields a comma separates cannot use it for decimals: it comes from a
    // spreadsheet or a program that writes a dot, whatever the user's locale.
    const QLocale numbers = separator == QLatin1Char(',') ? QLocale::c() : locale;
    if (lines.isEmpty()) {
        out.error = QStringLiteral("A área de transferência não contém linhas para colar.");
        return out;
    }

    qsizetype first = 0;
    QVector<int> targets; // the grid column of each field, -1 when the field is ignored
    const QStringList& head = lines.first();
    bool header = lines.size() > 1 && std::any_of(head.begin(), head.end(), [](const QString& f) { return !f.trimmed().isEmpty(); });
    for (const QString& f : head)
        header = header && (f.trimmed().isEmpty() || headerColumn(f) >= 0);
    if (header) {
        first = 1;
        for (const QString& f : head) {
            const int c = f.trimmed().isEmpty() ? -1 : headerColumn(f);
            targets << (c == 0 ? -1 : c);
        }
    } else {
        qsizetype width = 0;
        for (const QStringList& l : lines)
            width = std::max(width, l.size());
        int start = startColumn;
        if (width >= StationModel::ColumnCount)
            start = 0;
        else if (start <= 0)
            start = 1;
        if (start + width > StationModel::ColumnCount) {
            out.error = QStringLiteral("O texto copiado tem %1 colunas, que não cabem a partir da coluna \"%2\".\n"
                                       "Nada foi colado.")
                            .arg(width)
                            .arg(StationModel::caption(start).simplified());
            return out;
        }
        for (int i = 0; i < width; ++i)
            targets << (start + i == 0 ? -1 : start + i);
    }

    out.rows.reserve(lines.size() - first);
    for (qsizetype n = first; n < lines.size(); ++n) {
        const QStringList& line = lines.at(n);
        if (line.size() > targets.size()) {
            out.rows.clear();
            out.blank.clear();
            out.error = QStringLiteral("A linha %1 do texto copiado tem %2 colunas; as outras linhas têm %3.\n"
                                       "Nada foi colado.")
                            .arg(n + 1)
                            .arg(line.size())
                            .arg(targets.size());
            return out;
        }
        std::array<std::optional<QVariant>, 5> row;
        out.blank << std::all_of(line.begin(), line.end(), [](const QString& f) { return f.trimmed().isEmpty(); });
        for (qsizetype i = 0; i < line.size(); ++i) {
            const int c = targets.at(i);
            if (c < 0)
                continue;
            const QString& field = line.at(i);
            if (isNumeric(c)) {
                NumberInput number = parseNumber(field, numbers);
                if (number.ok && !number.value.isNull() && number.value.toDouble() < 0)
                    number = {false, {}, QStringLiteral("\"%1\" é negativo; área e vazão não podem ser negativas").arg(field)};
                if (!number.ok) {
                    out.rows.clear();
                    out.blank.clear();
                    out.error = QStringLiteral("Linha %1, coluna \"%2\": %3.\nNada foi colado.")
                                    .arg(n + 1)
                                    .arg(StationModel::caption(c).simplified(), number.problem);
                    return out;
                }
                row[c] = number.value;
            } else {
                row[c] = field.isEmpty() ? QVariant() : QVariant(field);
            }
        }
        out.rows << row;
    }
    if (out.rows.isEmpty())
        out.error = QStringLiteral("O texto copiado só tem a linha de títulos; nada foi colado.");
    return out;
}

QString tableTextFromHtml(const QString& html)
{
    // Qt's own HTML reader takes the table apart as a browser would (rows, cells, spans,
    // entities); the first table of the fragment is the one copied.
    QTextDocument document;
    document.setHtml(html);
    QTextTable* table = nullptr;
    for (QTextBlock block = document.begin(); block.isValid() && !table; block = block.next())
        table = QTextCursor(block).currentTable();
    if (!table)
        return {};
    QVector<QStringList> cells;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList line;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // A cell spanning several columns is its text once, then empty cells.
            const bool first = cell.row() == r && cell.column() == c;
            QString text;
            if (first) {
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                text = cursor.selectedText().replace(QChar::ParagraphSeparator, u' ').replace(QChar::LineSeparator, u' ')
                           .replace(QChar::Nbsp, u' ').simplified();
            }
            line << text;
        }
        cells << line;
    }
    return toTabText(cells);
}

} // namespace ui
