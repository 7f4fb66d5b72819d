// IniConfig with its write side, as the control panel links it: loading, the write side
// and the atomic Save.
#include "config/IniConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "platform/testing/TempFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace quovara {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// A sample with CRLF line ends that several tests load, save or export. Its odd entries each serve
// a check: an empty section, two pairs of keys that differ only in case, a line without "=", a
// comment ahead of the first section and an ExtendInfo section that Save drops.
constexpr const char* kInstalled =
    "; Quovara configuration\r\n"
    "[BaseConfig]\r\n"
    "IPDB=/srv/quovara/db.bin\r\n"
    "isServerVar=1\r\n"
    "Priority=High\r\n"
    "Redirection=0\r\n"
    "Logging=/var/log/quovara\r\n"
    "\r\n"
    "[ExtendInfo]\r\n"
    "LogInfo=true\r\n"
    "\r\n"
    "[Country]\r\n"
    "\r\n"
    "[MIMEType]\r\n"
    "text/html=.htm\r\n"
    "TEXT/HTML=.html\r\n"
    "application/php=.php\r\n"
    "\r\n"
    "[Domain]\r\n"
    "example.com=example.com\r\n"
    "Example.COM=Example.COM\r\n"
    "no equals sign here\r\n"
    "\r\n"
    "[countryCode]\r\n"
    "UNITED STATES=US\r\n"
    "GERMANY=DE\r\n"
    "\r\n"
    "[SearchRobot]\r\n"
    "Googlebot=1\r\n";

class IniConfigTest : public ::testing::Test {
 protected:
  static std::string Read(const std::string& path) { return testing::ReadFile(path); }
  static void Write(const std::string& path, const std::string& text) {
    testing::WriteFile(path, text);
  }

  // Declared first because members are initialised in declaration order and the next two take
  // their values from it. No file exists at path_ until a test writes one.
  testing::TempFolder temp_{"config"};
  std::string folder_ = temp_.path();
  std::string path_ = temp_.File("quovara.ini");
};

TEST_F(IniConfigTest, LoadsEveryValueAndListInFileOrder) {
  Write(path_, kInstalled);
  IniConfig config(path_);
  EXPECT_EQ(config.iniPath, path_);
  EXPECT_FALSE(config.modified);
  EXPECT_EQ(config.ipdb, "/srv/quovara/db.bin");
  EXPECT_EQ(config.isServerVar, "1");
  EXPECT_EQ(config.priority, "High");
  EXPECT_EQ(config.redirection, "0");
  EXPECT_EQ(config.logging, "/var/log/quovara");
  EXPECT_EQ(config.countryKeys, Texts{});  // an empty section gives empty lists
  EXPECT_EQ(config.countryValues, Texts{});
  // Loading keeps keys that differ only in case as separate entries; they become one only when
  // Save writes them.
  EXPECT_EQ(config.mimeTypeKeys, (Texts{"text/html", "TEXT/HTML", "application/php"}));
  EXPECT_EQ(config.mimeTypeValues, (Texts{".htm", ".html", ".php"}));
  // A line without "=" loads as an empty key with the whole line as its value.
  EXPECT_EQ(config.domainKeys, (Texts{"example.com", "Example.COM", ""}));
  EXPECT_EQ(config.domainValues, (Texts{"example.com", "Example.COM", "no equals sign here"}));
  EXPECT_EQ(config.countryCodeKeys, (Texts{"UNITED STATES", "GERMANY"}));
  EXPECT_EQ(config.searchRobotValues, Texts{"1"});
}

TEST_F(IniConfigTest, MissingFileOrEmptyBaseConfigGivesEmptyTexts) {
  // The null entry means that no file exists, so it has to come first: every later round leaves a
  // file behind at path_.
  for (const char* text : {static_cast<const char*>(nullptr), "[BaseConfig]\n", "\x00\x01junk"}) {
    if (text != nullptr) Write(path_, text);
    IniConfig config(path_);
    EXPECT_EQ(
        config.ipdb + config.isServerVar + config.priority + config.redirection + config.logging,
        "");
    EXPECT_TRUE(config.countryKeys.empty() && config.domainKeys.empty() &&
                config.mimeTypeKeys.empty());
  }
  // With an empty path the size query fails, IsTooLarge answers false, and the load then finds
  // nothing to read.
  IniConfig noPath("");
  EXPECT_EQ(noPath.ipdb, "");
  // A device reads as empty instead of without end.
  IniConfig device("/dev/zero");
  // A failed size query and a size of zero both pass IsTooLarge, so for a device the limit has to
  // come from ProfileFile::Load.
  EXPECT_EQ(device.ipdb, "");
}

