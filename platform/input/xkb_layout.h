// The keyboard layout of the user's session: from the X server's XKB state
// where there is one, else from the system's keyboard defaults file, else US.
#pragma once

#include <cstdint>
#include <string>

namespace platform::input {

// The layout and variant of the active XKB group on an X display (a
// Display*); false when the server has no XKB or names no layout.
bool QueryXkbLayout(void *x11Display, std::string &layout, std::string &variant);
// The language identifier of the session's layout; x11Display may be null.
std::uint16_t SessionKeyboardLanguage(void *x11Display);

} // namespace platform::input
