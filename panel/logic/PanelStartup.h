// PanelStartup: what the control panel does before it shows its window, and what that
// leaves: where the product is installed and where its configuration file lies (read
// from the registry), the WOW64 flag and registry mirroring (absent on this platform, so
// isWow64 stays 0 and nothing is written), and the run's single configuration object,
// loaded from that file, with the log-folder access step attached as its pre-save step.
// On Windows (isWow64 1 for the 32-bit panel on 64-bit Windows) both values are written
// into the 64-bit registry view, where the 64-bit filter reads them.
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
  // The box shown when file-system redirection cannot be turned off for the mirroring,
  // "fnDisableWow64Proc函数执行失败" under "提示", written as UTF-8 bytes whatever the
  // compiler's character set (the text is not in the system's single-byte code page: a
  // view shows it from UTF-16, as MessageBoxW).
  static constexpr const char* kRedirectionFailureText =
      "fnDisableWow64Proc\xE5\x87\xBD\xE6\x95\xB0\xE6\x89\xA7\xE8\xA1\x8C\xE5\xA4\xB1\xE8\xB4\xA5";
  static constexpr const char* kRedirectionFailureCaption = "\xE6\x8F\x90\xE7\xA4\xBA";

  // Runs the steps; `messages` shows the WOW64 step's warning and, at each Save, the
  // log-folder step's, so it must outlive `config`.
  void StartUp(MessageSink& messages);

  // The run's configuration; null before StartUp.
  std::unique_ptr<IniConfig> config;
  // 1 for a 32-bit panel on 64-bit Windows; 0 on POSIX.
  int isWow64 = 0;
  // The registry values InstallDir and MyConfig, empty when missing.
  std::string installFolder;
  std::string configPath;

 private:
  // Copies the two values into the 64-bit registry view (only when isWow64 is 1).
  void MirrorRegistry(MessageSink& messages) const;
};

}  // namespace quovara
