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
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/QuovaraKey.h"
#include "iis/IISEditor.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/logic/testing/ScriptedAnswers.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"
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

// Makes `root` the machine root, with Quovara installed in /opt/quovara.
inline void UseBasicMachine(TempFolder& root) {
  root.UseAsRoot();
  ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, "/opt/quovara"), 0);
}

// What every test of the page ends on: every scripted answer used, no box carrying an
// icon, and only the restart question asking Yes or No.
inline void ExpectBasicBoxes(const ScriptedAnswers& prompts) {
  EXPECT_TRUE(prompts.Done()) << "scripted answers left over";
  for (const auto& m : prompts.messages) {
    EXPECT_EQ(m.icon, MessageSink::Icon::kNone) << m.text;
    EXPECT_EQ(m.buttons == MessageSink::Buttons::kYesNo, m.caption == "Restart IIS") << m.text;
  }
}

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

// A machine the page may start on, and how the page starts there: the version list (the
// chosen flavour in brackets, "|" between entries) and the layout as the tests' Layout()
// describes it.
struct LayoutCase {
  const char* label;
  std::optional<std::vector<std::string>> iis6;  // nullopt: no IIS 6; else what is registered
  std::optional<std::vector<std::string>> iis7;
  int isWow64;
  std::string list;
  std::string layout;
};

// The machines of StartsInTheLayoutOfTheSelectedFlavour, each with how the page starts.
inline std::vector<LayoutCase> LayoutCases() {
  using Names = std::vector<std::string>;
  const std::string kIis6 = "[IIS 6.0 Version]";
  const std::string kIis7 = "[IIS 7.0 & later Version]";
  const std::string kBoth = "IIS 6.0 Version|[IIS 7.0 & later Version]";
  // clang-format off
  return {
      {"neither, 32-bit", std::nullopt, std::nullopt, 0, "", "all enabled, x64 hidden unchecked"},
      {"neither, 64-bit", std::nullopt, std::nullopt, 1, "", "all enabled, x64 shown unchecked"},
      {"IIS 6, nothing registered, 32-bit", Names{}, std::nullopt, 0, kIis6,
       "unregistered, x64 hidden unchecked"},
      {"IIS 6, 32-bit build registered, 32-bit", Names{kFilter}, std::nullopt, 0, kIis6,
       "registered, x64 hidden unchecked"},
      {"IIS 6, only the 64-bit build registered, 32-bit: not looked at", Names{kFilterX64},
       std::nullopt, 0, kIis6, "unregistered, x64 hidden unchecked"},
      {"IIS 6, 64-bit build registered, 64-bit", Names{kFilterX64}, std::nullopt, 1, kIis6,
       "registered, x64 shown checked"},
      {"IIS 6, nothing registered, 64-bit: the 64-bit build proposed", Names{}, std::nullopt, 1,
       kIis6, "unregistered, x64 shown checked"},
      {"IIS 7, nothing registered, 32-bit", std::nullopt, Names{}, 0, kIis7,
       "unregistered, x64 hidden unchecked"},
      {"IIS 7, 32-bit build registered, 64-bit", std::nullopt, Names{kFilter}, 1, kIis7,
       "registered, x64 shown unchecked"},
      {"IIS 7, both builds registered, 64-bit: the 32-bit build first", std::nullopt,
       Names{kFilter, kFilterX64}, 1, kIis7, "registered, x64 shown unchecked"},
      {"IIS 7, 64-bit build registered, 64-bit", std::nullopt, Names{kFilterX64}, 1, kIis7,
       "registered, x64 shown checked"},
      {"IIS 7, nothing registered, 64-bit", std::nullopt, Names{}, 1, kIis7,
       "unregistered, x64 shown checked"},
      {"both, nothing registered", Names{}, Names{}, 0, kBoth, "unregistered, x64 hidden unchecked"},
      {"both, registered for IIS 6 only: IIS 7 decides", Names{kFilter}, Names{}, 0, kBoth,
       "unregistered, x64 hidden unchecked"},
      {"both, registered for IIS 7 only", Names{}, Names{kFilter}, 0, kBoth,
       "registered, x64 hidden unchecked"},
      {"both, 64-bit build registered for IIS 7, 64-bit", Names{kFilter}, Names{kFilterX64}, 1,
       kBoth, "registered, x64 shown checked"},
  };
  // clang-format on
}

}  // namespace quovara::testing
