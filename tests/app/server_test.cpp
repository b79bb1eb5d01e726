// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a PostgreSQL server of the test's own: a URI from the command line
// and from "Servidor PostgreSQL…", shown and remembered without its password.
#include "app/databasepath.h"
#include "app/filedialogs.h"
#include "app/frmquelvar.h"
#include "app/recentfiles.h"
#include "app/serverdialog.h"
#include "app/startup.h"
#include "store/pgconnection.h"
#include "store/pgengine.h"
#include "store/pgschema.h"
#include "support/fakemessages.h"
#include "support/mainwindow.h"
#include "support/teamserver.h"
#include "support/qtprint.h"
#include "support/stationfile.h"
#include "support/waits.h"
#include "ui/stationmodel.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using app::frmQuelvar;
using testsupport::PgServer;

namespace {

using testsupport::AnaPassword;
using testsupport::ReaderPassword;
PgServer*& server = testsupport::teamServer();

TEST(ServerName, IsNeitherAPathNorAFileToCreate)
{
    struct Case {
        const char* name;
        const char* argument;
        const char* kept; ///< what the program opens, shows and remembers
    };
    const Case cases[] = {
        {"WithoutPassword", "postgresql://ana@servidor/postos", "postgresql://ana@servidor/postos"},
        {"PasswordLeftOut", "postgresql://ana:segredo-91@servidor:6543/postos", "postgresql://ana@servidor:6543/postos"},
        {"ShortScheme", "postgres://ana:segredo-91@servidor/postos", "postgresql://ana@servidor/postos"},
        {"PasswordAsAnOption", "postgresql://ana@servidor/postos?password=segredo-91&sslmode=require",
         "postgresql://ana@servidor/postos?sslmode=require"},
    };
    for (const Case& c : cases) {
        const QString kept = app::chooseDatabasePath(QString::fromUtf8(c.argument), QStringLiteral("/nada"), QStringLiteral("/nada"));
        EXPECT_EQ(kept, QString::fromUtf8(c.kept)) << c.name;
        EXPECT_EQ(app::shownDatabaseName(QString::fromUtf8(c.argument)), QString::fromUtf8(c.kept)) << c.name;
        EXPECT_TRUE(app::isServerDatabase(kept)) << c.name;
        testsupport::FakeMessages fake;
        const app::Preparation ready = app::prepareDatabase(kept, fake);
        EXPECT_TRUE(ready.proceed) << c.name;
        EXPECT_TRUE(fake.asked.isEmpty()) << c.name << ": " << fake.asked.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(QFile::exists(kept)) << c.name;
        store::pg::keepPassword(kept, QString());
    }
}

class ServerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server->unavailable().isEmpty())
            GTEST_SKIP() << server->unavailable().toStdString();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        db = testsupport::newTeamDatabase();
        ASSERT_FALSE(db.isEmpty());
        ASSERT_EQ(server->admin(db, QStringLiteral("INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES"
                                                   " ('sul', 'Passo Fundo', 'Uruguai', 1200, 35.5),"
                                                   " ('sul', 'Rosário', 'Ibicuí', 800, 12)")),
                  QString());
    }
    void TearDown() override
    {
        delete window.data();
        store::pg::keepPassword(plainUri(), QString());
    }

    QString plainUri() const { return server ? server->uri(QStringLiteral("ana"), db) : QString(); }

    void showWindowOn(const QString& database)
    {
        window = new frmQuelvar;
        window->setMessages(fake);
        window->loadDatabase(database);
        window->show();
    }
    void lookup(const QString& name)
    {
        testsupport::nameBox(window)->setFocus();
        testsupport::nameBox(window)->setText(name);
        QTest::keyClick(testsupport::nameBox(window), Qt::Key_Return);
        ASSERT_TRUE(testsupport::runQueuedWork());
    }
    int rows() const { return testsupport::grid(window)->model()->rowCount(); }
    QStringList recentTexts() const
    {
        QStringList texts;
        Q_EMIT testsupport::menu(window, QStringLiteral("mnuArquivo"))->aboutToShow();
        for (int i = 0; i < app::RecentFiles::kept; ++i) {
            QAction* a = testsupport::recentItem(window, i);
            if (a->isVisible())
                texts << a->text();
        }
        return texts;
    }
    QByteArray settingsBytes() const
    {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quelvar"), QStringLiteral("Quelvar"));
        s.sync();
        QFile f(s.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir, config;
    QString db;
    QPointer<frmQuelvar> window;
    testsupport::FakeMessages fake;
};

TEST_F(ServerWindowTest, UriOfTheCommandLineOpensTheServerWithItsPasswordNowhereInSight)
{
    const QString argument = server->uri(QStringLiteral("ana"), db, AnaPassword);
    const QString database = app::chooseDatabasePath(argument, dir.path(), dir.path());
    EXPECT_EQ(database, plainUri());
    ASSERT_TRUE(app::prepareDatabase(database, fake).proceed);
    const app::MainWindowStart start = app::openMainWindow(database);
    ASSERT_NE(start.window, nullptr) << start.error.toStdString();
    window = start.window;
    window->setMessages(fake);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quelvar das Vazões Extremas — ") + plainUri());
    EXPECT_EQ(testsupport::nameBox(window)->toolTip(), QStringLiteral("Banco de dados: ") + plainUri());
    lookup(QStringLiteral("sul"));
    EXPECT_EQ(rows(), 2 + 1) << "the two rows of the set and the new row";
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "nothing made in the folders";
}

TEST_F(ServerWindowTest, ServidorPostgreSqlAsksOpensAndRemembersTheServerWithoutItsPassword)
{
    const QString file = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(file, {});
    showWindowOn(file);
    ASSERT_TRUE(window->openDatabase(file)); // one of the recent ones
    QAction* item = testsupport::menuItem(window, QStringLiteral("mnuServidor"));
    ASSERT_NE(item, nullptr);

    bool filled = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<app::ServerDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) {
            const QString field = e->accessibleName();
            e->setText(field == QStringLiteral("Servidor") ? QStringLiteral("127.0.0.1")
                       : field == QStringLiteral("Banco")  ? db
                       : field == QStringLiteral("Usuário") ? QStringLiteral("ana")
                                                            : AnaPassword);
        }
        dialog->findChild<QSpinBox*>()->setValue(server->port());
        filled = true;
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    item->trigger();
    ASSERT_TRUE(testsupport::runQueuedWork());
    ASSERT_TRUE(filled) << "the dialog was not shown";
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(testsupport::dataSource(window)->databaseName(), plainUri());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quelvar das Vazões Extremas — ") + plainUri());
    EXPECT_EQ(app::RecentFiles::paths(), (QStringList{plainUri(), file}));
    const QStringList texts = recentTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0), QStringLiteral("&1 ") + plainUri());
    EXPECT_FALSE(settingsBytes().contains(AnaPassword.toUtf8())) << "the password in the settings";

    // Back to the file, then to the server from the recent list: no "does not exist".
    ASSERT_TRUE(window->openDatabase(file));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quelvar das Vazões Extremas"));
    QAction* recent = testsupport::recentItem(window, 1);
    recentTexts();
    ASSERT_EQ(recent->data().toString(), plainUri());
    recent->trigger();
    ASSERT_TRUE(testsupport::runQueuedWork());
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(testsupport::dataSource(window)->databaseName(), plainUri());
    lookup(QStringLiteral("sul"));
    EXPECT_EQ(rows(), 3);
}