// A file over the size limit is not read at all (it would cost every worker its size
// several times over); one at the limit is read whole.
TEST_F(IniConfigTest, FilesOverTheSizeLimitReadAsEmpty) {
  // The head is 27 bytes and ends in ";", so the padding added after it is one long comment line
  // and IPDB is the same at every size.
  const std::string head = "[BaseConfig]\nIPDB=/db.bin\n;";
  const struct {
    const char* label;
    size_t size;
    const char* ipdb;
  } cases[] = {
      {"small", head.size() + 1, "/db.bin"},
      {"at the limit", IniConfig::kMaxFileSize, "/db.bin"},
      {"one byte over", IniConfig::kMaxFileSize + 1, ""},
      {"far over", 3 * IniConfig::kMaxFileSize, ""},
  };
  for (const auto& c : cases) {
    // The subtraction is unsigned, so each size in the table must be at least that of the head.
    // The small case gives 28 - 27 = 1 padding character.
    Write(path_, head + std::string(c.size - head.size(), 'x'));
    // The limit is compared with ">", so one byte decides: 4194304 bytes are read and 4194305 are
    // not. The size on disk is therefore confirmed before the load is judged.
    ASSERT_EQ(fs::file_size(path_), c.size) << c.label;
    EXPECT_EQ(IniConfig(path_).ipdb, c.ipdb) << c.label;
  }
}

TEST_F(IniConfigTest, BlankOnlyLoggingIsNotEmptyWhenQuoted) {
  // Both keys hold three blanks, and only the quotes make the difference between them.
  Write(path_, "[BaseConfig]\nLogging=\"   \"\nIPDB=   \n");
  IniConfig config(path_);
  EXPECT_EQ(config.logging, "   ");
  EXPECT_EQ(config.ipdb, "");  // unquoted blanks are no part of a value
}

TEST_F(IniConfigTest, ReadValueAndReadListKeepToTheirBuffers) {
  // 300 characters without "=", which is 41 more than the 259 that fit in the value buffer beside
  // its terminating zero.
  const std::string longLine = "k" + std::string(299, 'x');
  Write(path_, "[BaseConfig]\nIPDB=" + std::string(400, 'p') + "\n[SearchRobot]\n" + longLine +
                   "\nnext=1\n\n" + std::string(300, 'y') + "=v\n");
  IniConfig config(path_);
  EXPECT_EQ(config.ipdb, std::string(259, 'p'));
  // Section and key are found without regard to case, and a single read is cut at the same length
  // as Load.
  EXPECT_EQ(config.ReadValue("baseconfig", "ipdb"), std::string(259, 'p'));
  // The stale entries show that ReadList empties both vectors before it fills them.
  Texts keys{"stale"}, values{"stale"};
  // The long line is cut to 259 characters and stays apart from the next line.
  ASSERT_EQ(config.ReadList("SearchRobot", keys, values), 3u);
  // The third key is empty because ListOf cuts a line before it looks for "=". The 300 "y"
  // characters lose their tail, "=" included, and what is left counts as a line without a key.
  EXPECT_EQ(keys, (Texts{"", "next", ""}));
  EXPECT_EQ(values, (Texts{longLine.substr(0, 259), "1", std::string(259, 'y')}));
  // A missing section also clears what the call before left in the vectors, instead of leaving
  // them untouched.
  EXPECT_EQ(config.ReadList("Missing", keys, values), 0u);
  EXPECT_TRUE(keys.empty() && values.empty());
}

