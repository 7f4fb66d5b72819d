// Console: what the command-line tool needs to know about its standard streams.
//
// Stateless queries; any thread.
#pragma once

namespace quovara {

// True when standard error is a terminal (so progress lines may be drawn there).
bool StandardErrorIsTerminal();

}  // namespace quovara