TEST_F(ServerWindowTest, WrongPasswordIsToldInPortugueseWithoutThePasswordAndTheWindowStays)
{
    const QString file = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(file, {});
    showWindowOn(file);
    const QString wrong = QStringLiteral("errada-Senha-5518");
    EXPECT_FALSE(window->openDatabase(server->uri(QStringLiteral("ana"), db, wrong)));
    ASSERT_EQ(fake.told.size(), 1);
    const QString told = fake.told.at(0);
    EXPECT_TRUE(told.contains(QStringLiteral("o servidor recusou a senha do usuário \"ana\""))) << told.toStdString();
    EXPECT_TRUE(told.contains(plainUri())) << told.toStdString();
    EXPECT_FALSE(told.contains(wrong)) << told.toStdString();
    EXPECT_EQ(testsupport::dataSource(window)->databaseName(), file);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_FALSE(app::RecentFiles::paths().contains(plainUri()));
    EXPECT_FALSE(settingsBytes().contains(wrong.toUtf8()));
    EXPECT_FALSE(server->log().contains(wrong)) << "the password in the server's log";
}

QString notice(const QObject* window)
{
    const auto* label = window->findChild<QLabel*>(QStringLiteral("lblAviso"));
    return label && label->isVisible() ? label->text() : QString();
}

