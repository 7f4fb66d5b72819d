// BackupRestoreLogic: the behaviour of the "Backup/Restore Management" page. Backup (116)
// exports the configuration file, as last saved, to a file the administrator picks;
// Restore (115) makes a picked file the configuration file and offers to restart the web
// server and the control panel. Both go through temporary IniConfig objects (no pre-save
// step), so only what the configuration knows is carried over. A file that cannot be read
// or written is reported, with its path and the reason, and nothing is restarted.
//
// A restore answered No reads the run's configuration anew from the restored file
// (unsaved edits go, `modified` is cleared) and says so through the callback given, so
// that the pages show it and a later Save keeps what was restored. A relaunch that finds
// the restart lock held past its time limit says so before the panel ends.
//
// Owned by the page's window; GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "config/IniConfig.h"
#include "panel/logic/ControlTable.h"
#include "panel/logic/PanelPrompts.h"
#include "panel/logic/RelaunchApplication.h"
#include "panel/logic/SystemActions.h"

namespace quovara {

class BackupRestoreLogic {
 public:
  static constexpr int kIdRestore = 115;
  static constexpr int kIdBackup = 116;

  // The file pickers' type filter and the extension added to a name typed without one.
  static constexpr const char* kFileFilter =
      "Configuration Files(*.ini)|*.ini|All Files(*.*)|*.*||";
  static constexpr const char* kDefaultSuffix = "TXT";

  // `reloaded` runs when the run's configuration has been read anew from its file.
  BackupRestoreLogic(IniConfig& config, PanelPrompts& prompts, SystemActions& system,
                     std::function<void()> reloaded);

  static const WindowTable& Table() { return BackupRestorePageTable(); }

  // The event of control `id`.
  void OnCommand(int id);
  // Button 115: a picked file becomes the configuration file; offers the restarts.
  void OnClickedRestore();
  // Button 116: the configuration file is exported to a picked file.
  void OnClickedBackup();

  // The relaunch a restore answered with Yes runs (tests look at its command line).
  const RelaunchApplication& relaunch() const { return relaunch_; }

 private:
  // `source` loaded into a temporary configuration, after checking that it can be read;
  // null after reporting that it cannot under `caption`.
  std::unique_ptr<IniConfig> LoadFrom(const std::string& source, const char* caption);
  // Exports `config` to `target`; false after reporting the failure under `caption`.
  bool ExportTo(IniConfig& config, const std::string& target, const char* caption);
  void Report(const std::string& text, const char* caption);
  // Reads the run's configuration anew from its file, clears `modified` and says so.
  void ReloadConfiguration();

  IniConfig& config_;
  PanelPrompts& prompts_;
  SystemActions& system_;
  std::function<void()> reloaded_;
  RelaunchApplication relaunch_;
};

}  // namespace quovara
