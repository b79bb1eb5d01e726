// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

namespace ui {

/// A push button that acts at once when its access key is pressed (Alt+E on
/// "&Exibir Gráfico"), as a click does. A plain QPushButton first shows itself pressed
/// for a tenth of a second and only then acts; here the window answers the key
/// without that wait. Every other way of pressing it is the QPushButton's own.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    explicit CommandButton(const QString& text, QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
};

} // namespace ui