TEST_F(ServerWindowTest, ARoleThatMayOnlyReadIsToldInTheWindowAndTheGridTakesNoEdits)
{
    showWindowOn(server->uri(QStringLiteral("leitor"), db, ReaderPassword));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice(window).isEmpty(); }, 2000)) << "no notice shown";
    EXPECT_EQ(notice(window), QStringLiteral("O usuário \"leitor\" só tem permissão de leitura em %1: os conjuntos abrem "
                                             "somente para leitura.")
                                  .arg(server->uri(QStringLiteral("leitor"), db)));
    EXPECT_TRUE(fake.told.isEmpty()) << "a box to close as well: " << fake.told.join(QLatin1Char('|')).toStdString();
    // The notice, of two lines at the window's width, is read whole: it covers no button,
    // and a screen reader reads it rather than a label's name.
    const auto* label = window->findChild<QLabel*>(QStringLiteral("lblAviso"));
    const auto* button = window->findChild<QWidget*>(QStringLiteral("cmdCancelar"));
    ASSERT_TRUE(label && button);
    const int heightBefore = window->height();
    QCoreApplication::processEvents();
    EXPECT_GE(label->mapTo(window, QPoint(0, 0)).y(), button->mapTo(window, QPoint(0, button->height())).y());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_EQ(label->accessibleName(), notice(window));
    lookup(QStringLiteral("sul"));
    ui::StationModel* model = testsupport::grid(window)->model();
    ASSERT_EQ(rows(), 3);
    EXPECT_FALSE(model->flags(model->index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model->flags(model->index(model->newRowLine(), 1)).testFlag(Qt::ItemIsEditable));

    // A file opened next has no such notice.
    const QString file = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(file, {});
    ASSERT_TRUE(window->openDatabase(file));
    EXPECT_EQ(notice(window), QString());
    EXPECT_LT(window->height(), heightBefore) << "the window kept the notice's lines";
    EXPECT_FALSE(window->statusBar()->isVisible());
}

