// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/taskbar.h"

#include <QWidget>

#ifdef QUELVAR_HAVE_XCB
#include <xcb/xcb.h>

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#endif

namespace about {

#ifdef QUELVAR_HAVE_XCB
namespace {

// Asks an X11 window manager to leave a window out of the taskbar by adding a state to its
// _NET_WM_STATE property. keepOffTaskbar gets both atoms through internAtom, checks with hasState
// that the state is not listed yet, and only then appends it. Where XCB is not built in or not in
// use, it does nothing.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether the window's _NET_WM_STATE already lists the atom.
bool hasState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t state)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr);
    bool found = false;
    // A window without the property gets a reply of another type and format, which counts as not
    // listed.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes four: 12 bytes are 3 atoms.
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == state;
    }
    // The caller owns an xcb reply, and atoms points into it, so it is freed only after the
    // search.
    std::free(reply);
    return found;
}

} // namespace
#endif

void keepOffTaskbar(QWidget* window)
{
#ifdef QUELVAR_HAVE_XCB
    // Other platforms (offscreen among them) may offer the interface without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window if there is none yet.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t property = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    // The window may be shown repeatedly; without hasState each show could append the atom again.
    if (property == XCB_ATOM_NONE || skip == XCB_ATOM_NONE || hasState(connection, id, property, skip))
        return;
    // Qt keeps the states it finds on an unmapped window when it maps it.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, property, XCB_ATOM_ATOM, 32, 1, &skip);
    // xcb buffers requests, so this sends the change now.
    xcb_flush(connection);
#else
    (void)window;
#endif
}

} // namespace about
