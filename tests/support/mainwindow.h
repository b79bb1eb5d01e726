// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's controls as a test reaches them: by their object names, the names
// the program gives them ("txtNome", "grdQuelvar", "cmdCalcular", "Data1", "mnuAbrir"…).

#include "app/frmquelvar.h"
#include "store/datasource.h"
#include "ui/grid.h"

#include <QAction>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace testsupport {

/// The child of `window` of type T named `name`; fails the test, and returns null, when
/// there is none.
template <typename T>
T* control(const QObject* window, const QString& name)
{
    T* found = window ? window->findChild<T*>(name) : nullptr;
    if (!found)
        ADD_FAILURE() << "the window has no " << name.toStdString();
    return found;
}

inline QLineEdit* nameBox(const QObject* window) { return control<QLineEdit>(window, QStringLiteral("txtNome")); }
inline ui::Grid* grid(const QObject* window) { return control<ui::Grid>(window, QStringLiteral("grdQuelvar")); }
inline QPushButton* chartButton(const QObject* window) { return control<QPushButton>(window, QStringLiteral("cmdCalcular")); }
inline QPushButton* exitButton(const QObject* window) { return control<QPushButton>(window, QStringLiteral("cmdCancelar")); }
inline store::DataSource* dataSource(const QObject* window) { return control<store::DataSource>(window, QStringLiteral("Data1")); }
inline QCompleter* nameCompleter(const QObject* window) { return control<QCompleter>(window, QStringLiteral("nameCompleter")); }
inline QMenu* menu(const QObject* window, const QString& name) { return control<QMenu>(window, name); }
inline QAction* menuItem(const QObject* window, const QString& name) { return control<QAction>(window, name); }
/// The item of the recent databases at `index` (0 the last opened).
inline QAction* recentItem(const QObject* window, int index)
{
    return control<QAction>(window, QStringLiteral("mnuRecente%1").arg(index));
}

} // namespace testsupport
