// quovara check: reads what the filter reads when a web server loads it, and the web
// server's registrations of filters, and prints each problem found as one line on
// standard output: what, which path, why, in parentheses what it leaves the filter
// doing, and after a colon what to do about it. Problems that leave the filter passive, without its
// log, or not loaded at all give exit status 1; otherwise the last line is a summary of the
// database (exit 0).
//
// The filter's start-up, in its order: the registry value MyConfig (config/QuovaraKey.h),
// the configuration file it names (read with IniConfig, as the filter reads it), the
// log file in the Logging folder, the database IPDB and, when set, the IPv6 database
// IPDB6 (each opened, its header against its size; IPDB6 must hold IPv6 ranges). Then
// the filters that the web server host would load, read as the nginx module reads them
// (registration/AppHostReader.h, registration/Iis6FilterList.h): each library must be a
// shared library of this machine, and QuovaraFilter.so (or QuovaraFilter_X64.so) must be
// among them. Access is checked as the user who runs the tool. Nothing is written.
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "config/QuovaraKey.h"
#include "config/StartupProblem.h"
#include "geodb/GeoDatabase.h"
#include "iis/IISEditor.h"
#include "iis/WebServerSettings.h"
#include "platform/MachinePaths.h"
#include "platform/WholeFile.h"
#include "registration/AppHostReader.h"
#include "registration/Iis6FilterList.h"
#include "tools/Commands.h"
#include "tools/DatabaseFile.h"

namespace quovara::tools {
namespace {

// What a problem leaves the filter doing.
constexpr const char* kPassive = StartupProblem::kPassive;
constexpr const char* kNoLog = StartupProblem::kNoLog;
constexpr const char* kPassiveNoLog = StartupProblem::kPassiveNoLog;
constexpr const char* kNotLoaded = "the web server does not load the filter";
constexpr const char* kSkipped = "the web server skips it";
constexpr const char* kLoadsNone = "the web server loads no filter from it";

// The file names of the filter library's two builds.
constexpr const char* kFilterFiles[] = {IISEditor::kFilterFile, IISEditor::kFilterFileX64};

std::string Quoted(const std::string& text) { return StartupProblem::Quoted(text); }

// "let www-data (the registry value WebServerAccount) ACCESS PATH": the step for a file
// the web server's workers must reach.
std::string LetWorkers(const std::string& access, const std::string& path) {
  return "let " + WebServerSettings::WorkerAccount() + " (registry value WebServerAccount) " +
         access + " " + Quoted(path);
}

// The flavour whose store `store` is, for a step that names `quovara iis`.
const char* FlavourOf(const std::string& store) {
  return store == MachinePaths::ApplicationHostConfig() ? "iis7" : "iis6";
}

class Check {
 public:
  // Runs every check; the exit status.
  int Run();

 private:
  void Report(const std::string& problem, const char* consequence, const std::string& step,
              bool serious = true) {
    lines_ += "quovara check: " + problem + " (" + consequence + "): " + step + "\n";
    if (serious) failed_ = true;
  }
  // The configuration file's path, or empty after reporting why there is none.
  std::string ConfigPath();
  bool ConfigurationReadable(const std::string& path);
  void CheckLog(const IniConfig& config);
  void CheckDatabase(const IniConfig& config);
  void CheckIPv6Database(const IniConfig& config);
  void CheckRegistrations();
  void CheckLibrary(const std::string& name, const std::string& path, const std::string& store,
                    bool allowed);

