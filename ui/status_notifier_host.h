#pragma once
// Which kind of notification area the tray icon lives in. Qt shows a tray icon over D-Bus, as a
// StatusNotifierItem, when the session bus has a StatusNotifierItem host registered at the time
// the icon is created, and embeds it as an X window (XEmbed) otherwise. The two differ in what
// the user can do: an XEmbed icon gets the mouse itself (presses and double-clicks), an item is
// clicked in the host, which sends one primary activation and no double-click.

namespace StatusNotifierHost {

// Whether the session bus has a StatusNotifierItem host registered: the question Qt asks,
// asked the same way (the watcher's IsStatusNotifierHostRegistered property). False without a
// session bus. Blocks for one call on the bus, as Qt's own question does.
bool isRegistered();

} // namespace StatusNotifierHost