TEST_F(IniConfigTest, ListSectionIsReadUpToItsBuffer) {
  // 5000 lines of 50 bytes fill more than the 204800-byte buffer: only whole lines come.
  std::string text = "[Domain]\n";
  for (int i = 0; i < 5000; ++i) {
    char line[64];
    // Zero padding to 20 digits gives every line the same length, so the number of lines that fit
    // can be worked out by one division.
    snprintf(line, sizeof line, "d%020d.example.com=d%020d.com", i, i);
    text += line;
    text += "\n";
  }
  Write(path_, text);
  IniConfig config(path_);
  // The section header with its line break takes 9 characters, so the first entry starts at index
  // 9. It has 59 characters, and its zero makes 60 bytes.
  const size_t lineBytes = text.find('\n', 9) - 9 + 1;  // each line and its zero
  // One byte of the buffer is kept for the closing zero: 204799 / 60 gives 3413 whole lines out of
  // the 5000 written.
  EXPECT_EQ(config.domainKeys.size(), (IniConfig::kSectionBufferSize - 1) / lineBytes);
  // "d", 20 digits and ".com" make 25 characters, so the last entry was taken whole and not cut at
  // the end of the buffer.
  EXPECT_EQ(config.domainValues.back().size(), 25u);
}

TEST_F(IniConfigTest, SaveWritesExactlyWhatEraseAndWriteGives) {
  Write(path_, "; header kept\n[Old]\nx=1\n[BaseConfig]\nIPDB=old\n");
  IniConfig config(path_);
  config.ipdb = "/db.bin";
  config.isServerVar = "1";
  config.priority = "Low";
  config.redirection = "1";
  // An empty value among the five basic ones is still written, as "Logging=", unlike the two
  // optional keys, which are left out when empty.
  config.logging = "";
  config.countryKeys = {"us@example.com/shop", "de@example.com/"};
  config.countryValues = {"example.com/us", "example.de"};
  config.domainKeys = config.domainValues = {"example.com"};
  ASSERT_EQ(config.Save().ToString(), "OK");
  // The comment before the first section belongs to no section and so outlives the erasing, while
  // [Old] goes. The three lists left empty produce no section header, and the others follow in the
  // order of ListsOf.
  EXPECT_EQ(Read(path_),
            "; header kept\n"
            "\n"
            "[BaseConfig]\n"
            "IPDB=/db.bin\n"
            "isServerVar=1\n"
            "Priority=Low\n"
            "Redirection=1\n"
            "Logging=\n"
            "\n"
            "[Country]\n"
            "us@example.com/shop=example.com/us\n"
            "de@example.com/=example.de\n"
            "\n"
            "[Domain]\n"
            "example.com=example.com\n");
}

TEST_F(IniConfigTest, SaveCollapsesEqualKeysAndDropsExtendInfo) {
  Write(path_, kInstalled);
  IniConfig config(path_);
  ASSERT_EQ(config.Save().ToString(), "OK");
  // Load did read LogInfo into memory, but WriteAllTo never writes that field, so nothing puts the
  // erased section back.
  EXPECT_EQ(Read(path_).find("ExtendInfo"), std::string::npos);
  EXPECT_EQ(Read(path_).find("LogInfo"), std::string::npos);
  IniConfig reloaded(path_);
  // The later value replaces the earlier one under the first spelling of the key.
  EXPECT_EQ(reloaded.mimeTypeKeys, (Texts{"text/html", "application/php"}));
  EXPECT_EQ(reloaded.mimeTypeValues, (Texts{".html", ".php"}));
  // The two spellings of example.com merge under the first one, while the entry without a key
  // comes back with an empty key and its text intact.
  EXPECT_EQ(reloaded.domainKeys, (Texts{"example.com", ""}));
  EXPECT_EQ(reloaded.domainValues, (Texts{"Example.COM", "no equals sign here"}));
  EXPECT_EQ(reloaded.countryCodeKeys, (Texts{"UNITED STATES", "GERMANY"}));
  EXPECT_EQ(reloaded.ipdb, "/srv/quovara/db.bin");
}

TEST_F(IniConfigTest, SaveRunsThePreSaveStepFirstWithTheObject) {
  Write(path_, "[BaseConfig]\nLogging=/old\n");
  IniConfig config(path_);
  config.logging = "/new";
  std::string seenInFile;
  IniConfig* seenObject = nullptr;
  // The step looks at the file through ReadValue, not at the field, which already holds "/new".
  // Finding "/old" proves that the step ran before the replacement.
  config.preSaveStep = [&](IniConfig& c) {
    seenObject = &c;
    seenInFile = c.ReadValue(IniConfig::kBaseConfig, IniConfig::kLogging);
  };
  ASSERT_EQ(config.Save().ToString(), "OK");
  EXPECT_EQ(seenObject, &config);
  EXPECT_EQ(seenInFile, "/old");
  EXPECT_EQ(IniConfig(path_).logging, "/new");
}

