// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QTimer;

namespace app {

/// The start-up window: logo, product name, platform line and version. After
/// 1500 ms its timer opens the main window and closes the splash; a key that types a
/// character, or a click on the frame's own surface, closes it at once instead.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    /// `showMain` opens the main window and returns false when it could not be loaded.
    explicit frmSplash(std::function<bool()> showMain, QWidget* parent = nullptr);

    QFrame* Frame1 = nullptr;
    QLabel* Picture1 = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblPlatform = nullptr;
    QLabel* lblVersion = nullptr;
    QTimer* tmrTimer = nullptr;

    void tmrTimer_Timer();
    void Form_KeyPress(int KeyAscii);
    void Frame1_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<bool()> m_showMain;
};

} // namespace app
