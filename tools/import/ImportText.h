// ImportText: the rules every importer of `quovara build-db` applies to the texts it
// reads: which characters a stored text may hold, which coordinates are stored, and how
// a message shows a value from the input. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quovara::tools {

// Why `text` cannot be stored for the filter to send in a request header, or empty: it
// holds a line break (CR or LF) or another control byte (below 0x20 but the tab, or DEL),
// which no header value may hold and which the filter would therefore send empty. The
// words follow the text's name: "city holds a line break, ...".
std::string CharacterProblem(std::string_view text);

// True when `value` is a number from -limit to limit (90 for a latitude, 180 for a
// longitude); NaN and the infinities are not.
bool IsCoordinate(double value, int limit);
// A coordinate of a CSV layout: an empty text is 0, any other must be a number (as
// ParseNumber reads it) for which IsCoordinate holds; false when it is not.
bool ParseCoordinate(const std::string& text, int limit, float* value);
// The message for a coordinate that is not one, the number shown as `text`:
// `latitude "91" is not a number from -90 to 90`.
std::string CoordinateProblem(const char* name, std::string_view text, int limit);

// `text` in double quotes as a message shows a value from the input: at most 80 bytes
// between the quotes, a longer text cut (at a character's end) and followed by "..." and
// its size; control bytes, DEL, bytes that are no UTF-8 character and the C1 controls
// (U+0080 to U+009F) as \xHH, a double quote as \" and a backslash as \\, so that no
// value can reach a terminal as anything but printable characters.
std::string Quoted(std::string_view text);

}  // namespace quovara::tools
