#include "about/qtsysinfohost.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QWidget>

#include <stdexcept>

namespace about {

namespace {

// Registry texts are bytes in the system's code page. A NUL cannot be part of
// a file name, so a text holding one names no file.
bool toFileName(const std::string& path, QString* name)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    *name = QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
    return true;
}

} // namespace

QtSysInfoHost::QtSysInfoHost(QWidget* messageParent) : m_messageParent(messageParent) {}

bool QtSysInfoHost::fileExists(const std::string& path)
{
    QString name;
    return toFileName(path, &name) && QFileInfo(name).isFile();
}

void QtSysInfoHost::startProgram(const std::string& path)
{
    QString program;
    if (!toFileName(path, &program) || !QProcess::startDetached(program, {}))
        throw std::runtime_error("the program could not be started");
}

void QtSysInfoHost::showMessage(const std::string& message)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kProgramTitle), QString::fromUtf8(message),
                    QMessageBox::Ok, m_messageParent);
    box.exec();
}

} // namespace about