TEST_F(IniConfigTest, SaveKeepsTheFileModeAndLineEnds) {
  Write(path_, "[BaseConfig]\nIPDB=a\n");
  // Save puts a new file in place of the old one by a rename, so the permissions last only if they
  // are carried over to the new file.
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  IniConfig config(path_);
  config.ipdb = "b";
  ASSERT_EQ(config.Save().ToString(), "OK");
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The file began with plain line feeds, and rewriting it must not bring in carriage returns.
  EXPECT_EQ(Read(path_).find('\r'), std::string::npos);
}

TEST_F(IniConfigTest, SaveReportsFailuresAndRefusesBrokenEntries) {
  Write(path_, kInstalled);
  struct Bad {
    const char* what;
    std::function<void(IniConfig&)> spoil;
  };
  const Bad bad[] = {
      {"equals in a key",
       [](IniConfig& c) {
         // Written out, this would be "a=b=.x", which reads back as the key "a" with the value
         // "b=.x".
         c.mimeTypeKeys.push_back("a=b");
         c.mimeTypeValues.push_back(".x");
       }},
      {"bracket key",
       [](IniConfig& c) {
         // At the start of a line this key would look like a section header instead of an entry.
         c.domainKeys.push_back("[Domain]");
         c.domainValues.push_back("x");
       }},
      {"comment key",
       [](IniConfig& c) {
         // A line that begins with ";" is a comment, so the entry would be lost on the next load.
         c.countryKeys.push_back(";us");
         c.countryValues.push_back("x");
       }},
      {"line break in a value", [](IniConfig& c) { c.ipdb = "/db\n[Domain]"; }},
      {"line break in a key",
       [](IniConfig& c) {
         // The break would split one entry into two lines, neither of them the entry that was
         // meant.
         c.searchRobotKeys.push_back("a\r\nb");
         c.searchRobotValues.push_back("1");
       }},
  };
  for (const Bad& b : bad) {
    // A new object for each round, so that only one bad entry is present at a time and the refusal
    // can be put down to it.
    IniConfig config(path_);
    b.spoil(config);
    bool stepRan = false;
    config.preSaveStep = [&](IniConfig&) { stepRan = true; };
    // "Invalid argument" stands in the text twice: first as the name of the status code, last as
    // the system's text for EINVAL, which WriteStatus passes on as the detail.
    EXPECT_EQ(config.Save().ToString(), "Invalid argument: cannot write the configuration file \"" +
                                            path_ + "\": Invalid argument")
        << b.what;
    // Entries are checked only while the new text is being built, after the step, so the step has
    // run even when Save then refuses.
    EXPECT_TRUE(stepRan) << b.what;
    EXPECT_EQ(Read(path_), kInstalled) << b.what;
    // Export builds its text through the same WriteAllTo, so it refuses the same entries, and it
    // does so before the target file comes into being.
    const Status exported = config.Export(folder_ + "/copy.ini");
    EXPECT_TRUE(exported.IsInvalidArgument()) << b.what;
    EXPECT_EQ(exported.detail(), std::strerror(EINVAL)) << b.what;
    EXPECT_FALSE(fs::exists(folder_ + "/copy.ini")) << b.what;
  }
  // What the system refuses is an IOError naming the file, its text the detail.
  const struct {
    std::string path;
    int error;
  } refused[] = {
      {folder_ + "/missing-folder/quovara.ini", ENOENT},
      {folder_, EISDIR},
      {"", ENOENT},
  };
  for (const auto& r : refused) {
    IniConfig config(r.path);
    const Status saved = config.Save();
    // These codes are not EINVAL, so WriteStatus sends them through Status::SystemError, and the
    // system's text ends the message.
    EXPECT_EQ(saved.ToString(), "IO error: cannot write the configuration file \"" + r.path +
                                    "\": " + std::strerror(r.error));
    EXPECT_EQ(saved.detail(), std::strerror(r.error)) << r.path;
  }
}

