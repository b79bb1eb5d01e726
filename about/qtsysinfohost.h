// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/sysinfo.h"
#include "ui/messages.h"

#include <QPointer>

class QWidget;

namespace about {

/// The title the program's message boxes show.
inline constexpr char kProgramTitle[] = "Quelvar";

/// StartSysInfo's system through Qt: files by QFileInfo, programs by
/// QProcess::startDetached, messages through the program's messages over a parent window.
class QtSysInfoHost : public SysInfoHost {
public:
    explicit QtSysInfoHost(QWidget* messageParent = nullptr, ui::Messages& messages = ui::messageBoxes());

    bool fileExists(const std::string& path) override;
    /// Runs path itself as the program, with no arguments: no shell, no command
    /// line to split, so a path with spaces names one program only.
    void startProgram(const std::string& path) override;
    /// Shows message with an OK button only, no icon, and kProgramTitle in the title bar.
    void showMessage(const std::string& message) override;

private:
    QPointer<QWidget> m_messageParent;
    ui::Messages& m_messages;
};

} // namespace about
