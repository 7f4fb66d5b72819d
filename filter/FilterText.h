// FilterText: the small text operations of the request pipeline and the redirection.
//
// Texts are single-byte strings; letter case is changed for the ASCII letters only
// (platform/AsciiText.h), so the result never depends on the host process's locale. Stateless; any
// thread may call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quovara::text {

// The text with every ASCII letter in upper case.
std::string ToUpper(std::string_view text);
// Puts the text in lower case in place.
void MakeLower(std::string& text);
void MakeLower(char* text, size_t length);
// True when `needle` occurs in `haystack`, letters compared without case.
bool ContainsNoCase(std::string_view haystack, std::string_view needle);
// The text without any leading `c` characters.
std::string_view TrimLeft(std::string_view text, char c);
// The text without any leading or trailing `c` characters.
std::string_view Trim(std::string_view text, char c);
// The text with every occurrence of `from` (not empty) replaced by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// True when the text holds a carriage return or a line feed.
bool HasLineBreak(std::string_view text);
// True when the text holds a byte that no HTTP field value may hold: a control character
// (below 0x20, the tab excepted, line breaks and the zero byte included) or DEL (0x7F).
bool HasControl(std::string_view text);
// Writes the text to `out` (room for text.size() bytes) with every ASCII letter in upper
// case, eight bytes at a time; returns HasControl(text).
bool CopyUpper(std::string_view text, char* out);
// The text with each carriage return written as "\r" and each line feed as "\n", so an
// outside value cannot start a line of its own in the log.
std::string EscapeLineBreaks(std::string_view text);

}  // namespace quovara::text
