// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QMimeData>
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

/// Tab-separated text as toTabText() makes it, built a field at a time into UTF-8, so
/// that a copy of many rows holds only its text, never a list of its cells.
class TabTextWriter {
public:
    void reserve(qsizetype bytes) { m_text.reserve(bytes); }
    void addField(const QString& field);
    /// A field given in UTF-8.
    void addUtf8Field(const QByteArray& field);
    void endLine();
    qsizetype size() const { return m_text.size(); }
    /// The text so far; the writer is empty afterwards.
    QByteArray take();

private:
    QByteArray m_text;
    bool m_lineStart = true;
};

/// The CSV text (toCsvText()) of the cells that a tab-separated text (toTabText()) holds,
/// both in UTF-8.
QByteArray csvFromTabText(const QByteArray& tabText, const QLocale& locale = QLocale());

/// What a copy puts on the clipboard: the tab-separated text, and the CSV made from it
/// only when a program asks for it; both are gone once another program takes the clipboard.
class CellsMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit CellsMimeData(QByteArray tabText, const QLocale& locale = QLocale());
    ~CellsMimeData() override;
    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray m_tab;
    QLocale m_locale;
};

/// Gives the memory a big copy freed back to the system: the C library keeps freed
/// room below the size it last gave back for later use, tens of megabytes after a copy.
void returnFreedMemory();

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
