// IniConfig: the whole Quovara configuration in memory, read from its INI file.
//
// One class, built as two targets so that a program that only reads links no write code:
//  - quovara_config (IniConfig.cpp): construction, Load (every BaseConfig value,
//    ExtendInfo/LogInfo and the five lists), ReadValue and ReadList. The filter, the
//    tool and the web server operations link this alone.
//  - quovara_config_write (IniConfigWrite.cpp): WriteValue, ListSections, EraseAll, Save
//    (running `preSaveStep` first) and Export, for the control panel. Only `logInfo`
//    stays out of what is written: Save removes ExtendInfo with every other section.
//
// Ownership: the filter object owns the filter's object; the panel's application owns its
// one object, which the pages edit in place (setting `modified`). No locking: the
// filter's object is written only at start-up and read by any number of threads after;
// the panel's object is used on the GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Status.h"

namespace quovara {

class ProfileDocument;

class IniConfig {
 public:
  // Section and key names, written exactly as stored.
  static constexpr const char* kBaseConfig = "BaseConfig";
  static constexpr const char* kExtendInfo = "ExtendInfo";
  static constexpr const char* kIPDB = "IPDB";
  static constexpr const char* kIsServerVar = "isServerVar";
  static constexpr const char* kPriority = "Priority";
  static constexpr const char* kRedirection = "Redirection";
  static constexpr const char* kLogging = "Logging";
  // Optional BaseConfig keys: a second database for the other address family, and the
  // switch that leaves header values as the database stores them ("0"). Save writes each
  // only when it holds a value, so a file without them keeps without them.
  static constexpr const char* kIPDB6 = "IPDB6";
  static constexpr const char* kUpperCaseValues = "UpperCaseValues";
  static constexpr const char* kLogInfo = "LogInfo";
  static constexpr const char* kCountry = "Country";
  static constexpr const char* kMIMEType = "MIMEType";
  static constexpr const char* kDomain = "Domain";
  static constexpr const char* kCountryCode = "countryCode";
  static constexpr const char* kSearchRobot = "SearchRobot";

  // The filter's log, the file it appends to in the folder that `Logging` names.
  static constexpr const char* kLogFileName = "quovara.log";

  // Buffer sizes, terminating zeros included: one value or list line, one whole list
  // section, the section names of the file.
  static constexpr size_t kValueBufferSize = 260;
  static constexpr size_t kSectionBufferSize = 204800;
  static constexpr size_t kSectionNamesBufferSize = 2048;

  // The largest configuration file Load reads, in bytes (4 MiB): far beyond any real
  // configuration, which is a few hundred lines, yet small enough that no file costs each
  // worker of a web server much memory at start. A larger file reads as empty (the
  // filter's start-up says why, see StartupProblem).
  static constexpr size_t kMaxFileSize = 4 * 1024 * 1024;

  // True when `path` names a file larger than kMaxFileSize (false when it cannot be told).
  // Inline, so that StartupProblem asks it without linking the configuration.
  static bool IsTooLarge(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return !ec && size > kMaxFileSize;
  }

  // Copies `path` into iniPath, runs Load and clears `modified`.
  explicit IniConfig(std::string path);
  virtual ~IniConfig();

  // Reads the five BaseConfig values, the two optional ones (IPDB6, UpperCaseValues) and
  // LogInfo of ExtendInfo, then the five lists, from iniPath. A missing or unreadable
  // file, or one over kMaxFileSize, leaves everything empty.
  void Load();

  // The value of section/key in iniPath, empty when absent, at most 259 characters.
  std::string ReadValue(const std::string& section, const std::string& key) const;

  // Empties both lists and fills them from the section's lines: the text before the
  // first "=" is the key, the text after it the value; a line without "=" gives an
  // empty key and the whole line. Lines longer than 259 characters are cut to 259.
  // Returns the number of entries.
  size_t ReadList(const std::string& section, std::vector<std::string>& keys,
                  std::vector<std::string>& values) const;

  // The write side (quovara_config_write). Save, Export and EraseAll report a Status:
  // OK, InvalidArgument for an entry that cannot be written as one line (or a target that
  // is no regular file), else IOError; the message names the file and its detail() is
  // the system's text for the error ("Permission denied", "Invalid argument" for an
  // entry). WriteValue keeps the small code of its three answers (written, skipped,
  // failed): a skip is no failure, and no caller needs a message from it.

  // The sentinel default with which WriteValue tests whether a key is present.
  static constexpr const char* kNoneValue = "!*&*none-value*&!*";

  // WriteValue's answer for a key it skipped: negative, so that no system error code
  // (EPERM is 1) reads as a skip, nor a skip as a failure.
  static constexpr int kSkipped = -1;

  // The pre-save step: given this object, run by Save before it writes anything.
  using PreSaveStep = std::function<void(IniConfig&)>;

  // Writes section/key=value into iniPath. With onlyIfPresent, a key that is absent is
  // skipped and kSkipped returned. Else 0 on success or a system error code (EINVAL for a
  // key or value that cannot be written as one line; the file is then left unchanged).
  int WriteValue(const std::string& section, const std::string& key, const std::string& value,
                 bool onlyIfPresent, const AtomicFile& file = AtomicFile());

  // The names of all sections of iniPath in file order, as many as fit 2048 bytes.
  std::vector<std::string> ListSections() const;

  // Deletes every section of iniPath in one replacement.
  Status EraseAll(const AtomicFile& file = AtomicFile());

  // Runs preSaveStep (when set), then replaces iniPath with the configuration held in
  // memory: every section is removed and the BaseConfig values (the optional two only
  // when not empty) and the five lists are written as one new file. On any failure the
  // old file is left whole.
  Status Save(const AtomicFile& file = AtomicFile());

  // Writes the configuration held in memory into `target` the same way (without the
  // pre-save step; iniPath is unchanged). An empty target does nothing and gives OK.
  Status Export(const std::string& target, const AtomicFile& file = AtomicFile());

  std::string logging;
  std::string ipdb;
  std::string isServerVar;
  std::string priority;
  std::string redirection;
  std::string ipdb6;            // BaseConfig/IPDB6: the IPv6 database, empty for none
  std::string upperCaseValues;  // BaseConfig/UpperCaseValues: "0" sends values as stored
  std::string logInfo;          // read for the filter; the panel neither shows nor writes it
  std::vector<std::string> countryKeys, countryValues;
  std::vector<std::string> mimeTypeKeys, mimeTypeValues;
  std::vector<std::string> domainKeys, domainValues;
  std::vector<std::string> countryCodeKeys, countryCodeValues;
  std::vector<std::string> searchRobotKeys, searchRobotValues;
  std::string iniPath;
  bool modified = false;
  PreSaveStep preSaveStep;

 private:
  // One list of the configuration: its section and its parallel key and value lists.
  struct ListRef {
    const char* section;
    std::vector<std::string>* keys;
    std::vector<std::string>* values;
  };
  // The five lists in file order (the read side, which both sides use).
  static std::vector<ListRef> ListsOf(IniConfig& config);

  // Produces in `document` what erasing every section and writing the configuration
  // key by key would leave. 0 or EINVAL for an entry that cannot be written.
  int WriteAllTo(ProfileDocument& document) const;
  Status WriteInto(const std::string& path, const AtomicFile& file) const;
};

}  // namespace quovara
