// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/qtdesktop.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace chartwindow {

#ifndef _WIN32
namespace {

/// The name a desktop entry gives its application, in the user's language where it has
/// one: what a user knows it by, not the entry's file name. Without the entry, its file
/// name without ".desktop".
QString applicationName(const QString& entry)
{
    QString fallback = entry;
    if (fallback.endsWith(u".desktop"_s))
        fallback.chop(8);
    if (entry.isEmpty() || entry.contains(u'/'))
        return fallback;
    QFile file(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fallback;
    const QString language = QLocale().name(); // "pt_BR"
    const QStringList keys = {u"Name["_s + language + u']', u"Name["_s + language.section(u'_', 0, 0) + u']', u"Name"_s};
    QString names[3];
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]"_s;
        else if (inEntry)
            for (int k = 0; k < 3; ++k)
                if (line.startsWith(keys[k]) && line.mid(keys[k].size()).trimmed().startsWith(u'=') && names[k].isEmpty())
                    names[k] = line.mid(line.indexOf(u'=') + 1).trimmed();
    }
    for (const QString& name : names)
        if (!name.isEmpty())
            return name;
    return fallback;
}

} // namespace
#endif

QtDesktop::QtDesktop(QString mimeTool, QString opener) : m_mimeTool(std::move(mimeTool)), m_opener(std::move(opener)) {}

QString QtDesktop::saveFileName(QWidget* parent, const QString& suggested, const QStringList& filters,
                                QString* chosenFilter)
{
    return QFileDialog::getSaveFileName(parent, u"Salvar como"_s, suggested, filters.join(u";;"_s), chosenFilter);
}

bool QtDesktop::setUpPrinter(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(u"Imprimir"_s);
    return dialog.exec() == QDialog::Accepted;
}

#ifndef _WIN32 // Windows: qtdesktop_win.cpp, by the file association
void QtDesktop::findSpreadsheet(QObject* context, std::function<void(const QString&)> done)
{
    // Not a child of the context: a window deletes its children while it is still
    // half itself, and a process dying then would answer into it. The query is stopped
    // and let go when the context goes instead.
    auto* query = new QProcess;
    const QPointer<QObject> alive(context);
    QObject::connect(context, &QObject::destroyed, query, [query] {
        query->disconnect();
        query->kill();
        query->waitForFinished(1000); // reaped at once after a kill
        query->deleteLater();
    });
    auto answered = std::make_shared<bool>(false);
    const auto answer = [query, alive, answered, done](const QString& application) {
        if (*answered)
            return;
        *answered = true;
        query->deleteLater();
        if (alive)
            done(application);
    };
    QObject::connect(query, &QProcess::finished, query, [query, answer](int code, QProcess::ExitStatus status) {
        const QString name = QString::fromLocal8Bit(query->readAllStandardOutput()).trimmed();
        answer(status == QProcess::NormalExit && code == 0 ? applicationName(name.section(u'\n', 0, 0).trimmed()) : QString());
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            answer(QString());
    });
    query->setStandardErrorFile(QProcess::nullDevice());
    query->start(m_mimeTool, {u"query"_s, u"default"_s, QString::fromLatin1(XlsxMimeType)});
}

void QtDesktop::openInSpreadsheet(QObject* context, const QString& path, std::function<void(const QString&)> done)
{
    // Without a parent: the opener may wait for the application, which must outlive the
    // window. Nothing is read from it, so it holds no pipe that our exit would break.
    auto* opener = new QProcess;
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    const QPointer<QObject> alive(context);
    const QString program = m_opener;
    auto answered = std::make_shared<bool>(false);
    const auto answer = [opener, alive, answered, done](const QString& error) {
        if (*answered)
            return;
        *answered = true;
        opener->deleteLater();
        if (alive)
            done(error);
    };
    QObject::connect(opener, &QProcess::finished, opener, [answer, program](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit)
            answer(u"O programa que abre a planilha (%1) terminou de forma anormal."_s.arg(program));
        else if (code != 0)
            answer(u"A planilha não pôde ser aberta: %1 terminou com o código %2."_s.arg(program).arg(code));
        else
            answer(QString());
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [answer, program](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            answer(u"A planilha não pôde ser aberta: o programa %1 não foi encontrado."_s.arg(program));
    });
    opener->start(program, {QDir::toNativeSeparators(path)});
}
#endif

} // namespace chartwindow
