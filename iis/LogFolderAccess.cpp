// LogFolderAccess: the conditions of the log-folder grant and its warning.
#include "iis/LogFolderAccess.h"

#include <filesystem>

#include "iis/GrantFolderAccess.h"
#include "iis/WebServerSettings.h"

namespace quovara {
namespace {

// Compares the Logging value held in memory with the stored one and, for a changed value that
// names a plain folder, asks for the grant and warns when that fails. Step wraps this check for
// Save to call, and Run returns nothing, so no outcome is passed on to the Save.
std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// An existing folder that is nothing else: not a link to one.
bool IsPlainFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::directory;
}

}  // namespace

// Only the reference to the sink is captured. The account is looked up at each run, so a changed
// setting counts from the next Save without a new step.
IniConfig::PreSaveStep LogFolderAccess::Step(MessageSink& messages) {
  return
      [&messages](IniConfig& config) { Run(config, messages, WebServerSettings::WorkerAccount()); };
}

void LogFolderAccess::Run(IniConfig& config, MessageSink& messages, const std::string& account) {
  const std::string trimmed = Trim(config.logging);
  const std::string stored = config.ReadValue(IniConfig::kBaseConfig, IniConfig::kLogging);
  if (config.logging == stored || trimmed.empty() || !IsPlainFolder(trimmed)) return;
  if (GrantFolderAccess(config.logging, account, kLogFolderAccessMask)) return;
  messages.Show(FailureText(config.logging), kFailureCaption, MessageSink::Buttons::kOk,
                MessageSink::Icon::kWarning);
}

std::string LogFolderAccess::FailureText(const std::string& path) {
  return "Add user access to:\"" + path +
         "\" failed!\r\n\r\nYou must add NTFS Write access for \"IIS_User\" manually!";
}

}  // namespace quovara
