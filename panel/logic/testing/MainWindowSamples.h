// What the main window's tests share, for its logic and for its Qt window alike: the
// questions Save and Exit ask, the configuration the panel starts on, and the start-up with
// MyConfig naming a file (or none).
//
// Test code only; GUI thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/QuovaraKey.h"
#include "iis/MessageSink.h"
#include "panel/logic/PanelStartup.h"
#include "platform/Registry.h"

namespace quovara::testing {

inline constexpr const char* kRestartQuestion =
    "IIS requires restart to make the new configurations take effect.\nDo you want to restart "
    "your IIS now?";
inline constexpr const char* kExitQuestion =
    "You have made changes to the configuration.\nAre you sure you want to exit without saving?";

// The configuration file MyConfig names when the tests start the panel.
inline constexpr const char* kStartingConfig = "[BaseConfig]\nIPDB=/data/old.bin\nPriority=Low\n";

// Starts the panel up with MyConfig naming `path` (none when empty).
inline void StartUpWith(PanelStartup& startup, MessageSink& messages, const std::string& path) {
  if (!path.empty()) {
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, path), 0);
  }
  startup.StartUp(messages);
}

}  // namespace quovara::testing