/// A save dialog that answers with the path the test set.
class SaveTo : public app::FileDialogs {
public:
    QString next;
    QString openDatabase(QWidget*, const QString&) override { return {}; }
    QString newDatabase(QWidget*, const QString&) override { return {}; }
    QString openCsv(QWidget*, const QString&) override { return std::exchange(next, QString()); }
    QString saveCsv(QWidget*, const QString&) override { return std::exchange(next, QString()); }
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

/// The rows of the server's table as text, in their order by id.
QStringList serverRows(const QString& db)
{
    return server->adminRows(db, QStringLiteral("SELECT nome, coalesce(posto, 'NULL'), coalesce(rio, 'NULL'),"
                                                " coalesce(area::text, 'NULL'), coalesce(vazao::text, 'NULL')"
                                                " FROM quelvar ORDER BY id"));
}

TEST_F(ServerWindowTest, ExportCsvOfAServerSetWritesTheBytesOfAFileHoldingTheSameRows)
{
    // Awkward values among the fixture's: NULLs, an empty text, numbers of many digits, a
    // row of another set between rows of this one.
    ASSERT_EQ(server->admin(db, QStringLiteral("INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES"
                                               " ('norte', 'Outro', 'Rio', 1, 2),"
                                               " ('sul', '', NULL, 0.1, 1e-7),"
                                               " ('sul', 'Itaqui; \"cais\"', 'Uruguai', 123456789.125, NULL)")),
              QString());
    const QString file = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(file, {{"sul", "Passo Fundo", "Uruguai", 1200.0, 35.5},
                                        {"sul", "Rosário", "Ibicuí", 800.0, 12.0},
                                        {"norte", "Outro", "Rio", 1.0, 2.0},
                                        {"sul", "", QVariant(), 0.1, 1e-7},
                                        {"sul", "Itaqui; \"cais\"", "Uruguai", 123456789.125, QVariant()}});

    SaveTo dialogs;
    QStringList told;
    QByteArray exported[2];
    const QString databases[2] = {server->uri(QStringLiteral("ana"), db, AnaPassword), file};
    for (int i = 0; i < 2; ++i) {
        showWindowOn(databases[i]);
        window->setFileDialogs(dialogs);
        lookup(QStringLiteral("sul"));
        ASSERT_EQ(rows(), 5) << i;
        const QString csv = dir.filePath(QStringLiteral("sul%1.csv").arg(i));
        dialogs.next = csv;
        fake.told.clear();
        window->mnuExportar_Click();
        ASSERT_EQ(fake.told.size(), 1) << i;
        told << fake.told[0].replace(csv, QStringLiteral("CSV"));
        exported[i] = fileBytes(csv);
        delete window.data();
    }
    EXPECT_EQ(told[0], told[1]);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("4 linhas do conjunto"))) << told[0].toStdString();
    EXPECT_FALSE(exported[0].isEmpty());
    EXPECT_EQ(exported[0], exported[1]);
}

TEST_F(ServerWindowTest, ImportCsvWritesTheRowsToTheServerOnceAndShowsThem)
{
    const QString csv = dir.filePath(QStringLiteral("novos.csv"));
    writeBytes(csv, QByteArrayLiteral("nome;posto;rio;area;vazao\r\n"
                                      "sul;Ijuí;Ijuí;1.432,5;\r\n"
                                      "leste;\"\";;0,25;3\r\n"));
    const QStringList before = serverRows(db);
    showWindowOn(server->uri(QStringLiteral("ana"), db, AnaPassword));
    lookup(QStringLiteral("sul"));
    ASSERT_EQ(rows(), 3);
    fake.answer = true;
    EXPECT_TRUE(window->importCsv(csv, true));
    EXPECT_EQ(fake.asked, QStringList{QStringLiteral("Importar as 2 linhas do arquivo \"novos.csv\" para o conjunto \"sul\"?")});
    ASSERT_EQ(fake.told.size(), 1);
    EXPECT_EQ(fake.told[0], QStringLiteral("2 linhas importadas do arquivo \"novos.csv\" para o conjunto \"sul\".\n\n"
                                           "1 linha do arquivo era de outro conjunto (\"leste\") e foi gravada no "
                                           "conjunto \"sul\"."));
    // Read back by another connection: each row once, the empty text kept apart from NULL.
    const QStringList added{QStringLiteral("sul|Ijuí|Ijuí|1432.5|NULL"), QStringLiteral("sul||NULL|0.25|3")};
    EXPECT_EQ(serverRows(db), before + added);
    EXPECT_EQ(rows(), 5);
    ui::StationModel* model = testsupport::grid(window)->model();
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), QStringLiteral("Ijuí"));
}

