// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/labeltext.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

/// A power equation line: anything up to an "x", then a number in General format
/// ("-0,3123", "2", "3E-05") and nothing after it.
const QRegularExpression& powerLine()
{
    static const QRegularExpression re(u"^(.*x)([-+]?[0-9]+(?:,[0-9]+)?(?:E[-+][0-9]+)?)$"_s);
    return re;
}

} // namespace

void writeTrendlineLabel(QTextDocument& document, const QString& text)
{
    document.clear();
    QTextCursor cursor(&document);
    const QTextCharFormat plain;
    QTextCharFormat raised;
    raised.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    const QStringList lines = text.split(QChar(10));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        const auto m = powerLine().match(lines[i]);
        if (m.hasMatch()) {
            cursor.insertText(m.captured(1), plain);
            cursor.insertText(m.captured(2), raised);
        } else {
            cursor.insertText(lines[i], plain);
        }
    }
}

} // namespace chartwindow
