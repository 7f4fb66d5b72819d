// LogFolderAccess: the step that runs at the start of every Save of the control panel's
// configuration and opens a newly chosen log folder to the web server's account.
//
// When the Logging value held in the configuration differs from the one stored in its
// file, and (without surrounding blanks) names an existing plain folder (not a link),
// the account the web server's workers run as (WebServerSettings::WorkerAccount,
// "www-data" by default) is granted read, write and search there, inherited by new files.
// A failed grant shows a warning; the Save goes on in every case.
//
// The panel attaches Step() to its one configuration object at start-up; temporary
// configuration objects get no step. Runs on the GUI thread.
#pragma once

#include <string>

#include "config/IniConfig.h"
#include "iis/MessageSink.h"

namespace quovara {

class LogFolderAccess {
 public:
  // The pre-save step for the panel's configuration; `messages` must outlive it.
  static IniConfig::PreSaveStep Step(MessageSink& messages);

  // Runs the step once for `config`, granting `account`.
  static void Run(IniConfig& config, MessageSink& messages, const std::string& account);

  // The warning shown when the grant fails for `path`.
  static std::string FailureText(const std::string& path);
  static constexpr const char* kFailureCaption = "Add user access failed";
};

}  // namespace quovara
