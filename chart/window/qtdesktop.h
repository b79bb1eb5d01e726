// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/window/desktop.h"

namespace chartwindow {

/// The MIME type of an .xlsx workbook.
inline constexpr char XlsxMimeType[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

/// The desktop through Qt's dialogs and the freedesktop.org tools: the spreadsheet
/// application is the one `xdg-mime query default` names for .xlsx files, and files are
/// opened with `xdg-open`, whose exit status tells whether that worked.
class QtDesktop : public Desktop {
public:
    /// `mimeTool` and `opener` are the programs run in place of xdg-mime and xdg-open.
    explicit QtDesktop(QString mimeTool = QStringLiteral("xdg-mime"), QString opener = QStringLiteral("xdg-open"));

    QString saveFileName(QWidget* parent, const QString& suggested, const QStringList& filters,
                         QString* chosenFilter) override;
    bool setUpPrinter(QWidget* parent, QPrinter& printer) override;
    void findSpreadsheet(QObject* context, std::function<void(const QString& application)> done) override;
    void openInSpreadsheet(QObject* context, const QString& path, std::function<void(const QString& error)> done) override;

private:
    QString m_mimeTool;
    QString m_opener;
};

} // namespace chartwindow