TEST_F(ServerWindowTest, ACsvTheFileImportRefusesWritesNothingToTheServerAndIsToldAlike)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"NotANumber", QByteArrayLiteral("nome,posto,rio,area,vazao\r\nsul,A,B,10,1\r\nsul,C,D,muito,2\r\n")},
        {"WrongHeader", QByteArrayLiteral("nome,posto,rio,vazao\r\nsul,A,B,1\r\n")},
        {"TooManyFields", QByteArrayLiteral("nome,posto,rio,area,vazao\r\nsul,A,B,1,2,3\r\n")},
    };
    const QString file = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(file, {{"sul", "Passo Fundo", "Uruguai", 1200.0, 35.5}});
    const QStringList before = serverRows(db);
    for (const Case& c : cases) {
        const QString csv = dir.filePath(QStringLiteral("ruim.csv"));
        QFile::remove(csv);
        writeBytes(csv, c.bytes);
        QStringList told[2];
        const QString databases[2] = {server->uri(QStringLiteral("ana"), db, AnaPassword), file};
        for (int i = 0; i < 2; ++i) {
            showWindowOn(databases[i]);
            lookup(QStringLiteral("sul"));
            fake.told.clear();
            EXPECT_FALSE(window->importCsv(csv, false)) << c.name;
            told[i] = fake.told;
            delete window.data();
        }
        ASSERT_EQ(told[0].size(), 1) << c.name;
        EXPECT_TRUE(told[0][0].startsWith(QStringLiteral("O arquivo \"ruim.csv\" não foi importado; nada foi gravado.")))
            << c.name << ": " << told[0][0].toStdString();
        EXPECT_EQ(told[0], told[1]) << c.name;
        EXPECT_EQ(serverRows(db), before) << c.name;
    }
}

TEST_F(ServerWindowTest, ARoleThatMayOnlyReadIsRefusedTheImportBeforeAnyWrite)
{
    const QString csv = dir.filePath(QStringLiteral("novos.csv"));
    writeBytes(csv, QByteArrayLiteral("nome,posto,rio,area,vazao\r\nsul,Ijuí,Ijuí,10,1\r\n"));
    const QStringList before = serverRows(db);
    showWindowOn(server->uri(QStringLiteral("leitor"), db, ReaderPassword));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice(window).isEmpty(); }, 2000));
    lookup(QStringLiteral("sul"));
    fake.told.clear();
    fake.answer = true;
    EXPECT_FALSE(window->importCsv(csv, false));
    ASSERT_EQ(fake.told.size(), 1);
    EXPECT_EQ(fake.told[0], QStringLiteral("O arquivo \"novos.csv\" não foi importado; nada foi gravado.\n\nEste usuário "
                                           "só tem permissão de leitura em %1.")
                                .arg(server->uri(QStringLiteral("leitor"), db)));
    EXPECT_EQ(serverRows(db), before);
    EXPECT_EQ(rows(), 3);
}

