// End-to-end tests of `quovara config show`: the file from the argument or the registry,
// the six values and five lists in order, and the errors.
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "config/IniConfig.h"
#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

using nlohmann::ordered_json;

// Runs `quovara config show` on small configuration files and parses the JSON it prints, checking
// the order of the keys as well as their values. This sample is shared by several tests and packs
// in the awkward inputs: a repeated key, a line without an equals sign, mixed letter case and a
// byte that is not valid UTF-8. The file reaches the tool as an argument or through a registry
// file under the test's folder, which UseRegistry sets up with an environment variable. One test
// also saves the file through IniConfig and compares what the tool shows before and after.
constexpr const char* kConfig =
    "[BaseConfig]\r\n"
    "IPDB=/srv/db.bin\r\n"
    "isServerVar=1\r\n"
    "Priority=Medium\r\n"
    "Redirection=0\r\n"
    "Logging=/var/log/quovara\r\n"
    "[ExtendInfo]\r\n"
    "LogInfo=true\r\n"
    "[Country]\r\n"
    "US@Example.com/Shop=us.example.com\r\n"
    "[MIMEType]\r\n"
    "text/html=.HTM\r\n"
    "text/html=.html\r\n"
    "[Domain]\r\n"
    "Example.com=Example.com\r\n"
    "no equals\r\n"
    "[countryCode]\r\n"
    "GERMANY=DE\r\n"
    "[SearchRobot]\r\n"
    "bot=caf\xE9\r\n";

class ConfigShowTest : public ToolTest {
 protected:
  void TearDown() override {
    // The variable belongs to the whole process and is inherited by the programs it starts, so
    // leaving it set would point later tests at this test's folder. Removing it when it was never
    // set does no harm.
    unsetenv("QUOVARA_ROOT");
    ToolTest::TearDown();
  }
  // Points the registry stand-in of the programs run here at this test's folder.
  void UseRegistry(const std::string& store) {
    setenv("QUOVARA_ROOT", dir_.c_str(), 1);
    // The folders must exist before the registry file can be written into them.
    std::filesystem::create_directories(dir_ / "etc/quovara");
    WriteFile("etc/quovara/registry.ini", store);
  }
};

TEST_F(ConfigShowTest, ShowsValuesAndListsInOrderAsTheFilterReadsThem) {
  ToolResult r = Run({"config", "show", WriteFile("quovara.ini", kConfig)});
  ASSERT_EQ(r.status, 0) << r.err;
  // ordered_json keeps the keys as printed. The plain json type would sort them, and the order
  // check below would mean nothing.
  ordered_json shown = ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (const auto& item : shown.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"IPDB", "isServerVar", "Priority", "Redirection",
                                            "Logging", "LogInfo", "Country", "MIMEType", "Domain",
                                            "countryCode", "SearchRobot"}));
  EXPECT_EQ(shown["Priority"], "Medium");
  EXPECT_EQ(shown["LogInfo"], "true");
  // Lists are arrays of pairs and not objects, because a key may occur twice, as text/html does in
  // MIMEType, and both entries must show in file order.
  EXPECT_EQ(shown["Country"], ordered_json::parse(R"([["US@Example.com/Shop","us.example.com"]])"));
  EXPECT_EQ(shown["MIMEType"],
            ordered_json::parse(R"([["text/html",".HTM"],["text/html",".html"]])"));
  // A line without an equals sign is kept as a value with an empty key.
  EXPECT_EQ(shown["Domain"],
            ordered_json::parse(R"([["Example.com","Example.com"],["","no equals"]])"));
  // JSON text has to be UTF-8, so the lone byte E9 comes out as U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(shown["SearchRobot"][0][1], "caf\xEF\xBF\xBD");  // a byte that is not UTF-8
}

// IPDB6 and UpperCaseValues follow Logging where the file gives them a value; a file
// without them (above) is shown without them.
TEST_F(ConfigShowTest, ShowsTheOptionalKeysThatHoldAValue) {
  const struct {
    const char* lines;
    const char* ipdb6;  // nullptr: not shown
    const char* upperCaseValues;
  } cases[] = {
      {"IPDB6=/srv/db6.bin\r\nUpperCaseValues=0\r\n", "/srv/db6.bin", "0"},
      {"UpperCaseValues=1\r\n", nullptr, "1"},
      {"IPDB6=\r\n", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // The extra lines come last and no other section header follows Logging, so they still belong
    // to BaseConfig.
    const std::string file =
        "[BaseConfig]\r\nIPDB=/srv/db.bin\r\nLogging=/var/log\r\n" + std::string(c.lines);
    ToolResult r = Run({"config", "show", WriteFile("quovara.ini", file)});
    ASSERT_EQ(r.status, 0) << r.err;
    ordered_json shown = ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : shown.items()) keys.push_back(item.key());
    std::vector<std::string> expected = {"IPDB", "isServerVar", "Priority", "Redirection",
                                         "Logging"};
    // The optional keys sit between Logging and LogInfo, so they are added before the fixed tail.
    if (c.ipdb6 != nullptr) expected.push_back("IPDB6");
    if (c.upperCaseValues != nullptr) expected.push_back("UpperCaseValues");
    expected.insert(expected.end(),
                    {"LogInfo", "Country", "MIMEType", "Domain", "countryCode", "SearchRobot"});
    EXPECT_EQ(keys, expected);
    // The marker stands for an absent key. It tells a key that is left out from one shown with an
    // empty string, which is what the `IPDB6=` case depends on.
    EXPECT_EQ(shown.value("IPDB6", "<none>"), c.ipdb6 ? c.ipdb6 : "<none>");
    EXPECT_EQ(shown.value("UpperCaseValues", "<none>"),
              c.upperCaseValues ? c.upperCaseValues : "<none>");
  }
}

