// Win32Text: the panel's texts between the logic's UTF-8 and the UTF-16 of the Win32 "W"
// calls, and a window's text read whole. An invalid UTF-8 sequence becomes U+FFFD, as
// MultiByteToWideChar gives it.
//
// Stateless; any thread.
#pragma once

#include <windows.h>

#include <string>

namespace quovara {

// `text` (UTF-8) as UTF-16.
std::wstring WideText(const std::string& text);

// `text` (UTF-16) as UTF-8.
std::string Utf8Text(const std::wstring& text);

// The text of `window` (GetWindowTextW) as UTF-8; "" for no window.
std::string WindowText(HWND window);

}  // namespace quovara
