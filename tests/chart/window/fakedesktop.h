// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/window/desktop.h"

#include <QPrinter>
#include <QString>
#include <QStringList>

#include <functional>

/// A desktop that answers for the user: the file name and type to save as, the printer set
/// up as a PDF file, the spreadsheet application found, and the files it opened.
class FakeDesktop : public chartwindow::Desktop {
public:
    struct Script {
        QString saveTo;          // empty: the user cancels the dialog
        QString saveFilter;      // the file type chosen; empty: the one offered
        QString printTo;         // a PDF file; empty: the user cancels printing
        QString spreadsheet;     // the application found; empty: none registered
        QString openerError;     // what the opener answers
        QStringList offered;     // the file types the dialog offered
        QString suggested;       // the name it suggested
        QStringList opened;      // files handed to the opener
    };

    explicit FakeDesktop(Script* script) : m_script(script) {}

    QString saveFileName(QWidget*, const QString& suggested, const QStringList& filters, QString* chosenFilter) override
    {
        m_script->offered = filters;
        m_script->suggested = suggested;
        if (!m_script->saveFilter.isEmpty())
            *chosenFilter = m_script->saveFilter;
        return m_script->saveTo;
    }
    bool setUpPrinter(QWidget*, QPrinter& printer) override
    {
        if (m_script->printTo.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_script->printTo);
        return true;
    }
    void findSpreadsheet(QObject*, std::function<void(const QString&)> done) override { done(m_script->spreadsheet); }
    void openInSpreadsheet(QObject*, const QString& path, std::function<void(const QString&)> done) override
    {
        m_script->opened << path;
        done(m_script->openerError);
    }

private:
    Script* m_script;
};
