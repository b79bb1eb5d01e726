// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"
#include "app/databasepath.h"
#include "app/frmquelvar.h"
#include "app/frmsplash.h"
#include "app/recentfiles.h"
#include "app/setup.h"
#include "app/startup.h"
#include "ui/messages.h"

#include <QApplication>
#include <QTranslator>

#include <cstdio>

// Runs the program from command line to event loop. Help, version and a bad command line end it
// before any window exists; otherwise the database path is chosen and prepared, and a splash is
// shown whose timer calls back to open the main window. The path chosen here is used by
// preparation, window and recent list alike, so all three must see the same string. The exit code
// is 2 for a bad command line and 1 for a database that could not be prepared or opened.
int main(int argc, char* argv[])
{
    // The command line is read before the application object, so --help and
    // --version work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const app::CommandLine command = app::parseCommandLine(arguments);
    switch (command.action) {
    case app::CommandLine::Help: std::fputs(app::helpText().toLocal8Bit().constData(), stdout); return 0;
    case app::CommandLine::Version: std::fputs(app::versionText().toLocal8Bit().constData(), stdout); return 0;
    case app::CommandLine::Error:
        std::fprintf(stderr, "quelvar: %s\nUse \"quelvar --help\" para ver as opções.\n",
                     command.message.toLocal8Bit().constData());
        return 2;
    case app::CommandLine::Run: break;
    }

    QApplication application(argc, argv);
    QTranslator qtTranslator;
    app::setUpApplication(qtTranslator);

    const QString database =
        app::chooseDatabasePath(command.database, QCoreApplication::applicationDirPath(), app::userDataFolder());
    ui::Messages& messages = ui::messageBoxes();
    const app::Preparation ready = app::prepareDatabase(database, messages);
    // An empty error means there is nothing to tell, so the program ends quietly with 0.
    if (!ready.proceed) {
        if (ready.error.isEmpty())
            return 0;
        messages.tell(nullptr, QStringLiteral("Quelvar"), ready.error, ui::Messages::Icon::Critical);
        return 1;
    }

    // Runs inside exec(), since the splash calls it from its timer, which is why exit(1) can end
    // the loop. A key or click that closes the splash first means it never runs.
    auto* splash = new app::frmSplash([database, &messages] {
        const app::MainWindowStart start = app::openMainWindow(database);
        if (!start.window) {
            messages.tell(nullptr, QStringLiteral("Quelvar"), start.error, ui::Messages::Icon::Critical);
            QApplication::exit(1);
            return false;
        }
        app::RecentFiles::add(database); // the file opened at start-up is one of the recent ones
        return true;
    });
    splash->show();
    return QApplication::exec();
}