TEST_F(IniConfigTest, ExportWritesAnotherFileAndLeavesIniPath) {
  Write(path_, kInstalled);
  IniConfig config(path_);
  bool stepRan = false;
  config.preSaveStep = [&](IniConfig&) { stepRan = true; };
  // Changed in memory only, so that the copy shows whether Export writes the object's values or
  // copies the file at iniPath.
  config.ipdb = "/unsaved";
  const std::string target = folder_ + "/backup.ini";
  EXPECT_EQ(config.Export("").ToString(), "OK");
  ASSERT_EQ(config.Export(target).ToString(), "OK");
  EXPECT_FALSE(stepRan);
  EXPECT_EQ(config.iniPath, path_);
  EXPECT_EQ(Read(path_), kInstalled);
  IniConfig copy(target);
  EXPECT_EQ(copy.ipdb, "/unsaved");
  EXPECT_EQ(copy.countryCodeValues, (Texts{"US", "DE"}));
  // Exporting into a copy of the file gives what saving the file gives.
  Write(target, kInstalled);
  // A new object is needed because the other one still holds "/unsaved". Both files start from the
  // same text, since parts of the old file, such as its leading comment, pass into the result.
  IniConfig original(path_);
  ASSERT_EQ(original.Export(target).ToString(), "OK");
  ASSERT_EQ(original.Save().ToString(), "OK");
  EXPECT_EQ(Read(target), Read(path_));
}

