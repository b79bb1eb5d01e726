// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTextDocument;

namespace chartwindow {

/// Fills `document` with the trendline label's text for display: one paragraph per line,
/// and in a power equation line ("y = 165,38x-0,3123") the number after the last "x"
/// raised as an exponent. Every character stays as the text has it, so the document's
/// plain text is the label's text.
void writeTrendlineLabel(QTextDocument& document, const QString& text);

} // namespace chartwindow
