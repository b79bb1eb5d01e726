// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/qtsysinfohost.h"

#include <QFileInfo>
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

QtSysInfoHost::QtSysInfoHost(QWidget* messageParent, ui::Messages& messages)
    : m_messageParent(messageParent), m_messages(messages)
{
}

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
    m_messages.tell(m_messageParent, QString::fromUtf8(kProgramTitle), QString::fromStdString(message),
                    ui::Messages::Icon::None);
}

} // namespace about
