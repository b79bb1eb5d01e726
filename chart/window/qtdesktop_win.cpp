// SPDX-License-Identifier: GPL-3.0-or-later
// The spreadsheet application on Windows: the one the .xlsx file association names,
// and the file opened through it (ShellExecute), as Explorer opens it.
#include "chart/window/qtdesktop.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

/// Calls `done` from the event loop, as the Linux forms answer from a process's end.
void later(QObject* context, std::function<void()> done)
{
    const QPointer<QObject> alive(context);
    QTimer::singleShot(0, [alive, done = std::move(done)] {
        if (alive)
            done();
    });
}

} // namespace

void QtDesktop::findSpreadsheet(QObject* context, std::function<void(const QString&)> done)
{
    wchar_t name[512];
    DWORD size = DWORD(std::size(name));
    const bool found = AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_FRIENDLYAPPNAME, L".xlsx", nullptr,
                                         name, &size) == S_OK;
    const QString application = found ? QString::fromWCharArray(name).trimmed() : QString();
    later(context, [done, application] { done(application); });
}

void QtDesktop::openInSpreadsheet(QObject* context, const QString& path, std::function<void(const QString&)> done)
{
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    QString error;
    if (result <= 32)
        error = result == SE_ERR_NOASSOC
                    ? u"A planilha não pôde ser aberta: nenhum programa está associado a arquivos .xlsx."_s
                    : u"A planilha não pôde ser aberta (erro %1 do Windows)."_s.arg(qint64(result));
    later(context, [done, error] { done(error); });
}

} // namespace chartwindow
