// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <array>
#include <memory>

class QLabel;
class QPushButton;

namespace about {

class Registry;
class SysInfoHost;

/// The About window: what the program is, for whom and by whom it was made, and
/// the launcher of the system information tool.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    /// Shows the program's one About window, modeless and without an owner: loads it
    /// when it is not loaded, else shows the same window again. The shared window is
    /// deleted when it closes, so the next call loads it afresh.
    static void showShared();
    /// The shared window while it is loaded, else null.
    static frmAbout* shared();

    /// A window whose "&System Info..." reads this system's registry and starts the
    /// tool through Qt.
    frmAbout();
    /// A window whose "&System Info..." uses the registry and host given.
    frmAbout(std::unique_ptr<Registry> registry, std::unique_ptr<SysInfoHost> host);
    ~frmAbout() override;

    // Controls.
    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    std::array<QWidget*, 2> Line1{}; // 0: the white line, 1: the grey line above it
    QLabel* lblDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* cmdSysInfo = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void cmdOK_Click();
    void cmdSysInfo_Click();

    std::unique_ptr<Registry> m_registry;
    std::unique_ptr<SysInfoHost> m_host;
};

} // namespace about
