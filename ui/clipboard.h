#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <array>
#include <optional>

namespace ui {

/// Cells as tab-separated lines, as spreadsheets put them on the clipboard: a field
/// holding a tab, a line break or a quote is quoted, lines end with "\n".
QString toTabText(const QVector<QStringList>& cells);

/// Cells as CSV in the locale's dialect: ";" between fields where the decimal
/// separator is a comma, "," elsewhere; lines end with "\r\n".
QString toCsvText(const QVector<QStringList>& cells, const QLocale& locale = QLocale());

/// Splits clipboard text into lines of fields: tab-separated, or CSV with ";" or ","
/// (a "," counts as a separator only when it cannot be a decimal comma of the
/// locale); quoted fields may hold separators, quotes ("") and line breaks; CRLF, LF
/// or CR end a line, and a final line break adds no empty line.
QVector<QStringList> splitClipboardText(const QString& text, const QLocale& locale = QLocale());

/// The cells of the first table in an HTML fragment (a table copied from a web page or
/// an office program that offers only HTML) as tab-separated lines; empty when it holds
/// no table.
QString tableTextFromHtml(const QString& html);

/// Clipboard lines read as station rows, checked and ready to write.
struct PasteRows {
    /// One entry per pasted line: the value for each grid column it fills
    /// (nome is never filled: a pasted row always belongs to the current set).
    QVector<std::array<std::optional<QVariant>, 5>> rows;
    /// For each entry of `rows`, whether its line was blank (nothing but spaces and
    /// separators): a paste that adds rows adds none for it.
    QVector<bool> blank;
    /// Empty when every value was accepted; otherwise why (line and column named)
    /// and `rows` is empty.
    QString error;
};

/// Reads clipboard text for a paste whose current cell is in `startColumn`. A first
/// line of column names or grid captions (any letter case, accents or not) is a
/// header and decides which column each field goes to; without one, lines of five
/// fields are whole rows and narrower lines fill from `startColumn` rightwards (from
/// posto when that is nome). Empty fields are NULL; numbers are read as typing reads
/// them (with a decimal dot in comma-separated text) and must not be negative. All or nothing: the first bad value gives `error`.
PasteRows readPaste(const QString& text, int startColumn, const QLocale& locale = QLocale());

} // namespace ui
