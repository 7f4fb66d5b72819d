// IniConfig's read side, linked without the write side as the filter links it: it reads
// LogInfo and never touches the file.
#include "config/IniConfig.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "platform/testing/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quovara {
namespace {

namespace fs = std::filesystem;

class IniConfigReadTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { testing::WriteFile(path_, text); }
  std::string Read() { return testing::ReadFile(path_); }

  testing::TempFolder temp_{"filter-config"};
  std::string folder_ = temp_.path();
  std::string path_ = temp_.File("quovara.ini");
};

TEST_F(IniConfigReadTest, ReadsLogInfoOfExtendInfoAsText) {
  struct Case {
    const char* file;
    const char* logInfo;
  };
  const Case cases[] = {
      {"[ExtendInfo]\nLogInfo=true\n", "true"},
      {"[extendinfo]\nloginfo = TRUE \n", "TRUE"},
      {"[BaseConfig]\nLogInfo=true\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Write(c.file);
    EXPECT_EQ(IniConfig(path_).logInfo, c.logInfo) << c.file;
  }
}

TEST_F(IniConfigReadTest, LoadsValuesAndListsWithoutWriting) {
  const std::string text =
      "[BaseConfig]\r\nIPDB=/db.bin\r\nisServerVar=1\r\nPriority=medium\r\nRedirection=1\r\n"
      "Logging=\"  "
      "\"\r\n[ExtendInfo]\r\nLogInfo=true\r\n[Country]\r\nUS@Example.com/Shop=us.example.com\r\n"
      "[MIMEType]\r\nHTML=.HTM\r\n[Domain]\r\nExample.COM=Example.COM\r\n";
  Write(text);
  IniConfig config(path_);
  EXPECT_EQ(config.ipdb, "/db.bin");
  EXPECT_EQ(config.priority, "medium");  // compared later, exactly, by the filter
  EXPECT_EQ(config.logging, "  ");       // blanks only: not empty for the filter
  EXPECT_EQ(config.countryKeys, std::vector<std::string>{"US@Example.com/Shop"});
  EXPECT_EQ(config.mimeTypeValues, std::vector<std::string>{".HTM"});
  EXPECT_EQ(config.domainValues, std::vector<std::string>{"Example.COM"});
  // Loading again (a restart of the filter) leaves the file, ExtendInfo included, as it was.
  config.Load();
  EXPECT_EQ(config.logInfo, "true");
  EXPECT_EQ(Read(), text);
}

TEST_F(IniConfigReadTest, MissingFileReadsAsEmpty) {
  IniConfig config(folder_ + "/absent.ini");
  EXPECT_EQ(config.ipdb + config.logging + config.priority + config.logInfo, "");
  EXPECT_TRUE(config.countryKeys.empty());
  EXPECT_FALSE(config.modified);
}

}  // namespace
}  // namespace quovara