// IPDB6 and UpperCaseValues are read, and Save and Export write them back after the five
// values, each only when it holds a value: a file without them is saved without them.
TEST_F(IniConfigTest, TheOptionalKeysAreKeptBySaveAndExportOnlyWhenSet) {
  const struct {
    const char* label;
    const char* base;  // the BaseConfig lines after IPDB
    const char* ipdb6;
    const char* upperCaseValues;
    const char* saved;  // the BaseConfig lines Save writes after Logging
  } cases[] = {
      {"neither", "", "", "", ""},
      {"both", "IPDB6=/b6.bin\nUpperCaseValues=0\n", "/b6.bin", "0",
       "IPDB6=/b6.bin\nUpperCaseValues=0\n"},
      {"names in any case", "ipdb6 = /b6.bin\nuppercasevalues=1\n", "/b6.bin", "1",
       "IPDB6=/b6.bin\nUpperCaseValues=1\n"},
      {"empty values", "IPDB6=\nUpperCaseValues=\n", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Write(path_, std::string("[BaseConfig]\nIPDB=/a.bin\n") + c.base);
    IniConfig config(path_);
    EXPECT_EQ(config.ipdb6, c.ipdb6);
    EXPECT_EQ(config.upperCaseValues, c.upperCaseValues);
    const std::string target = folder_ + "/backup.ini";
    // The backup file stays from one round to the next. The last round follows one that wrote both
    // optional keys, so it also shows that Export removes them from an existing target.
    ASSERT_EQ(config.Export(target).ToString(), "OK");
    ASSERT_EQ(config.Save().ToString(), "OK");
    // The four basic values that the input lacks are written as empty entries; only the optional
    // two depend on having a value.
    EXPECT_EQ(Read(path_), std::string("[BaseConfig]\nIPDB=/a.bin\nisServerVar=\nPriority=\n"
                                       "Redirection=\nLogging=\n") +
                               c.saved);
    const IniConfig copy(target);
    EXPECT_EQ(copy.ipdb6, c.ipdb6);
    EXPECT_EQ(copy.upperCaseValues, c.upperCaseValues);
  }
}
TEST_F(IniConfigTest, WriteValueSkipsAbsentKeysOnlyWhenAsked) {
  Write(path_, "[BaseConfig]\nIPDB=a\n");
  IniConfig config(path_);
  // Logging is absent, so the lookup returns the sentinel kNoneValue and WriteValue stops before
  // it writes.
  EXPECT_EQ(config.WriteValue("BaseConfig", "Logging", "/log", true), IniConfig::kSkipped);
  EXPECT_EQ(Read(path_), "[BaseConfig]\nIPDB=a\n");
  // The key is matched without regard to case, and the file keeps its own spelling, "IPDB", with
  // the new value.
  EXPECT_EQ(config.WriteValue("baseconfig", "ipdb", "b", true), 0);
  EXPECT_EQ(config.WriteValue("BaseConfig", "Logging", "/log", false), 0);
  EXPECT_EQ(Read(path_), "[BaseConfig]\nIPDB=b\nLogging=/log\n");
  EXPECT_EQ(config.WriteValue("BaseConfig", "a=b", "x", false), EINVAL);
  EXPECT_EQ(config.WriteValue("BaseConfig", "IPDB", "x\ny", false), EINVAL);
  EXPECT_EQ(Read(path_), "[BaseConfig]\nIPDB=b\nLogging=/log\n");
  IniConfig elsewhere(folder_ + "/none/x.ini");
  // Without onlyIfPresent nothing is looked up first, so the missing folder shows itself as the
  // error code of the write.
  EXPECT_EQ(elsewhere.WriteValue("A", "k", "v", false), ENOENT);
}

// What WriteValue did, told from its result alone.
enum class Written { kYes, kSkipped, kFailed };

Written WrittenBy(int result) {
  // Zero and kSkipped (-1) have meanings of their own; everything else is a system error code, so
  // a result of 1 counts as a failure.
  if (result == 0) return Written::kYes;
  return result == IniConfig::kSkipped ? Written::kSkipped : Written::kFailed;
}

// A skipped key and a failed write never read as one another, whatever the system error
// (EPERM is 1): a skip is checked before anything is written.
TEST_F(IniConfigTest, WriteValueTellsASkipFromAFailure) {
  struct Case {
    const char* key;
    bool onlyIfPresent;
    int fault;  // the system error of every step of the replacement, 0 for none
    Written written;
  };
  // The pair to compare is Logging with onlyIfPresent and EPERM against IPDB with the same
  // settings: the absent key is skipped before the fault can occur, the present one runs into it.
  const Case cases[] = {
      {"IPDB", true, 0, Written::kYes},          {"Logging", false, 0, Written::kYes},
      {"Logging", true, 0, Written::kSkipped},   {"Logging", true, EPERM, Written::kSkipped},
      {"IPDB", true, EPERM, Written::kFailed},   {"Logging", false, EPERM, Written::kFailed},
      {"IPDB", false, EACCES, Written::kFailed}, {"IPDB", false, ENOSPC, Written::kFailed},
  };
  const std::string text = "[BaseConfig]\nIPDB=a\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.onlyIfPresent ? " if present, fault " : ", fault ") +
                 std::to_string(c.fault));
    Write(path_, text);
    IniConfig config(path_);
    // The function given to AtomicFile is asked at each step of the replacement, and a result
    // other than 0 makes that step fail with that code.
    const int result = config.WriteValue(IniConfig::kBaseConfig, c.key, "b", c.onlyIfPresent,
                                         AtomicFile([&c](AtomicFile::Step) { return c.fault; }));
    EXPECT_EQ(WrittenBy(result), c.written) << result;
    if (c.written == Written::kFailed) {
      EXPECT_EQ(result, c.fault);
    }
    // Equality on both sides: the text must be unchanged after a skip or a failure, and must
    // differ after a success, which holds because "b" replaces "a" or a new key is added.
    EXPECT_EQ(Read(path_) == text, c.written != Written::kYes);
  }
}

TEST_F(IniConfigTest, ListSectionsAndEraseAll) {
  std::string text = "; top\n";
  // Counting from 1000 keeps every name at 11 characters, on which the count of names that fit
  // depends.
  for (int i = 0; i < 300; ++i) text += "[Section" + std::to_string(1000 + i) + "]\nk=v\n";
  Write(path_, text);
  IniConfig config(path_);
  Texts names = config.ListSections();
  // Each name takes 12 bytes with its zero; 170 of them and the final zero fit 2048.
  ASSERT_EQ(names.size(), 170u);
  EXPECT_EQ(names.front(), "Section1000");
  EXPECT_EQ(names.back(), "Section1169");
  // Erasing removes every section, also those beyond the names buffer.
  ASSERT_EQ(config.EraseAll().ToString(), "OK");
  EXPECT_EQ(Read(path_), "; top\n");
  EXPECT_TRUE(config.ListSections().empty());
}