TEST_F(ServerWindowTest, ALostConnectionIsToldOnceAndTheTypedRowIsWrittenOnceWhenItIsBack)
{
    showWindowOn(plainUri() + QStringLiteral("?password=") + AnaPassword);
    lookup(QStringLiteral("sul"));
    ui::Grid* grid = testsupport::grid(window);
    ui::StationModel* model = grid->model();
    QSignalSpy notices(testsupport::dataSource(window), &store::DataSource::logLeftBehind);

    // A new row typed, not yet left.
    const int line = model->newRowLine();
    grid->view()->setCurrentIndex(model->index(line, 0));
    ASSERT_TRUE(model->setData(model->index(line, 0), QStringLiteral("sul")));
    ASSERT_TRUE(model->setData(model->index(line, 1), QStringLiteral("Alegrete")));
    ASSERT_TRUE(model->setData(model->index(line, 2), QStringLiteral("Ibirapuitã")));

    ASSERT_EQ(server->admin(db, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'ana'")),
              QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(window).contains(QStringLiteral("caiu")); }, 2000))
        << "the loss not shown: " << notice(window).toStdString();
    EXPECT_EQ(notice(window), QStringLiteral("A conexão com o servidor %1 caiu; o Quelvar conecta de novo por si.").arg(plainUri()));
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(model->pendingRow(), line);
    EXPECT_EQ(model->data(model->index(line, 1)).toString(), QStringLiteral("Alegrete")) << "the typed row kept";

    ASSERT_TRUE(grid->commitPending());
    ASSERT_TRUE(testsupport::runQueuedWork());
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(server->adminValue(db, QStringLiteral("SELECT count(*) FROM quelvar WHERE posto = 'Alegrete'")), QStringLiteral("1"));
    EXPECT_EQ(notice(window), QStringLiteral("A conexão com o servidor %1 foi refeita.").arg(plainUri()));
    QStringList told;
    for (const auto& n : notices)
        told << n.at(0).toString();
    EXPECT_EQ(told.filter(QStringLiteral("caiu")).size(), 1) << told.join(QLatin1Char('|')).toStdString();

    // And the news of others' changes come again over the new connection.
    ASSERT_EQ(server->admin(db, QStringLiteral("UPDATE quelvar SET rio = 'Santa Maria' WHERE posto = 'Rosário'")), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->data(model->index(1, 2)).toString() == QStringLiteral("Santa Maria"); }, 2000))
        << model->data(model->index(1, 2)).toString().toStdString();
}

