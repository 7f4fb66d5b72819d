// What the Basic page's tests share, for its logic and for its Qt window alike: the filter
// libraries' names, the texts of the boxes the page shows ("caption|text"), a message sink
// that swallows the editor's own boxes, a recording system that notes each editor it hands
// out, and the machine set-up: IIS 6's metabase store and IIS 7's applicationHost.config
// under the test's own machine root, and what the web server holds now.
//
// Test code only; GUI thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "iis/IISEditor.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "platform/MachinePaths.h"
#include "platform/testing/TempFolder.h"
#include "registration/ApplicationHostText.h"
#include "registration/MetabaseStore.h"
#include "registration/testing/AppHostText.h"

namespace quovara::testing {

inline const char kFilter[] = "QuovaraFilter.so";
inline const char kFilterX64[] = "QuovaraFilter_X64.so";

inline const std::string kQuestion =
    "Restart IIS|IIS requires restart to make the new configurations take effect.\n"
    "Do you want to restart your IIS now?";
inline const std::string kRestarted = "Web Server Status|Web server has been restarted.";
inline const std::string kRestartFailed =
    "Web Server Status|Failed to restart Web server.\nPlease restart manually.";
inline const std::string kInstallFailed =
    "Error int Web Server|Failed to Install Quovara to Web server.\nPlease check you "
    "configuration.";
inline const std::string kUninstallFailed =
    "Error int Web Server|Failed to UnInstall Quovara to Web server.\nPlease check you "
    "configuration.";
inline const std::string kIis6Installed =
    "Quovara ISAPI Filter|Quovara ISAPI Filter has been installed!";
inline const std::string kIis6Removed =
    "Quovara ISAPI Filter|Quovara ISAPI Filter has been removed!";
inline const std::string kNoIis6 =
    "Unable to connect to IIS|Please make sure your machine has IIS installed and running.\n"
    "Quovara ISAPI filter is not compatible with IIS 7.0.";

// Swallows the messages of the IISEditor that the tests ask for the machine's state.
class QuietMessages : public MessageSink {
 public:
  Answer Show(const std::string&, const std::string&, Buttons, Icon) override {
    return Answer::kOk;
  }
};

// The recorded machine actions, also noting each editor handed out and what it was given.
class EditorCountingSystem : public RecordingSystem {
 public:
  std::unique_ptr<IISEditor> NewEditor(MessageSink& messages, int isWow64) override {
    editors.push_back({&messages, isWow64});
    return RecordingSystem::NewEditor(messages, isWow64);
  }
  std::vector<std::pair<MessageSink*, int>> editors;
};

// IIS 6 with these filter libraries in its load order (registered when listed).
inline void MakeIis6(const std::vector<std::string>& registered) {
  MetabaseStore store;
  std::string order = "sspifilt";
  for (const std::string& name : registered) {
    order += "," + name;
    store.children.push_back({"IIsFilter", name, {{"FilterPath", "/opt/quovara/" + name}}});
  }
  store.container.Set("FilterLoadOrder", order);
  std::filesystem::create_directories(
      std::filesystem::path(MetabaseStore::DefaultPath()).parent_path());
  ASSERT_TRUE(store.Save(MetabaseStore::DefaultPath()).ok());
}

// IIS 7 with these filter libraries registered in applicationHost.config.
inline void MakeIis7(const std::vector<std::string>& registered) {
  std::string text = IisConfig(FilterElement("Other", "/x/Other.so"), AllowEntry("/x/Other.so"));
  for (const std::string& name : registered)
    ASSERT_TRUE(ApplicationHostText::Insert(text, name, "/opt/quovara/").ok());
  const std::string path = MachinePaths::ApplicationHostConfig();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(WriteFile(path, text));
}

// What the web server holds now.
inline bool Registered(bool iis7, bool x64) {
  QuietMessages quiet;
  IISEditor editor(quiet);
  return editor.IsInstalled(iis7, x64);
}

}  // namespace quovara::testing
