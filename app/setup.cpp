// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/setup.h"

#include "app/fonts.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace app {

void setUpApplication(QTranslator& qtTranslator)
{
    QApplication::setApplicationName(QStringLiteral("Quelvar"));
    // No display name: Qt would append it to every window title the desktop shows.
    QApplication::setWindowIcon(ui::programIconSet());
    QApplication::setFont(dialogFont());
    // The program's own texts are Portuguese whatever the locale, and so are Qt's (the
    // buttons of a question, the file dialogs, a text box's menu): a question in
    // Portuguese answered by [Yes] [No] reads wrong. Numbers keep the user's locale.
    if (qtTranslator.load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
}

} // namespace app
