#pragma once

#include <QString>

// Presses and releases a key (a Linux input code) through KWin's
// org_kde_kwin_fake_input protocol on the compositor at socket (an absolute
// path). The test speaks the Wayland wire format itself: the client library's
// development files are not otherwise needed. False, with a reason in
// error, when the compositor does not offer the protocol or refused it.
bool fakeInputKey(const QString &socket, quint32 code, QString *error);