/// A TCP port of 127.0.0.1 that takes connections and never answers them: a server that
/// does not respond. The connections it took stay open until it goes.
class SilentServer {
public:
    explicit SilentServer(int at = 0)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(at));
        socklen_t size = sizeof address;
        listening = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) == 0
            && ::listen(m_socket, 16) == 0 && ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        this->port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    /// The connections taken so far.
    int taken()
    {
        for (int c; (c = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            m_taken << c;
        return int(m_taken.size());
    }
    /// Whether the other end of the first connection is still waiting for an answer (what
    /// it sent is read and dropped).
    bool firstStillOpen() const
    {
        if (m_taken.isEmpty())
            return false;
        char buffer[256];
        for (;;) {
            const ssize_t n = ::recv(m_taken.first(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    void close()
    {
        for (int c : m_taken)
            ::close(c);
        m_taken.clear();
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

    bool listening = false;
    int port = 0;

private:
    int m_socket = -1;
    QList<int> m_taken;
};

QStringList toldTexts(const QSignalSpy& spy)
{
    QStringList told;
    for (const auto& n : spy)
        told << n.at(0).toString();
    return told;
}

TEST_F(ServerWindowTest, AfterARestartTheWindowConnectsAgainByItselfAndShowsWhatOthersChangedMeanwhile)
{
    showWindowOn(plainUri() + QStringLiteral("?password=") + AnaPassword);
    lookup(QStringLiteral("sul"));
    ui::Grid* grid = testsupport::grid(window);
    ui::StationModel* model = grid->model();
    store::DataSource* source = testsupport::dataSource(window);
    QSignalSpy notices(source, &store::DataSource::logLeftBehind);
    ASSERT_EQ(model->data(model->index(1, 2)).toString(), QStringLiteral("Ibicuí"));
    // While the window has no connection, the server takes none of this user's.
    ASSERT_EQ(server->admin(db, QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC").arg(db)), QString());

    server->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(window).contains(QStringLiteral("caiu")); }, 3000))
        << "the loss not shown: " << notice(window).toStdString();

    // A new row typed during the outage, left (refused: nothing written), and kept.
    const int line = model->newRowLine();
    grid->view()->setCurrentIndex(model->index(line, 0));
    ASSERT_TRUE(model->setData(model->index(line, 0), QStringLiteral("sul")));
    ASSERT_TRUE(model->setData(model->index(line, 1), QStringLiteral("Alegrete")));
    ASSERT_TRUE(model->setData(model->index(line, 2), QStringLiteral("Ibirapuitã")));
    EXPECT_FALSE(grid->commitPending());
    ASSERT_TRUE(testsupport::runQueuedWork());
    EXPECT_EQ(fake.told.size(), 1) << fake.told.join(QLatin1Char('|')).toStdString();
    fake.told.clear();
    ASSERT_EQ(model->pendingRow(), line);
    grid->view()->setCurrentIndex(model->index(line, 2));
    grid->view()->selectionModel()->select(QItemSelection(model->index(0, 1), model->index(1, 2)), QItemSelectionModel::Select);
    const QModelIndex current = grid->view()->currentIndex();
    const QModelIndexList selected = grid->view()->selectionModel()->selectedIndexes();

    ASSERT_TRUE(server->start());
    // Another user's change while the window is still without a connection: no news of it reach the window.
    ASSERT_EQ(server->admin(db, QStringLiteral("UPDATE quelvar SET rio = 'Santa Maria' WHERE posto = 'Rosário'")), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->reconnecting(); }, 5000)) << "no attempt to connect again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source->reconnecting(); }, 7000));
    EXPECT_TRUE(notice(window).contains(QStringLiteral("caiu"))) << "back with no connection allowed";
    ASSERT_EQ(server->admin(db, QStringLiteral("GRANT CONNECT ON DATABASE %1 TO PUBLIC").arg(db)), QString());

    // No user action from here on: back within the longest delay between two attempts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(window).contains(QStringLiteral("refeita")); },
                                store::DataSource::LongestRetryDelay + 7000))
        << notice(window).toStdString();
    EXPECT_EQ(notice(window), QStringLiteral("A conexão com o servidor %1 foi refeita.").arg(plainUri()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->data(model->index(1, 2)).toString() == QStringLiteral("Santa Maria"); }, 2000))
        << "the change made during the outage not shown: " << model->data(model->index(1, 2)).toString().toStdString();
    EXPECT_EQ(model->pendingRow(), line);
    EXPECT_EQ(model->data(model->index(line, 1)).toString(), QStringLiteral("Alegrete")) << "the typed row kept";
    EXPECT_EQ(grid->view()->currentIndex(), current);
    EXPECT_EQ(grid->view()->selectionModel()->selectedIndexes(), selected);

    // The typed row, left now, is written once; others' later changes come as news again.
    ASSERT_TRUE(grid->commitPending());
    ASSERT_TRUE(testsupport::runQueuedWork());
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(server->adminValue(db, QStringLiteral("SELECT count(*) FROM quelvar WHERE posto = 'Alegrete'")), QStringLiteral("1"));
    ASSERT_EQ(server->admin(db, QStringLiteral("UPDATE quelvar SET rio = 'Jacuí' WHERE posto = 'Passo Fundo'")), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->data(model->index(0, 2)).toString() == QStringLiteral("Jacuí"); }, 2000))
        << model->data(model->index(0, 2)).toString().toStdString();
    const QStringList told = toldTexts(notices);
    EXPECT_EQ(told.filter(QStringLiteral("caiu")).size(), 1) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(told.filter(QStringLiteral("refeita")).size(), 1) << told.join(QLatin1Char('|')).toStdString();
}

