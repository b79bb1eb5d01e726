// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/clipboard.h"

#include <QString>
#include <QVector>

class QWidget;

namespace store {
class DataSource;
}

namespace ui {

class StationModel;

/// How a long copy shows itself: a progress dialog over `window` once it runs longer
/// than `showAfterMs`, which paints the window and takes Esc at least every `everyMs`.
struct CopyProgress {
    QWidget* window = nullptr;
    int showAfterMs = 100;
    int everyMs = 25;
};

/// Writes the text of whole rows of the set (ascending indices) into `text`: a row being
/// edited or added as the grid shows it, the others as the file holds them now, read in
/// one pass. False when the user cancelled (Esc) or the file could not be read (`error`
/// says why; empty when cancelled).
bool copyRows(store::DataSource& source, const StationModel& model, const QVector<int>& rows, TabTextWriter& text,
              const CopyProgress& how, QString* error);

} // namespace ui
