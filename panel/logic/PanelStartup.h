// PanelStartup: what the control panel does before it shows its window, and what that
// leaves: where the product is installed and where its configuration file lies (read
// from the registry), the WOW64 flag and registry mirroring (absent on this platform, so
// isWow64 stays 0 and nothing is written), and the run's single configuration object,
// loaded from that file, with the log-folder access step attached as its pre-save step.
//
// MainApplication derives from it; tests run the steps on their own. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "config/IniConfig.h"
#include "iis/MessageSink.h"

namespace quovara {

class PanelStartup {
 public:
  // Runs the steps; `messages` shows the WOW64 step's warning and, at each Save, the
  // log-folder step's, so it must outlive `config`.
  void StartUp(MessageSink& messages);

  // The run's configuration; null before StartUp.
  std::unique_ptr<IniConfig> config;
  // 1 for a 32-bit panel on 64-bit Windows; 0 here.
  int isWow64 = 0;
  // The registry values InstallDir and MyConfig, empty when missing.
  std::string installFolder;
  std::string configPath;

 private:
  // Copies the two values into the 64-bit registry view (only when isWow64 is 1).
  void MirrorRegistry(MessageSink& messages) const;
};

}  // namespace quovara
