// DLL: construction and start-up (the configuration, the log file, the database),
// shut-down, and the filter's registration with the host (see DLL.h).
#include "filter/DLL.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/QuovaraKey.h"
#include "config/StartupProblem.h"
#include "filter/FilterStrings.h"
#include "filter/FilterText.h"
#include "geodb/GeoDatabase.h"
#include "geodb/HeaderCheck.h"
#include "platform/LogStream.h"
#include "platform/Status.h"

namespace quovara {

namespace {

// Notifications asked for at every priority: both ports, end of session, the headers.
constexpr DWORD kNotifications = SF_NOTIFY_SECURE_PORT | SF_NOTIFY_NONSECURE_PORT |
                                 SF_NOTIFY_END_OF_NET_SESSION | SF_NOTIFY_PREPROC_HEADERS;

// What a start-up problem leaves the filter doing.
constexpr const char* kPassive = StartupProblem::kPassive;
constexpr const char* kNoLog = StartupProblem::kNoLog;
constexpr const char* kPassiveNoLog = StartupProblem::kPassiveNoLog;

}  // namespace

DLL::DLL() {
  const char* probing = std::getenv(FILTER_REPORT_PROBE_ENV);
  probe = probing != nullptr && std::string_view(probing) == "1";
  try {
    if (std::string registry = StartupProblem::RegistryFile(); !registry.empty())
      startupFiles.push_back(std::move(registry));
    config = std::make_unique<IniConfig>(QuovaraKey::ConfigPath());
  } catch (...) {
    config.reset();
  }
  try {
    if (config) {
      const bool configured = ConfigurationRead();
      OpenLog(configured);
      OpenGeoDatabase(configured);
      OpenIPv6Database();
      upperCaseValues = config->upperCaseValues != "0";
    }
    if (!probe) WriteLog("# Quovara ISAPI Filter (Version 6.0) started.");
  } catch (...) {
    // Out of memory at start-up: the filter stays loaded and passes every request on.
    ready = false;
  }
  detailLog = false;
}

DLL::~DLL() {
  if (logOpen) {
    try {
      if (!probe) WriteLog("# Quovara ISAPI Filter stopped.\n");
    } catch (...) {
    }
    std::fclose(logFile);
    logFile = nullptr;
    logOpen = false;
  }
  if (database != nullptr) CloseDatabase(database);
  database = nullptr;
  if (database6 != nullptr) CloseDatabase(database6);
  database6 = nullptr;
  if (GeoRecord* spare = spareRecord.exchange(nullptr)) FreeRecord(spare);
  config.reset();
}

// One whole line in one write, as several workers start at once; the filter's log may be
// the very thing that failed.
void DLL::ReportProblem(const std::string& problem, const char* consequence) {
  const std::string sentence = problem + " (" + consequence + ")";
  const std::string line = "quovara filter: " + sentence + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  startupProblems.push_back(sentence);
}

void DLL::Report(PFN_FILTERREPORTENTRY entry, void* context) const {
  for (const std::string& file : startupFiles) entry(context, FILTER_REPORT_FILE, file.c_str());
  for (const std::string& problem : startupProblems)
    entry(context, FILTER_REPORT_PROBLEM, problem.c_str());
}

bool DLL::ConfigurationRead() {
  const std::string& path = config->iniPath;
  if (path.empty()) {
    ReportProblem(StartupProblem::WhyNoConfigPath(), kPassiveNoLog);
    return false;
  }
  startupFiles.push_back(path);
  // IniConfig reads a file it cannot read as empty; say why it could not.
  const std::string why = StartupProblem::WhyUnreadable(path);
  if (!why.empty()) {
    ReportProblem(why, kPassiveNoLog);
    return false;
  }
  return true;
}

void DLL::OpenLog(bool report) {
  if (config->logging.empty()) {
    if (report) {
      ReportProblem("the configuration file " + StartupProblem::Quoted(config->iniPath) +
                        " names no log folder (" + IniConfig::kLogging + " is empty)",
                    kNoLog);
    }
    return;
  }
  config->logging += kPathSeparator;
  config->logging += IniConfig::kLogFileName;
  logPath = config->logging;
  logFile = OpenLogStream(logPath);
  logOpen = logFile != nullptr;
  if (!logOpen) {
    ReportProblem(
        "cannot open the log file " + StartupProblem::Quoted(logPath) + ": " + std::strerror(errno),
        kNoLog);
  }
  // Unbuffered, so that each line reaches the file in one write: several processes (the
  // workers of a web server) append to the same log, and a buffer written out in blocks
  // would cut their lines into each other.
  if (logOpen) std::setvbuf(logFile, nullptr, _IONBF, 0);
}

void DLL::OpenGeoDatabase(bool report) {
  if (config->ipdb.empty()) {
    WriteLog("# Not able to allocate Quovara database.");
    if (report) {
      ReportProblem("the configuration file " + StartupProblem::Quoted(config->iniPath) +
                        " names no database (" + IniConfig::kIPDB + " is empty)",
                    kPassive);
    }
    return;
  }
  dbPath = config->ipdb;
  startupFiles.push_back(dbPath);
  Status opened;
  database = OpenDatabase(dbPath.c_str(), &opened);
  if (database == nullptr) {
    WriteLog("# Failed to open Quovara database.");
    ReportProblem(opened.message(), kPassive);
    return;
  }
  // The reader opens a file of any content; one that cannot be a database still serves
  // its lookups, which find nothing or nonsense.
  if (Status header = CheckHeader(*database, dbPath); !header.ok())
    ReportProblem(header.message(), "its lookups find nothing or nonsense");
  WriteLog("# Quovara database loaded.");
  ready = true;
  LowerCaseLists();
}

void DLL::OpenIPv6Database() {
  if (config->ipdb6.empty()) return;
  db6Path = config->ipdb6;
  startupFiles.push_back(db6Path);
  Status opened;
  GeoDatabase* db = OpenDatabase(db6Path.c_str(), &opened);
  if (db == nullptr) {
    WriteLog("# Failed to open Quovara IPv6 database.");
    ReportProblem(opened.message(), StartupProblem::kIPv6InIPDB);
    return;
  }
  // Unlike IPDB, a file that cannot serve IPv6 clients has a stand-in: IPDB itself, which
  // answers them as it would without IPDB6.
  if (Status header = CheckHeader(*db, db6Path); !header.ok()) {
    CloseDatabase(db);
    WriteLog("# Failed to open Quovara IPv6 database.");
    ReportProblem(header.message(), StartupProblem::kIPv6InIPDB);
    return;
  }
  if (db->ipVersion != 1) {
    CloseDatabase(db);
    WriteLog("# Quovara IPv6 database holds no IPv6 ranges.");
    ReportProblem(StartupProblem::WhyNotIPv6(db6Path), StartupProblem::kIPv6InIPDB);
    return;
  }
  WriteLog("# Quovara IPv6 database loaded.");
  database6 = db;
}

void DLL::LowerCaseLists() {
  for (std::string& rule : config->countryKeys) text::MakeLower(rule);
  for (std::string& extension : config->mimeTypeValues) {
    text::MakeLower(extension);
    if (extension == "*") everyPage = true;
  }
  for (std::string& domain : config->domainValues) text::MakeLower(domain);
}

BOOL DLL::GetFilterVersion(HTTP_FILTER_VERSION* version) {
  HttpFilter::GetFilterVersion(version);
  version->dwFlags &= ~SF_NOTIFY_ORDER_MASK;
  const std::string priority = config ? config->priority : std::string();
  DWORD order = SF_NOTIFY_ORDER_LOW;
  if (priority == "Medium") order = SF_NOTIFY_ORDER_MEDIUM;
  if (priority == "High") order = SF_NOTIFY_ORDER_HIGH;
  version->dwFlags |= order | kNotifications;

  char description[SF_MAX_FILTER_DESC_LEN];
  LoadFilterString(IDS_FILTER, description, sizeof description);
  std::memcpy(version->lpszFilterDesc, description, sizeof description);

  if (config && config->logInfo == "true") detailLog = true;
  return TRUE;
}

}  // namespace quovara
