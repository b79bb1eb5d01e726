// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/messages.h"

#include <QStringList>

namespace testsupport {

/// Messages that answer for the user: every question gets `answer`, and each text
/// told or asked is kept, in order.
class FakeMessages : public ui::Messages {
public:
    bool answer = false;
    QStringList told;  // what the user was told
    QStringList asked; // the questions put to the user
    QStringList titles; // their title bars

    void tell(QWidget*, const QString&, const QString& text, Icon) override { told << text; }
    bool askYesNo(QWidget*, const QString& title, const QString& text, Icon, Default) override
    {
        asked << text;
        titles << title;
        return answer;
    }
    bool askLeaveWithoutRow(QWidget*, const QString& title, const QString& text) override
    {
        asked << text;
        titles << title;
        return answer;
    }
};

} // namespace testsupport
