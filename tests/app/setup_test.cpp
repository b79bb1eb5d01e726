// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/setup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// The program's questions are Portuguese, so their buttons are too, whatever the
// locale the user runs it in; numbers still follow that locale.
TEST(Setup, QtsOwnTextsArePortugueseUnderAnyLocale)
{
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Portuguese, QLocale::Brazil)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        QTranslator translator;
        app::setUpApplication(translator);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Alerta"), QStringLiteral("Quelvar não encontrada. Incluir?"),
                        QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "&Sim");
        EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), "&Não");
        EXPECT_EQ(QLocale().toString(2.5).toStdString(), locale.toString(2.5).toStdString());
        QApplication::removeTranslator(&translator);
    }
    QLocale::setDefault(QLocale::c());
}

} // namespace
