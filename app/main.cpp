#include "app/frmquelvar.h"
#include "app/frmsplash.h"
#include "app/setup.h"
#include "store/recordset.h"

#include <QApplication>
#include <QMessageBox>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QTranslator qtTranslator;
    app::setUpApplication(qtTranslator);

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
