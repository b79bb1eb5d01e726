// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/filedialogs.h"

#include <QFileDialog>

namespace app {

namespace {

// Two semicolons separate the filters, and the first is the one selected at the start. A filter
// only narrows what is listed, so a returned path may have another suffix.
const QString databases = QStringLiteral("Bancos de dados (*.mdb *.sqlite *.db);;Todos os arquivos (*)");
const QString csvFiles = QStringLiteral("Arquivos CSV (*.csv *.txt);;Todos os arquivos (*)");

class QtFileDialogs : public FileDialogs {
public:
    QString openDatabase(QWidget* parent, const QString& folder) override
    {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Abrir banco de dados"), folder, databases);
    }
    QString newDatabase(QWidget* parent, const QString& folder) override
    {
        // Never a question about replacing: an existing file is refused afterwards.
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Novo banco de dados"), folder, databases, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    QString openCsv(QWidget* parent, const QString& folder) override
    {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Importar CSV"), folder, csvFiles);
    }
    // Qt's question about replacing stays on here, unlike in newDatabase: frmQuelvar's export
    // overwrites the returned path without asking again.
    QString saveCsv(QWidget* parent, const QString& suggested) override
    {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Exportar CSV"), suggested, csvFiles);
    }
};

} // namespace

// Built on the first call and kept until the program ends, so a window may hold its address for
// life.
FileDialogs& qtFileDialogs()
{
    static QtFileDialogs dialogs;
    return dialogs;
}

} // namespace app
