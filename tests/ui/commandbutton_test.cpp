// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/commandbutton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

/// A window with a line edit holding the focus and two buttons, as the main window has.
struct Window {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    ui::CommandButton* show = new ui::CommandButton(QStringLiteral("&Exibir Gráfico"), &window);
    ui::CommandButton* leave = new ui::CommandButton(QStringLiteral("&Sair"), &window);
    int shown = 0;
    int left = 0;

    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(show), static_cast<QWidget*>(leave)})
            layout->addWidget(w);
        QObject::connect(show, &QPushButton::clicked, show, [this] { ++shown; });
        QObject::connect(leave, &QPushButton::clicked, leave, [this] { ++left; });
        window.show();
        window.activateWindow();
        edit->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(CommandButton, AccessKeyActsBeforeTheKeyPressReturns)
{
    Window w;
    // No event loop runs between the key and the check: a button that only shows itself
    // pressed first would act a tenth of a second later, from a timer.
    QTest::keyClick(w.edit, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(w.shown, 1);
    EXPECT_EQ(w.left, 0);
    EXPECT_FALSE(w.show->isDown());
    EXPECT_EQ(QApplication::focusWidget(), w.edit); // the focus stays where the user was typing
    QTest::keyClick(w.edit, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(w.left, 1);
    EXPECT_EQ(w.shown, 1);
}

TEST(CommandButton, DisabledButtonIgnoresItsAccessKey)
{
    Window w;
    w.show->setEnabled(false);
    QTest::keyClick(w.edit, Qt::Key_E, Qt::AltModifier);
    QTest::qWait(150); // longer than a pressed button's animation
    EXPECT_EQ(w.shown, 0);
}

TEST(CommandButton, SharedAccessKeyMovesTheFocusWithoutActing)
{
    Window w;
    w.leave->setText(QStringLiteral("&Encerrar")); // now two buttons answer Alt+E
    QTest::keyClick(w.edit, Qt::Key_E, Qt::AltModifier);
    QTest::qWait(150);
    EXPECT_EQ(w.shown, 0);
    EXPECT_EQ(w.left, 0);
    EXPECT_TRUE(QApplication::focusWidget() == w.show || QApplication::focusWidget() == w.leave);
}

TEST(CommandButton, ClickAndSpaceStillPress)
{
    Window w;
    QTest::mouseClick(w.show, Qt::LeftButton);
    EXPECT_EQ(w.shown, 1);
    w.show->setFocus();
    QTest::keyClick(w.show, Qt::Key_Space);
    EXPECT_EQ(w.shown, 2);
}

} // namespace
