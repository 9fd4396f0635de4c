// The split-screen chat between the sysop and the caller.
#pragma once

namespace chat {

extern bool ChatActive;

// The chat, from the sysop's Alt+C until the sysop's Esc.
void ChatMode();

}  // namespace chat