TEST_F(ConfigShowTest, FindsTheFileThroughTheRegistry) {
  const std::string path = WriteFile("quovara.ini", kConfig);
  // The key is spelled SOFTWARE here, while `quovara check` prints it in lower case; the value
  // must be found all the same.
  UseRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quovara]\nMyConfig=" + path + "\n");
  ToolResult fromRegistry = Run({"config", "show"});
  ASSERT_EQ(fromRegistry.status, 0) << fromRegistry.err;
  EXPECT_EQ(fromRegistry.out, Run({"config", "show", path}).out);
}

TEST_F(ConfigShowTest, ErrorsWhenThereIsNothingToRead) {
  // The registry can be read and even holds a MyConfig, but under another key, which must not be
  // taken for ours.
  UseRegistry("[HKEY_LOCAL_MACHINE\\software\\Other]\nMyConfig=/x\n");
  ToolResult noPath = Run({"config", "show"});
  EXPECT_EQ(noPath.status, 1);
  EXPECT_EQ(noPath.out, "");
  EXPECT_NE(noPath.err.find("MyConfig"), std::string::npos) << noPath.err;
  ToolResult missing = Run({"config", "show", Path("absent.ini")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("absent.ini"), std::string::npos) << missing.err;
  EXPECT_NE(Run({"config"}).status, 0);
  // The filler alone is as long as the limit, so the sample and the semicolon push the file over
  // it. The tool must refuse it with nothing on standard output, not show the part that fits.
  ToolResult huge = Run({"config", "show",
                         WriteFile("huge.ini", std::string(kConfig) + ";" +
                                                   std::string(IniConfig::kMaxFileSize, 'x'))});
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.out, "");
  // 4194304 is 4 * 1024 * 1024. The number is literal here, so a change to kMaxFileSize has to be
  // made in this text too.
  EXPECT_NE(huge.err.find("huge.ini\" is larger than 4194304 bytes"), std::string::npos)
      << huge.err;
}

// What the panel saves is what the filter then reads: equal keys collapsed, the
// hand-added ExtendInfo gone, everything else unchanged.
TEST_F(ConfigShowTest, TheFilterReadsWhatThePanelSaved) {
  const std::string path = WriteFile("quovara.ini", kConfig);
  // Taken before Save, which rewrites the same file.
  ordered_json before = ordered_json::parse(Run({"config", "show", path}).out);
  IniConfig panel(path);
  // Keys and values are parallel lists, so an entry has to be added to both to keep them in step.
  panel.domainKeys.push_back("shop.example.com");
  panel.domainValues.push_back("shop.example.com");
  ASSERT_EQ(panel.Save().ToString(), "OK");
  ToolResult r = Run({"config", "show", path});
  ASSERT_EQ(r.status, 0) << r.err;
  ordered_json after = ordered_json::parse(r.out);
  EXPECT_EQ(after["LogInfo"], "");
  // Of the two text/html entries the later one survives: .HTM is dropped and .html stays.
  EXPECT_EQ(after["MIMEType"], ordered_json::parse(R"([["text/html",".html"]])"));
  EXPECT_EQ(
      after["Domain"],
      ordered_json::parse(
          R"([["Example.com","Example.com"],["","no equals"],["shop.example.com","shop.example.com"]])"));
  for (const char* unchanged : {"IPDB", "isServerVar", "Priority", "Redirection", "Logging",
                                "Country", "countryCode", "SearchRobot"}) {
    EXPECT_EQ(after[unchanged], before[unchanged]) << unchanged;
  }
}

TEST_F(ConfigShowTest, AnEmptyFileShowsEmptyValuesAndLists) {
  ToolResult r = Run({"config", "show", WriteFile("empty.ini", "")});
  ASSERT_EQ(r.status, 0) << r.err;
  // An empty file is valid input, unlike a missing one. The exact text also fixes the compact
  // form, the final newline, and empty strings rather than nulls for values that are not there.
  EXPECT_EQ(
      r.out,
      "{\"IPDB\":\"\",\"isServerVar\":\"\",\"Priority\":\"\",\"Redirection\":\"\",\"Logging\":\"\","
      "\"LogInfo\":\"\",\"Country\":[],\"MIMEType\":[],\"Domain\":[],\"countryCode\":[],"
      "\"SearchRobot\":[]}\n");
}

}  // namespace
}  // namespace quovara::testing
