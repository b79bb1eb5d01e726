// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace chartwindow {

/// What "Salvar como..." writes: the whole workbook, or the chart alone as an image or a page.
enum class SaveFormat { Workbook, Png, Svg, Pdf };

/// The file types the save dialog offers, the workbook first; the chart's types only
/// `withChart`.
QStringList saveFilters(bool withChart);

/// The format of a file the user chose: the name's own suffix when it is one of the types
/// offered, else the type chosen in the dialog, whose suffix is then added to `fileName`.
SaveFormat saveFormatFor(QString& fileName, const QString& chosenFilter, bool withChart);

} // namespace chartwindow
