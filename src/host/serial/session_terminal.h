#pragma once
#include <string>

namespace host {

// True when the device at path is a terminal that some session has as its controlling
// terminal: a shell's or a login's, such as a pseudo-terminal whose number a new shell got
// after the radio's went away. Looked at without opening the device, so that nothing of it
// changes. A device of a session the program may not see (another user's, under a /proc
// that hides them) counts as free.
bool is_session_terminal(const std::string& path);

}  // namespace host