TEST_F(ServerWindowTest, AnAttemptToConnectAgainHoldsNeitherTheWindowNorLetsASecondOneStart)
{
    showWindowOn(plainUri() + QStringLiteral("?password=") + AnaPassword);
    lookup(QStringLiteral("sul"));
    store::DataSource* source = testsupport::dataSource(window);
    QSignalSpy notices(source, &store::DataSource::logLeftBehind);
    server->stop();
    // On the server's port, one that takes the connection and never answers it.
    SilentServer silent(server->port());
    ASSERT_TRUE(silent.listening);
    // Ticks of a timer seen while an attempt waits for the silent server's answer.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        if (silent.taken() > 0 && silent.firstStillOpen())
            ++ticks;
    });
    ticker.start(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(window).contains(QStringLiteral("caiu")); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.taken() > 0; }, 5000)) << "no attempt to connect again";
    ASSERT_TRUE(source->reconnecting());
    QTest::qWait(3000); // longer than the second delay between attempts, shorter than connecting gives up
    ticker.stop();
    EXPECT_GT(ticks, 10) << "the window's events were held while connecting";
    EXPECT_EQ(silent.taken(), 1) << "another attempt began while one was under way";
    EXPECT_TRUE(source->reconnecting());

    // The silent one gone and the server back: the attempt ends, a later one connects.
    silent.close();
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(window).contains(QStringLiteral("refeita")); },
                                store::DataSource::LongestRetryDelay + 7000))
        << notice(window).toStdString();
    const QStringList told = toldTexts(notices);
    EXPECT_EQ(told.filter(QStringLiteral("caiu")).size(), 1) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();
}

TEST_F(ServerWindowTest, AnotherDatabaseOrTheWindowClosedEndsTheAttemptsToConnectAgain)
{
    const QString file = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(file, {});
    struct Case {
        const char* name;
        std::function<void(frmQuelvar*)> leave;
    };
    const Case cases[] = {
        {"AnotherDatabaseOpened", [&file](frmQuelvar* w) { EXPECT_TRUE(w->openDatabase(file)); }},
        {"WindowClosed", [](frmQuelvar* w) { EXPECT_TRUE(w->close()); }},
    };
    for (const Case& c : cases) {
        if (!server->running()) {
            ASSERT_TRUE(server->start()) << c.name;
        }
        showWindowOn(plainUri() + QStringLiteral("?password=") + AnaPassword);
        lookup(QStringLiteral("sul"));
        const QPointer<store::DataSource> source = testsupport::dataSource(window);
        server->stop();
        SilentServer silent(server->port());
        ASSERT_TRUE(silent.listening) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice(window).contains(QStringLiteral("caiu")); }, 3000)) << c.name;
        ASSERT_FALSE(source->reconnecting()) << c.name << ": the first attempt is a second away";
        c.leave(window);
        QTest::qWait(2 * store::DataSource::FirstRetryDelay + 500); // past the first two attempts
        EXPECT_EQ(silent.taken(), 0) << c.name << ": an attempt after the window had left the server";
        EXPECT_TRUE(source.isNull() || !source->reconnecting()) << c.name;
        delete window.data();
    }
}

TEST_F(ServerWindowTest, AnOpenThatTakesLongShowsItsWorkAndCanBeGivenUp)
{
    const QString file = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(file, {});
    showWindowOn(file);
    SilentServer silent;
    ASSERT_TRUE(silent.listening);
    const QString uri = QStringLiteral("postgresql://ana@127.0.0.1:%1/%2").arg(silent.port).arg(db);

    QString shownFirst, asked;
    bool cancelled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (shownFirst.isEmpty())
            shownFirst = notice(window);
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!dialog || cancelled)
            return;
        asked = dialog->labelText();
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Cancelar")) {
                cancelled = true;
                b->click();
            }
        }
    });
    poll.start(20);
    EXPECT_FALSE(window->openDatabase(uri));
    poll.stop();
    ASSERT_TRUE(cancelled) << "no dialog to give up the open";
    EXPECT_EQ(shownFirst, QStringLiteral("Conectando a %1…").arg(uri));
    EXPECT_EQ(asked, QStringLiteral("Conectando a %1…").arg(uri));
    ASSERT_TRUE(testsupport::runQueuedWork());
    ASSERT_EQ(silent.taken(), 1);
    EXPECT_TRUE(silent.firstStillOpen()) << "the open waited for the connection to end";

    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(testsupport::dataSource(window)->databaseName(), file);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_FALSE(app::RecentFiles::paths().contains(uri));
    EXPECT_EQ(notice(window), QString());
    EXPECT_FALSE(window->statusBar()->isVisible());
}

} // namespace