  std::string lines_;
  bool failed_ = false;
  std::string summary_;
  bool filterRegistered_ = false;
};

std::string Check::ConfigPath() {
  const std::string path = QuovaraKey::ConfigPath();
  if (path.empty()) {
    Report(StartupProblem::WhyNoConfigPath(), kPassiveNoLog,
           "set " + std::string(QuovaraKey::kMyConfig) + " under " + StartupProblem::KeyName() +
               " in " + Quoted(MachinePaths::RegistryStore()) +
               " to the configuration file's path (MyConfig=/etc/quovara/quovara.ini)");
  }
  return path;
}

bool Check::ConfigurationReadable(const std::string& path) {
  const std::string why = StartupProblem::WhyUnreadable(path);
  if (why.empty()) return true;
  std::error_code ec;
  std::string step;
  if (!std::filesystem::exists(path, ec))
    step = "write it (the control panel's Save writes one), or set MyConfig in " +
           Quoted(MachinePaths::RegistryStore()) + " to the file that holds it";
  else if (IniConfig::IsTooLarge(path))
    step = "remove what is not the configuration from it";
  else
    step = LetWorkers("read", path);
  Report(why, kPassiveNoLog, step);
  return false;
}

void Check::CheckLog(const IniConfig& config) {
  if (config.logging.empty()) {
    Report("the configuration file " + Quoted(config.iniPath) + " names no log folder (" +
               IniConfig::kLogging + " is empty)",
           kNoLog,
           "set " + std::string(IniConfig::kLogging) + " in " + Quoted(config.iniPath) +
               " to a folder the web server's workers may write (Logging=/var/log/quovara)");
    return;
  }
  // The filter appends to FOLDER/quovara.log, creating it when missing.
  const std::string& folder = config.logging;
  const std::string file = folder + "/" + IniConfig::kLogFileName;
  struct stat info {};
  const std::string writeIn =
      LetWorkers("write in", folder) + " (the control panel's Save grants it)";
  if (::stat(folder.c_str(), &info) != 0) {
    const int error = errno;
    Report("the log folder " + Quoted(folder) + ": " + std::strerror(error), kNoLog,
           error == ENOENT ? "create it (`mkdir -p " + folder + "`), then " + writeIn
                           : LetWorkers("search the folders above", folder));
  } else if (!S_ISDIR(info.st_mode)) {
    Report("the log folder " + Quoted(folder) + " is not a folder", kNoLog,
           "set " + std::string(IniConfig::kLogging) + " in " + Quoted(config.iniPath) +
               " to a folder, or move " + Quoted(folder) + " aside");
  } else if (::stat(file.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode))
      Report("the log file " + Quoted(file) + " is not a file", kNoLog,
             "move " + Quoted(file) + " aside: the filter creates its log file");
    else if (::access(file.c_str(), R_OK | W_OK) != 0)
      Report("cannot append to the log file " + Quoted(file) + ": " + std::strerror(errno), kNoLog,
             LetWorkers("write", file));
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    Report("cannot create the log file in " + Quoted(folder) + ": " + std::strerror(errno), kNoLog,
           writeIn);
  }
}

// "database "PATH": type T, FAMILY, DATE, N rows", of the summary line.
std::string Summary(const char* what, const std::string& path, const GeoDatabase& db) {
  return std::string(what) + " " + Quoted(path) + ": type " + std::to_string(db.databaseType) +
         ", " + DatabaseFamily(db) + ", " + DatabaseDate(db) + ", " + std::to_string(db.rowCount) +
         " rows";
}

void Check::CheckDatabase(const IniConfig& config) {
  const std::string setIpdb =
      "set " + std::string(IniConfig::kIPDB) + " in " + Quoted(config.iniPath) + " to ";
  if (config.ipdb.empty()) {
    Report("the configuration file " + Quoted(config.iniPath) + " names no database (" +
               IniConfig::kIPDB + " is empty)",
           kPassive, setIpdb + "a database file (`quovara build-db` makes one)");
    return;
  }
  GeoDatabase* db = nullptr;
  if (Status status = OpenValidDatabase(config.ipdb.c_str(), &db); !status.ok()) {
    // The filter opens a file that is no database and serves lookups from it.
    std::error_code ec;
    const std::string build =
        "`quovara build-db --from tor /usr/share/tor/geoip " + config.ipdb + "`";
    if (status.IsCorruption())
      Report(status.message(), "its lookups find nothing or nonsense",
             "build it again (" + build + ", for one), or " + setIpdb + "a database file");
    else if (!std::filesystem::exists(config.ipdb, ec))
      Report(status.message(), kPassive,
             "build it (" + build + ", for one), or " + setIpdb + "a database file that exists");
    else
      Report(status.message(), kPassive, LetWorkers("read", config.ipdb));
    return;
  }
  summary_ = Summary("database", config.ipdb, *db);
  CloseDatabase(db);
}

// The next step for an IPDB6 the filter cannot use.
std::string RebuildIPv6(const IniConfig& config) {
  return "build an IPv6 database there (`quovara build-db --from tor --ipv6 "
         "/usr/share/tor/geoip6 " +
         config.ipdb6 + "`, for one), or set " + IniConfig::kIPDB6 + " in " +
         Quoted(config.iniPath) + " to one";
}

void Check::CheckIPv6Database(const IniConfig& config) {
  if (config.ipdb6.empty()) return;
  GeoDatabase* db = nullptr;
  if (Status status = OpenValidDatabase(config.ipdb6.c_str(), &db); !status.ok()) {
    // A file the filter cannot use leaves IPv6 clients to IPDB, as without IPDB6.
    Report(status.message(), StartupProblem::kIPv6InIPDB, RebuildIPv6(config), false);
    return;
  }
  if (db->ipVersion != 1) {
    Report(StartupProblem::WhyNotIPv6(config.ipdb6), StartupProblem::kIPv6InIPDB,
           RebuildIPv6(config), false);
  } else if (!summary_.empty()) {
    summary_ += "; " + Summary("IPv6 database", config.ipdb6, *db);
  }
  CloseDatabase(db);
}

// Why the file at `path` is no shared library this process could load, or empty. Reads
// the start of its ELF header only: loading it would run the library's start-up.
std::string WhyNotLoadable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::strerror(errno != 0 ? errno : EACCES);
  // e_ident, then e_type and e_machine: the same places in 32-bit and 64-bit files.
  unsigned char header[EI_NIDENT + 4] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  if (in.gcount() != sizeof header || std::memcmp(header, ELFMAG, SELFMAG) != 0)
    return "not a shared library (no ELF header)";
  const unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (header[EI_CLASS] != ownClass) {
    return std::string("a ") + (header[EI_CLASS] == ELFCLASS64 ? "64" : "32") +
           "-bit library, the web server is " + (ownClass == ELFCLASS64 ? "64" : "32") + "-bit";
  }
  const bool littleEndian = header[EI_DATA] == ELFDATA2LSB;
  auto half = [&](int at) {
    return littleEndian ? header[at] | header[at + 1] << 8 : header[at] << 8 | header[at + 1];
  };
  if (half(EI_NIDENT) != ET_DYN) return "not a shared library";
#if defined(__x86_64__)
  if (!littleEndian || half(EI_NIDENT + 2) != EM_X86_64) return "built for another processor";
#elif defined(__aarch64__)
  if (!littleEndian || half(EI_NIDENT + 2) != EM_AARCH64) return "built for another processor";
#endif
  return "";
}

