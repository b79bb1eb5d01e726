// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace chart {

class Characters;

/// Arguments of Characters(start, Length), by name: the first character (from 1) and
/// how many.
struct CharactersArgs {
    std::int16_t start;
    std::int16_t Length;
};

/// An object that carries a text: chart title, axis title, data label.
class TextHolder : public std::enable_shared_from_this<TextHolder> {
public:
    virtual ~TextHolder() = default;

    /// The whole text as the object shows it.
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;

    /// All of the text.
    std::shared_ptr<chart::Characters> Characters();
    /// Part of the text. Throws ExportError for a start below 1 or a negative length.
    std::shared_ptr<chart::Characters> Characters(CharactersArgs args);
};

/// A run of characters of a text holder; it reads and writes the holder's text.
class Characters {
public:
    /// `length` empty: to the end of the text.
    Characters(std::shared_ptr<TextHolder> owner, int start, std::optional<int> length);

    QString Text() const;
    /// Replaces the run by `text`; the rest of the holder's text is left as it is. A start
    /// past the end appends.
    void setText(const QString& text);

private:
    std::shared_ptr<TextHolder> m_owner;
    int m_start;
    std::optional<int> m_length;
};

/// The line around an object or of a series. Setters throw ExportError for a value
/// outside the spreadsheet's constants.
class Border {
public:
    Border(std::int16_t colorIndex, std::int16_t weight, std::int16_t lineStyle);

    std::int16_t ColorIndex() const { return m_colorIndex; }
    /// xlAutomatic, xlNone or a palette index 1 to 56.
    void setColorIndex(std::int16_t value);
    std::int16_t Weight() const { return m_weight; }
    /// xlHairline, xlThin, xlMedium or xlThick.
    void setWeight(std::int16_t value);
    std::int16_t LineStyle() const { return m_lineStyle; }
    /// xlContinuous, xlDash, xlDot, xlDashDot, xlDashDotDot, xlNone or xlAutomatic.
    void setLineStyle(std::int16_t value);

private:
    std::int16_t m_colorIndex;
    std::int16_t m_weight;
    std::int16_t m_lineStyle;
};

/// The fill of an object.
class Interior {
public:
    explicit Interior(std::int16_t colorIndex);

    std::int16_t ColorIndex() const { return m_colorIndex; }
    /// xlAutomatic, xlNone or a palette index 1 to 56; throws ExportError otherwise.
    void setColorIndex(std::int16_t value);

private:
    std::int16_t m_colorIndex;
};

} // namespace chart
