// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/rowcopy.h"

#include "store/datasource.h"
#include "store/rowcells.h"
#include "ui/stationmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProgressDialog>

#include <array>
#include <climits>

namespace ui {

using store::DataError;
using store::DataSource;

bool copyRows(DataSource& source, const StationModel& model, const QVector<int>& rows, TabTextWriter& text,
              const CopyProgress& how, QString* error)
{
    const QLocale locale;
    const int pending = model.pendingRow();
    const int count = source.recordCount();
    // A row being edited is copied as the grid shows it; the others as the file holds them.
    const auto fromGrid = [&](int r) {
        for (int c = 0; c < StationModel::ColumnCount; ++c)
            text.addField(model.data(model.index(r, c)).toString());
        text.endLine();
    };
    QVector<int> fromFile;
    fromFile.reserve(rows.size());
    for (int r : rows) {
        if (r < count && r != pending)
            fromFile.push_back(r);
    }
    std::array<int, StationModel::ColumnCount> columns{};
    for (int c = 0; c < StationModel::ColumnCount; ++c)
        columns[std::size_t(c)] = source.stationColumnIndex(c);

    // A long copy shows how far it got, keeps the window painted and stops on Esc.
    QProgressDialog progress(QStringLiteral("Copiando %1 linhas…").arg(rows.size()), QStringLiteral("Cancelar"), 0,
                             int(rows.size()), how.window);
    progress.setWindowTitle(QStringLiteral("Quelvar"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(how.showAfterMs);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    QElapsedTimer clock;
    clock.start();
    qint64 nextStep = std::min(how.showAfterMs, how.everyMs);
    int done = 0;
    auto next = rows.cbegin();
    const auto upTo = [&](int r) { // the rows the grid gives, before row r
        for (; next != rows.cend() && *next < r; ++next) {
            if (*next >= count || *next == pending) {
                fromGrid(*next);
                ++done;
            }
        }
    };
    try {
        QByteArray cell;
        const QByteArray decimal = locale.decimalPoint().toUtf8();
        source.readRows(fromFile, [&](int r, const store::RowCells* cells) {
            upTo(r);
            for (const int c : columns) {
                if (cells && c >= 0)
                    cells->text(c, cell, decimal);
                else
                    cell.resize(0);
                text.addUtf8Field(cell);
            }
            text.endLine();
            if (next != rows.cend() && *next == r)
                ++next;
            // Room for the rest, guessed from the first rows with a margin: room not written
            // to takes no memory, while a text grown past its room is copied whole.
            if (++done == 256 && text.size() > 0)
                text.reserve(text.size() / done * qsizetype(rows.size()) * 3 / 2 + text.size());
            if ((done & 1023) == 0 && clock.elapsed() >= nextStep) {
                const bool shown = progress.isVisible();
                progress.setValue(done); // paints the window, and takes Esc, once the dialog shows
                if (!shown) // till then the window paints, and nothing typed runs
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                nextStep = clock.elapsed() + how.everyMs;
                if (progress.wasCanceled())
                    return false;
            }
            return true;
        });
    } catch (const DataError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    if (progress.wasCanceled()) {
        text.take();
        returnFreedMemory();
        return false;
    }
    upTo(INT_MAX);
    return true;
}

} // namespace ui