bool IsFilterFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const char* name : kFilterFiles)
    if (file == name) return true;
  return false;
}

void Check::CheckLibrary(const std::string& name, const std::string& path, const std::string& store,
                         bool allowed) {
  const bool ours = IsFilterFile(path);
  const std::string what = "the filter " + Quoted(name) + " registered in " + Quoted(store);
  const std::string install =
      "run `quovara iis install --flavour " + std::string(FlavourOf(store)) + "`";
  if (!allowed) {
    Report(what + " is not allowed by its isapiCgiRestriction list: " + Quoted(path), kSkipped,
           ours ? install + ", which allows it"
                : "set allowed=\"true\" on its <add> entry in " + Quoted(store) +
                      ", or remove the filter",
           ours);
    return;
  }
  const std::string why = WhyNotLoadable(path);
  if (!why.empty()) {
    Report(what + " cannot be loaded: " + Quoted(path) + ": " + why, kSkipped,
           ours ? "install the library there, or " + install +
                      " to register the one in the registry's InstallDir"
                : "install the library there, or remove the filter from " + Quoted(store),
           ours);
    return;
  }
  if (ours) filterRegistered_ = true;
}

void Check::CheckRegistrations() {
  struct Found {
    std::string name, path;
    bool allowed;
  };
  std::vector<Found> found;

  const std::string appHost = MachinePaths::ApplicationHostConfig();
  std::string text;
  int error = ReadWholeFile(appHost, text);
  if (error == 0) {
    quovara_apphost_result result{};
    auto onFilter = [](const char* name, const char* path, int allowed, void* ctx) {
      static_cast<std::vector<Found>*>(ctx)->push_back({name, path, allowed != 0});
      return 0;
    };
    if (quovara_apphost_list_filters(text.data(), text.size(), onFilter, &found, &result) !=
        QUOVARA_APPHOST_OK) {
      Report(Quoted(appHost) + " is not well-formed: line " + std::to_string(result.line) + ": " +
                 result.reason,
             kLoadsNone, "mend it at that line", false);
    }
    for (const Found& f : found) CheckLibrary(f.name, f.path, appHost, f.allowed);
  } else if (error != ENOENT) {
    Report("cannot read " + Quoted(appHost) + ": " + std::strerror(error), kLoadsNone,
           LetWorkers("read", appHost), false);
  }

  char store[4096];
  if (quovara_iis6_store_path(store, sizeof store) < 0) store[0] = '\0';
  found.clear();
  quovara_metabase_result result{};
  auto onFilter = [](const char* name, const char* path, void* ctx) {
    static_cast<std::vector<Found>*>(ctx)->push_back({name, path, true});
    return 0;
  };
  if (quovara_iis6_list_filters(nullptr, onFilter, &found, &result) < 0) {
    if (result.code == QUOVARA_METABASE_UNREADABLE && result.error_number != ENOENT) {
      Report("cannot read " + Quoted(store) + ": " + std::strerror(result.error_number), kLoadsNone,
             LetWorkers("read", store), false);
    } else if (result.code == QUOVARA_METABASE_MALFORMED) {
      Report(Quoted(store) + " is not well-formed: line " + std::to_string(result.line) + ": " +
                 result.reason,
             kLoadsNone, "mend it at that line", false);
    }
  }
  for (const Found& f : found) CheckLibrary(f.name, f.path, store, true);

  if (!filterRegistered_) {
    std::error_code ec;
    Report(
        "neither " + Quoted(appHost) + " nor " + Quoted(store) + " registers " + kFilterFiles[0] +
            " as a filter the web server can load",
        kNotLoaded,
        std::filesystem::exists(appHost, ec)
            ? "run `quovara iis install --flavour iis7`"
            : "run `quovara iis create --flavour iis7`, then `quovara iis install --flavour iis7`");
  }
}