// A configuration of random entries; keys are unique without case when `unique` is set.
IniConfig Generated(const std::string& path, unsigned seed, bool unique) {
  // A fixed seed together with plain remainders gives the same sequence on each run, so a failing
  // seed can be repeated.
  std::mt19937 random(seed);
  auto text = [&](size_t minLength, size_t maxLength, bool key) {
    // The set includes characters that have a meaning in an INI file, such as ";", "[", "=",
    // quotes and the blank, so that they turn up inside keys and values.
    static const std::string kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./@-_:?&% =;[]\"'";
    size_t length = minLength + random() % (maxLength - minLength + 1);
    std::string s;
    // The loop goes by the length reached and not by the number of draws, because an "=" drawn for
    // a key is thrown away.
    while (s.size() < length) {
      char c = kChars[random() % kChars.size()];
      if (key && c == '=') continue;
      s += c;
    }
    // Blanks at either end and enclosing quotes are not part of a value once read.
    s.front() = 'a';
    // A text of length 1 has the same first and last character, so it ends up as "z". The minimum
    // length must be at least 1, as front and back need a character.
    s.back() = 'z';
    return s;
  };
  IniConfig config(path);
  for (auto* list :
       {&config.countryKeys, &config.countryValues, &config.mimeTypeKeys, &config.mimeTypeValues,
        &config.domainKeys, &config.domainValues, &config.countryCodeKeys,
        &config.countryCodeValues, &config.searchRobotKeys, &config.searchRobotValues}) {
    // The constructor has already loaded whatever file is at the path, often that of an earlier
    // round, and its entries would otherwise mix with the generated ones.
    list->clear();
  }
  config.ipdb = "/srv/" + text(5, 40, false);
  config.isServerVar = "1";
  config.priority = "Medium";
  config.redirection = "0";
  config.logging = text(1, 200, false);
  std::vector<std::string>* lists[][2] = {
      {&config.countryKeys, &config.countryValues},
      {&config.mimeTypeKeys, &config.mimeTypeValues},
      {&config.domainKeys, &config.domainValues},
      {&config.countryCodeKeys, &config.countryCodeValues},
      {&config.searchRobotKeys, &config.searchRobotValues},
  };
  for (auto& list : lists) {
    // Between 100 and 399 entries. With unique keys a line has at most 3 + 60 + 1 + 150 = 214
    // characters, and 399 lines of 215 bytes make 85785, so neither the line buffer nor the
    // section buffer cuts anything.
    size_t count = 100 + random() % 300;
    for (size_t i = 0; i < count; ++i) {
      std::string key = text(2, 60, true);
      // The text begins with "a", so the index in front of it ends at a letter and no two keys can
      // be equal: "1a..." and "11a..." differ at the second character. Without `unique`, the key
      // is one of four letters that stand for just two keys.
      if (unique)
        key = std::to_string(i) + key;
      else
        key = std::string(1, "aAbB"[random() % 4]);
      list[0]->push_back(key);
      list[1]->push_back(text(1, 150, false));
    }
  }
  return config;
}

TEST_F(IniConfigTest, GeneratedConfigurationsSurviveSaveAndLoad) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    IniConfig saved = Generated(path_, seed, true);
    ASSERT_EQ(saved.Save().ToString(), "OK") << "seed " << seed;
    IniConfig loaded(path_);
    EXPECT_EQ(loaded.ipdb, saved.ipdb);
    EXPECT_EQ(loaded.logging, saved.logging);
    EXPECT_EQ(loaded.priority, saved.priority);
    EXPECT_EQ(loaded.countryKeys, saved.countryKeys);
    EXPECT_EQ(loaded.countryValues, saved.countryValues);
    EXPECT_EQ(loaded.mimeTypeKeys, saved.mimeTypeKeys);
    EXPECT_EQ(loaded.mimeTypeValues, saved.mimeTypeValues);
    EXPECT_EQ(loaded.domainKeys, saved.domainKeys);
    EXPECT_EQ(loaded.domainValues, saved.domainValues);
    EXPECT_EQ(loaded.countryCodeKeys, saved.countryCodeKeys);
    EXPECT_EQ(loaded.searchRobotValues, saved.searchRobotValues);
    // Saving what was loaded changes nothing.
    const std::string first = Read(path_);
    // The loaded object is saved over its own file, so any entry that changed its form on the way
    // through would show up in the text.
    ASSERT_EQ(loaded.Save().ToString(), "OK");
    EXPECT_EQ(Read(path_), first);
  }
}

