// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/format.h"

#include "chart/automation/constants.h"
#include "chart/exporterror.h"
#include "chart/palette.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace chart {

// Reads and rewrites parts of the text of titles and labels, and holds the settings of lines and
// fills. A Characters object stores a position, not a text: each read or write goes through its
// owner, which it keeps alive. The owner must itself be held by a shared_ptr, as
// shared_from_this() requires. The setters of Border and Interior check a value before storing it,
// so a refused one leaves the old setting.
std::shared_ptr<chart::Characters> TextHolder::Characters()
{
    return std::make_shared<chart::Characters>(shared_from_this(), 1, std::nullopt);
}

std::shared_ptr<chart::Characters> TextHolder::Characters(CharactersArgs args)
{
    if (args.start < 1 || args.Length < 0)
        throw ExportError(u"Characters(%1, %2): o início conta a partir de 1 e o comprimento não pode ser negativo."_s
                              .arg(args.start)
                              .arg(args.Length));
    return std::make_shared<chart::Characters>(shared_from_this(), args.start, int(args.Length));
}

Characters::Characters(std::shared_ptr<TextHolder> owner, int start, std::optional<int> length)
    : m_owner(std::move(owner)), m_start(start), m_length(length)
{
}

QString Characters::Text() const
{
    // Start 3 and length 2 on "abcdef" give "cd". A missing length becomes -1, which mid() takes
    // as the rest of the text.
    return m_owner->text().mid(m_start - 1, m_length.value_or(-1));
}

void Characters::setText(const QString& text)
{
    QString whole = m_owner->text();
    // Both bounds are cut to the text. On "abc" a start of 10 gives from 3 and count 0, so the new
    // text is appended.
    const qsizetype from = std::min<qsizetype>(m_start - 1, whole.size());
    const qsizetype count = m_length ? std::min<qsizetype>(*m_length, whole.size() - from) : whole.size() - from;
    whole.replace(from, count, text);
    // The run keeps its start and length: after writing "wxyz" over the first 2 characters of
    // "abc", the holder has "wxyzc" and Text() returns "wx".
    m_owner->setText(whole);
}

namespace {

bool isColorIndex(std::int16_t value)
{
    return value == xlAutomatic || value == xlNone || paletteColour(value).has_value();
}

[[noreturn]] void refuse(const char16_t* member, std::int16_t value)
{
    throw ExportError(u"Valor %1 não aceito para %2."_s.arg(value).arg(QString::fromUtf16(member)));
}

} // namespace

// Stores the values unchecked; only the setters refuse, so callers must pass valid constants.
Border::Border(std::int16_t colorIndex, std::int16_t weight, std::int16_t lineStyle)
    : m_colorIndex(colorIndex), m_weight(weight), m_lineStyle(lineStyle)
{
}

void Border::setColorIndex(std::int16_t value)
{
    if (!isColorIndex(value))
        refuse(u"Border.ColorIndex", value);
    m_colorIndex = value;
}

void Border::setWeight(std::int16_t value)
{
    if (value != xlHairline && value != xlThin && value != xlMedium && value != xlThick)
        refuse(u"Border.Weight", value);
    m_weight = value;
}

void Border::setLineStyle(std::int16_t value)
{
    switch (value) {
    case xlContinuous: case xlDash: case xlDot: case xlDashDot: case xlDashDotDot:
    case xlNone: case xlAutomatic:
        m_lineStyle = value;
        return;
    default:
        refuse(u"Border.LineStyle", value);
    }
}

Interior::Interior(std::int16_t colorIndex) : m_colorIndex(colorIndex) {}

void Interior::setColorIndex(std::int16_t value)
{
    if (!isColorIndex(value))
        refuse(u"Interior.ColorIndex", value);
    m_colorIndex = value;
}

} // namespace chart
