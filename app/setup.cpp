#include "app/setup.h"

#include "app/fonts.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

void setUpApplication(QTranslator& qtTranslator)
{
    QApplication::setApplicationName(QStringLiteral("Quelvar"));
    // No display name: Qt would append it to every window title the desktop shows.
    QApplication::setWindowIcon(ui::programIconSet());
    QApplication::setFont(dialogFont());
    // The program's own texts are Portuguese whatever the locale.
    if (QLocale().language() == QLocale::Portuguese
        && qtTranslator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
}

} // namespace app
