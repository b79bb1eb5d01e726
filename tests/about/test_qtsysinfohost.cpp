/*
 * Drives the Qt host for system information against a real message box, real scripts and real
 * files in temporary folders. A started program runs outside the test, so each script leaves a
 * marker file, and the tests look for it to tell what was run and what was not. The message test
 * has to answer the box while showMessage() is still blocking, which it does from a timer. The
 * scripts rely on /bin/sh and on execute permission bits.
 */
#include "about/qtsysinfohost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Writes an executable shell script that creates `marker` when run.
void writeScript(const QString& path, const QString& marker)
{
    // A failing QVERIFY leaves only this helper. The calling test is marked as failed but carries
    // on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    // Closing writes out the buffered text and releases the file; Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class QtSysInfoHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageIsOkOnlyWithoutIconUnderTheProgramTitle();
    void startsAPathWithSpacesAsOneProgram();
    void throwsForWhatCannotStart_data();
    void throwsForWhatCannotStart();
    void findsOrdinaryFilesOnly();
};

void QtSysInfoHostTest::messageIsOkOnlyWithoutIconUnderTheProgramTitle()
{
    QWidget owner;
    owner.show();
    about::QtSysInfoHost host(&owner);

    QString title, text;
    // Starts as an icon the box must not have, so the NoIcon result can only come from the box
    // itself.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QList<QAbstractButton*> buttons;
    bool modal = false;
    QWidget* parent = nullptr;
    // The box blocks in its own loop: look at it from there, then press OK.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer may fire before the box is up; it then simply tries again 10 ms later.
        if (!box)
            return;
        // Stopped before the click, so that no later tick acts on a box that is closing. A stopped
        // timer also tells the test that the box was seen.
        poll.stop();
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        modal = box->isModal();
        parent = box->parentWidget();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    poll.start(10);

    host.showMessage("System Information Is Unavailable At This Time");

    QVERIFY(!poll.isActive());
    QCOMPARE(title, u"Quelvar"_s);
    QCOMPARE(text, u"System Information Is Unavailable At This Time"_s);
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(modal);
    QCOMPARE(parent, &owner);
}

void QtSysInfoHostTest::startsAPathWithSpacesAsOneProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"My Tools"_s));
    const QString tool = dir.filePath(u"My Tools/tool"_s);
    const QString started = dir.filePath(u"tool-started"_s);
    const QString wrong = dir.filePath(u"wrong-program-started"_s);
    writeScript(tool, started);
    // What a shell or a split command line would run instead: "<dir>/My" with "Tools/tool".
    writeScript(dir.filePath(u"My"_s), wrong);

    about::QtSysInfoHost host;
    host.startProgram(tool.toStdString());

    // startProgram() does not report when the script has done its work, so the marker is awaited
    // for up to 20 seconds. Only then is the absence of the other marker worth checking.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 20000);
    QVERIFY(!QFile::exists(wrong));
}

void QtSysInfoHostTest::throwsForWhatCannotStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << u"missing"_s;
    QTest::newRow("file that is not executable") << u"plain"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("empty path") << u"empty"_s;
    QTest::newRow("NUL inside the path") << u"nul"_s;
}

void QtSysInfoHostTest::throwsForWhatCannotStart()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString marker = dir.filePath(u"ran"_s);
    // Stays empty for the "empty path" row, which has no branch below.
    std::string path;
    if (kind == u"missing"_s) {
        path = dir.filePath(u"no-such-program"_s).toStdString();
    } else if (kind == u"plain"_s) {
        writeScript(dir.filePath(u"plain"_s), marker);
        // The script is otherwise complete and runnable, so the missing execute permission is the
        // only thing that can stop it.
        QVERIFY(QFile::setPermissions(dir.filePath(u"plain"_s), QFile::ReadOwner | QFile::WriteOwner));
        path = dir.filePath(u"plain"_s).toStdString();
    } else if (kind == u"folder"_s) {
        path = dir.path().toStdString();
    } else if (kind == u"nul"_s) {
        // The part before the NUL names a program that must not be run.
        writeScript(dir.filePath(u"tool"_s), marker);
        // The NUL is added as a string of explicit length 1, because appending the literal "\0"
        // would add nothing.
        path = dir.filePath(u"tool"_s).toStdString() + std::string(1, '\0') + "x";
    }

    about::QtSysInfoHost host;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, host.startProgram(path));
    QVERIFY(!QFile::exists(marker));
}

void QtSysInfoHostTest::findsOrdinaryFilesOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"MSINFO32.EXE"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(dir.path()).mkdir(u"sub"_s));
    // A folder with the same name as the file shows that the kind of entry decides, not its name.
    QVERIFY(QDir(dir.path()).mkdir(u"sub/MSINFO32.EXE"_s));

    about::QtSysInfoHost host;
    QVERIFY(host.fileExists(dir.filePath(u"MSINFO32.EXE"_s).toStdString()));
    QVERIFY(!host.fileExists(dir.filePath(u"sub/MSINFO32.EXE"_s).toStdString()));
    // A name without its extension must not be completed to the existing file.
    QVERIFY(!host.fileExists(dir.filePath(u"msinfo32"_s).toStdString()));
    QVERIFY(!host.fileExists(""));
}

QTEST_MAIN(QtSysInfoHostTest)
#include "test_qtsysinfohost.moc"
