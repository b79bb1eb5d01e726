// SPDX-License-Identifier: GPL-3.0-or-later
// "Servidor PostgreSQL…": the URI made of its fields, and the password that stays out of it.

#include "app/serverdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Compares whole strings, so the order of user, host, port, database and query is held too. Port
// 5432 is left out while 6543 is written, and an empty user takes its @ away with it.
TEST(ServerUri, MadeOfTheFields)
{
    struct Case {
        const char* name;
        const char* host;
        int port;
        const char* database;
        const char* user;
        bool tls;
        const char* uri;
    };
    // The last three rows hold characters that would break a URI: the @ in ana@sul becomes %40 so
    // that the plain @ still ends the user, and a socket folder's slashes become %2F so that they
    // don't start the database.
    const Case cases[] = {
        {"Plain", "servidor", 5432, "estacoes", "ana", false, "postgresql://ana@servidor/estacoes"},
        {"OtherPortAndTls", "db.empresa.com.br", 6543, "estacoes", "ana", true,
         "postgresql://ana@db.empresa.com.br:6543/estacoes?sslmode=require"},
        {"NoUserTakesTheSystemOne", "servidor", 5432, "estacoes", "", false, "postgresql://servidor/estacoes"},
        {"SpacesAndSignsEncoded", " servidor ", 5432, "estações sul", "ana@sul", false,
         "postgresql://ana%40sul@servidor/esta%C3%A7%C3%B5es%20sul"},
        {"Ipv6InBrackets", "::1", 5432, "e", "ana", false, "postgresql://ana@[::1]/e"},
        {"SocketFolder", "/var/run/postgresql", 5432, "e", "ana", false, "postgresql://ana@%2Fvar%2Frun%2Fpostgresql/e"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::serverUri(QString::fromUtf8(c.host), c.port, QString::fromUtf8(c.database), QString::fromUtf8(c.user), c.tls),
                  QString::fromUtf8(c.uri))
            << c.name;
    }
}

TEST(ServerDialog, PasswordIsAskedHiddenAndNeverInTheUri)
{
    app::ServerDialog dialog;
    QMap<QString, QLineEdit*> fields; // by accessible name
    // The search goes down through nested children, and of two edits with one accessible name the
    // later replaces the earlier.
    for (QLineEdit* e : dialog.findChildren<QLineEdit*>())
        fields.insert(e->accessibleName(), e);
    QLineEdit* server = fields.value(QStringLiteral("Servidor"));
    QLineEdit* database = fields.value(QStringLiteral("Banco"));
    QLineEdit* user = fields.value(QStringLiteral("Usuário"));
    QLineEdit* password = fields.value(QStringLiteral("Senha"));
    // value() gives null for a name the map lacks, so a renamed field stops the test here, before
    // any key is sent to it.
    ASSERT_TRUE(server && database && user && password);
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled()) << "no server nor database yet";
    QTest::keyClicks(server, QStringLiteral("servidor"));
    QTest::keyClicks(database, QStringLiteral("estacoes"));
    QTest::keyClicks(user, QStringLiteral("ana"));
    QTest::keyClicks(password, QStringLiteral("Segredo-31"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Checked with the password already typed, so a leak into the URI would show; password() hands
    // it over separately.
    EXPECT_EQ(dialog.uri(), QStringLiteral("postgresql://ana@servidor/estacoes"));
    EXPECT_EQ(dialog.password(), QStringLiteral("Segredo-31"));
}

// Shown, the dialog holds its title and every field its whole hint (a narrow dialog
// cut the title to "Servid… reSQL" and the server's hint).
TEST(ServerDialog, ShowsItsTitleAndTheHintsWhole)
{
    app::ServerDialog dialog;
    dialog.show();
    // The widths below mean something only once the layout has run for a shown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QLineEdit* e : dialog.findChildren<QLineEdit*>()) {
        if (e->placeholderText().isEmpty())
            continue;
        const int text = e->fontMetrics().horizontalAdvance(e->placeholderText());
        // With no text margins, an edit 200 pixels wide inside has room for a hint of up to 196.
        EXPECT_GE(e->contentsRect().width() - e->textMargins().left() - e->textMargins().right() - 4, text)
            << e->accessibleName().toStdString();
    }
    // The title is measured in the font Qt registers for this class, which may differ from the
    // dialog's own.
    const QFont title = QApplication::font("QMdiSubWindowTitleBar");
    EXPECT_GE(dialog.width(), QFontMetrics(title).horizontalAdvance(dialog.windowTitle()));
}

} // namespace
