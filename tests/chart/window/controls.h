// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

/// The child of `window` of type T named `name` (its object name), as a test reaches a
/// window's control; null when there is none.
template <typename T>
T* control(const QObject* window, const char* name)
{
    return window->findChild<T*>(QString::fromLatin1(name));
}