TEST_F(IniConfigTest, GeneratedDuplicateKeysCollapseToTheLastValue) {
  IniConfig saved = Generated(path_, 7, false);
  ASSERT_EQ(saved.Save().ToString(), "OK");
  IniConfig loaded(path_);
  // Keys "a"/"A" and "b"/"B" are one key each: first spelling, last value, in order.
  auto expect = [](const Texts& keys, const Texts& values) {
    std::vector<std::pair<std::string, std::string>> collapsed;
    for (size_t i = 0; i < keys.size(); ++i) {
      // Comparing the first character is enough, because every key in this mode is a single
      // letter.
      auto same = [&](const auto& entry) { return tolower(entry.first[0]) == tolower(keys[i][0]); };
      auto found = std::find_if(collapsed.begin(), collapsed.end(), same);
      // An example: the keys a, B, A with the values 1, 2, 3 give (a, 3) and (B, 2). The later
      // value goes into the place of the first entry and the order stays.
      if (found == collapsed.end())
        collapsed.emplace_back(keys[i], values[i]);
      else
        found->second = values[i];
    }
    return collapsed;
  };
  auto actual = [](const Texts& keys, const Texts& values) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < keys.size(); ++i) pairs.emplace_back(keys[i], values[i]);
    return pairs;
  };
  EXPECT_EQ(actual(loaded.domainKeys, loaded.domainValues),
            expect(saved.domainKeys, saved.domainValues));
  EXPECT_EQ(actual(loaded.countryKeys, loaded.countryValues),
            expect(saved.countryKeys, saved.countryValues));
  // At least 100 draws from four letters leave one entry for each of the two keys.
  EXPECT_EQ(loaded.mimeTypeKeys.size(), 2u);
}

// Save interrupted at every step, by a failure or a crash: the old file stays whole
// until the rename, after it the new file is whole.
TEST_F(IniConfigTest, AnInterruptedSaveLeavesTheOldFileWhole) {
  IniConfig old = Generated(path_, 11, true);
  ASSERT_EQ(old.Save().ToString(), "OK");
  const std::string oldText = Read(path_);
  IniConfig changed = Generated(path_, 12, true);
  ASSERT_EQ(changed.Save().ToString(), "OK");
  const std::string newText = Read(path_);
  // The text has to span several chunks, so that the faults below also strike between one partial
  // write and the next.
  ASSERT_GT(newText.size(), 4 * AtomicFile::kChunkSize);

  std::vector<AtomicFile::Step> steps;
  Write(path_, oldText);
  // A run without faults records the steps. It starts from the old text, as each faulted run does,
  // so that positions in the list mean the same step in both.
  ASSERT_EQ(changed
                .Save(AtomicFile([&](AtomicFile::Step s) {
                  steps.push_back(s);
                  return 0;
                }))
                .ToString(),
            "OK");
  const size_t renameAt =
      std::find(steps.begin(), steps.end(), AtomicFile::Step::kRename) - steps.begin();

  for (int fault : {ENOSPC, EIO, AtomicFile::kCrash}) {
    for (size_t at = 0; at < steps.size(); ++at) {
      // An earlier round may have got past the rename, so the old text is put back each time.
      Write(path_, oldText);
      size_t call = 0;
      // Only the call numbered `at` fails: for 2, the calls 0 and 1 return 0, the third returns
      // the fault, and any later one returns 0 again.
      const Status saved =
          changed.Save(AtomicFile([&](AtomicFile::Step) { return call++ == at ? fault : 0; }));
      // Strictly greater, because a fault at the rename itself leaves the old file in place.
      const bool replaced = at > renameAt;
      EXPECT_EQ(Read(path_), replaced ? newText : oldText)
          << "fault " << fault << " at step " << at;
      // A crash stands for a process that has ended, so only the file is checked and not the
      // returned Status.
      if (fault != AtomicFile::kCrash) {
        // Once the rename is done the new configuration is in place, so a failure in a later step
        // is not reported: the detail is empty and the Status is no IOError.
        EXPECT_EQ(saved.detail(), replaced ? "" : std::strerror(fault)) << "at step " << at;
        EXPECT_EQ(saved.IsIOError(), !replaced) << "at step " << at;
      }
    }
  }
}

}  // namespace
}  // namespace quovara
