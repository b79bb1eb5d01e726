#include "app/fonts.h"
#include "app/frmquelvar.h"
#include "app/frmsplash.h"
#include "store/recordset.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quelvar"));
    QApplication::setWindowIcon(ui::programIconSet());
    QApplication::setFont(app::dialogFont());

    // Standard buttons ("Sim", "Não", "Cancelar") speak the user's Portuguese; the
    // program's own texts are Portuguese whatever the locale.
    QTranslator qtTranslator;
    if (QLocale().language() == QLocale::Portuguese
        && qtTranslator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    auto* splash = new app::frmSplash([] {
        auto* main = new app::frmQuelvar;
        try {
            main->Form_Load();
        } catch (const store::DataError& e) {
            delete main;
            QMessageBox::critical(nullptr, QStringLiteral("Quelvar"), e.message());
            QApplication::exit(1);
            return false;
        }
        main->show();
        return true;
    });
    splash->show();
    return QApplication::exec();
}