int Check::Run() {
  const std::string path = ConfigPath();
  if (!path.empty() && ConfigurationReadable(path)) {
    IniConfig config(path);
    CheckLog(config);
    CheckDatabase(config);
    CheckIPv6Database(config);
  }
  CheckRegistrations();
  if (!failed_ && !summary_.empty()) lines_ += "quovara check: ok: " + summary_ + "\n";
  if (std::fwrite(lines_.data(), 1, lines_.size(), stdout) != lines_.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quovara check: cannot write to standard output\n");
    return 1;
  }
  return failed_ ? 1 : 0;
}

}  // namespace

void AddCheckCommand(CLI::App& root, int& status) {
  CLI::App* cmd =
      root.add_subcommand("check", "Check what the filter reads at start-up, and its registration");
  cmd->footer(
      "Reads the registry value MyConfig, the configuration file, the log folder, the\n"
      "databases (IPDB, and IPDB6 when set) and the filters registered in\n"
      "applicationHost.config and the IIS 6 store, as the filter and the web server read\n"
      "them. Each problem is one line on standard output: \"quovara check: WHAT \"PATH\":\n"
      "WHY (WHAT IT LEAVES THE FILTER DOING): WHAT TO DO\", the last part the next step (a\n"
      "command to run, a value to set).\n"
      "Exit status 1 when the filter would pass requests on unchanged, write no log or not\n"
      "be loaded; else 0, with \"quovara check: ok: database ...\" (type, family, date,\n"
      "rows; then \"; IPv6 database ...\" with IPDB6). Access is checked as the user\n"
      "running the tool, not the web server's.");
  cmd->callback([&status] { status = Check().Run(); });
}

}  // namespace quovara::tools
