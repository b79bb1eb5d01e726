// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/refusal.h"

#include "store/datasource.h"

namespace store {

// Turns a write refused by a row conflict into a DataError with a Portuguese message, and does not
// return normally. The conflict's item is mapped to a table row, values found in the database go
// to `reread`, and only then is the message for the kind of write thrown, since the throw ends the
// function.
void throwRefusal(WriteKind kind, const QString& what, const RowConflict& conflict, const QVector<int>& updateRows,
                  const QList<int>& deleteRows, const std::function<void(int, const QVector<QVariant>&)>& reread)
{
    const QString changed = what + QStringLiteral(":\n") + DataSource::rowChangedElsewhere(conflict.byWhom);
    // `item` is a position in one of the two lists, not a table row: with deleteRows {4, 7} and
    // item 1 the row is 7. A position outside the list gives -1.
    const int index = (conflict.deleteItem ? deleteRows : updateRows).value(conflict.item, -1);
    if (index < 0) // not an item of the write: no row to show
        throw DataError(changed + QStringLiteral(". Nada foi gravado."));
    // Without current values there is nothing to hand over, so the row is left as it was.
    if (conflict.current)
        reread(index, *conflict.current);
    if (kind == WriteKind::RowChanges) {
        // Who wrote it, as the first sentence says: another user of a server, or another program.
        const QString writer = conflict.byWhom.isEmpty() ? QStringLiteral("o outro programa") : QStringLiteral("o outro usuário");
        throw DataError(changed
                        + (conflict.current
                               ? QStringLiteral(". Nada foi gravado. A linha mostra agora o que %1 gravou, "
                                                "e o que você digitou continua nela: saia da linha para gravá-lo "
                                                "por cima, ou tecle Esc para desistir.")
                                     .arg(writer)
                               : QStringLiteral(". Nada foi gravado. A linha não está mais no conjunto; "
                                                "o que você digitou continua nela: tecle Esc para desistir "
                                                "e leia o conjunto de novo.")));
    }
    if (kind != WriteKind::Deletion) {
        throw DataError(changed
                        + QStringLiteral(" (linha %1 da tabela). Nada foi gravado; a linha mostra agora o que o "
                                         "arquivo guarda.")
                              .arg(index + 1));
    }
    // Starts at 1 for the conflict's own row, already handled above.
    int refused = 1;
    for (const RefusedDelete& also : conflict.alsoRefused) {
        // Entries outside the list are neither reread nor counted.
        if (also.item < 0 || also.item >= deleteRows.size())
            continue;
        if (also.current)
            reread(deleteRows.at(also.item), *also.current);
        // Counted even without current values.
        ++refused;
    }
    // Rows count from 0 here and from 1 in the message: index 4 alone reads "a linha 5", while two
    // more refusals give "3 das linhas".
    const QString rows =
        refused == 1 ? QStringLiteral("a linha %1").arg(index + 1) : QStringLiteral("%1 das linhas").arg(refused);
    throw DataError(changed
                    + QStringLiteral(" (%1). Nenhuma linha foi apagada; leia o conjunto de novo para ver o que o "
                                     "arquivo guarda agora.")
                          .arg(rows));
}

} // namespace store
