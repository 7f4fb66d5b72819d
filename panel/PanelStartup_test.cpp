// The control panel's start-up: the registry values it reads, the configuration it
// loads from the file they name, and the log-folder step it attaches to it.
#include "panel/logic/PanelStartup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "config/QuovaraKey.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using testing::ScriptedPrompts;
using testing::TempFolder;

constexpr const char* kIni =
    "[BaseConfig]\nLogging=/var/log/quovara\nIPDB=/data/geo.bin\nisServerVar=1\n"
    "Priority=High\nRedirection=0\n[Domain]\nexample.com=example.com\n";

// A registry as the installation may leave it: what is written, and what start-up then
// finds in the process-wide values.
struct RegistryCase {
  const char* label;
  std::function<void(const std::string& ini)> prepare;
  const char* installFolder;
  bool configPathSet;
};

void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.label; }

void SetValue(const char* name, const std::string& value) {
  ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, name, value), 0);
}

const RegistryCase kRegistryCases[] = {
    {"BothValues",
     [](const std::string& ini) {
       SetValue(QuovaraKey::kInstallDir, "/opt/quovara/lib");
       SetValue(QuovaraKey::kMyConfig, ini);
     },
     "/opt/quovara/lib", true},
    {"OnlyMyConfig", [](const std::string& ini) { SetValue(QuovaraKey::kMyConfig, ini); }, "",
     true},
    {"OnlyInstallDir", [](const std::string&) { SetValue(QuovaraKey::kInstallDir, "/opt/q"); },
     "/opt/q", false},
    {"NoQuovaraKey",
     [](const std::string& ini) {
       ASSERT_EQ(Registry::SetText("software\\Other", QuovaraKey::kMyConfig, ini), 0);
     },
     "", false},
    {"NoRegistryAtAll", [](const std::string&) {}, "", false},
};

class PanelStartupRegistry : public ::testing::TestWithParam<RegistryCase> {
 protected:
  void SetUp() override { root_.UseAsRoot(); }
  TempFolder root_{"panel-startup"};
  ScriptedPrompts prompts_;
};

TEST_P(PanelStartupRegistry, ReadsTheValuesAndLoadsTheFileTheyName) {
  const std::string ini = root_.Write("quovara.ini", kIni);
  GetParam().prepare(ini);
  PanelStartup startup;
  startup.StartUp(prompts_);
  EXPECT_EQ(startup.installFolder, GetParam().installFolder);
  EXPECT_EQ(startup.configPath, GetParam().configPathSet ? ini : "");
  EXPECT_EQ(startup.isWow64, 0);
  ASSERT_NE(startup.config, nullptr);
  const IniConfig& config = *startup.config;
  EXPECT_EQ(config.iniPath, startup.configPath);
  EXPECT_FALSE(config.modified);
  EXPECT_TRUE(static_cast<bool>(config.preSaveStep));
  if (GetParam().configPathSet) {
    EXPECT_EQ(config.logging, "/var/log/quovara");
    EXPECT_EQ(config.ipdb, "/data/geo.bin");
    EXPECT_EQ(config.priority, "High");
    EXPECT_EQ(config.domainValues, std::vector<std::string>{"example.com"});
  } else {
    // A missing value leaves the path empty and the configuration empty: start-up goes on.
    EXPECT_EQ(config.logging, "");
    EXPECT_EQ(config.ipdb, "");
    EXPECT_TRUE(config.domainValues.empty());
  }
  EXPECT_TRUE(prompts_.messages.empty()) << "the WOW64 step shows nothing here";
  // Nothing is mirrored: the store holds what the case wrote, nothing more.
  EXPECT_EQ(Registry::ReadText(QuovaraKey::kPath, QuovaraKey::kInstallDir),
            GetParam().installFolder);
}

INSTANTIATE_TEST_SUITE_P(Table, PanelStartupRegistry, ::testing::ValuesIn(kRegistryCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The pre-save step is the log-folder access step: a new log folder that cannot be
// opened to the web server's account (it names none that exists) is warned about, and
// the Save still writes the file.
TEST(PanelStartup, SaveRunsTheLogFolderStep) {
  TempFolder root("panel-startup");
  root.UseAsRoot();
  const std::string ini = root.Write("quovara.ini", kIni);
  SetValue(QuovaraKey::kMyConfig, ini);
  SetValue(QuovaraKey::kWebServerAccount, "no-such-account-quovara");
  std::filesystem::create_directories(root.File("logs"));
  ScriptedPrompts prompts;
  PanelStartup startup;
  startup.StartUp(prompts);
  startup.config->logging = root.File("logs");
  EXPECT_EQ(startup.config->Save().ToString(), "OK");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].caption, "Add user access failed");
  EXPECT_NE(testing::ReadFile(ini).find("Logging=" + root.File("logs") + "\n"), std::string::npos);
}

}  // namespace
}  // namespace quovara
