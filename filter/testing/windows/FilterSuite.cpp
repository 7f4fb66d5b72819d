// FilterSuite: the Windows test host of the filter DLL. Loads QuovaraFilter.dll or
// QuovaraFilter_X64.dll with LoadLibraryA for each case, as IIS loads a filter, runs the
// filter tests' request and redirect tables against it (RequestCases.h), and then what
// only Windows has: the string resource, the text-mode log with "\" in its path, the
// configuration path from the registry.
//
//   FilterSuite.exe NAME DLL CONFIG DATABASE LOGFOLDER
//
// CONFIG is the configuration file that the registry value MyConfig (HKEY_LOCAL_MACHINE
// "software\Quovara", in this program's registry view) names; scripts/windows.sh writes
// the value with `wine reg add` and writes DATABASE, the Linux filter tests' sample
// database, with write_sample_database (filter/testing). Each case writes CONFIG afresh,
// as an administrator edits it on Windows: CR LF line ends. Prints one "PASS case" or
// "FAIL case: why" line per case and last "NAME: SUITE PASSED" only when every case
// passed; the exit status says the same, but a runner must go by the lines (a Wine that
// cannot run the program prints none).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filter/testing/FilterConfig.h"
#include "filter/testing/RequestCases.h"
#include "host/FilterHost.h"
#include "platform/testing/SuiteTally.h"

namespace quovara::testing {
namespace {

struct Suite {
  std::string name;
  std::string dll;
  std::string config;
  std::string database;
  std::string logFolder;
  SuiteTally tally;  // the case lines and the summary

  FilterConfig Config() const {
    FilterConfig config;
    config.ipdb = database;
    config.logging = logFolder;
    return config;
  }

  std::string LogFile() const { return logFolder + "\\quovara.log"; }

  // Writes CONFIG with CR LF line ends; false when it cannot.
  bool Configure(const FilterConfig& config) const {
    std::string text;
    for (char c : config.ToIni()) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream out(this->config, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
  }
};

std::string HeaderValue(const FilterOutcome& outcome, const std::string& name) {
  for (const auto& [header, value] : outcome.headersSet) {
    if (header == name) return std::string(value);
  }
  return "<not set>";
}

std::string Expect(const std::string& what, const std::string& got, const std::string& want) {
  if (got == want) return "";
  return what + " is \"" + got + "\", expected \"" + want + "\"";
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

// Loads the DLL on `config`, runs `request`, unloads it; "" or what went wrong.
std::string RunOnce(Suite& suite, const FilterConfig& config, const FilterRequest& request,
                    FilterVersion* version, FilterOutcome* outcome) {
  if (!suite.Configure(config)) return "cannot write " + suite.config;
  FilterHost host;
  std::string error;
  if (!host.Load(suite.dll, &error)) return error;
  *version = host.GetFilterVersion();
  *outcome = host.Run(request);
  if (!host.Unload()) return "the DLL stayed loaded";
  return "";
}

void RequestTable(Suite& suite) {
  for (const RequestCase& c : RequestCases()) {
    FilterConfig config = suite.Config();
    if (c.configure) c.configure(config);
    FilterRequest request = Visit("1.0.0.1");
    if (c.request) c.request(request);
    FilterVersion version;
    FilterOutcome outcome;
    std::string why = RunOnce(suite, config, request, &version, &outcome);
    if (why.empty()) why = Expect("the flags", Hex(version.flags), Hex(0x24103));
    if (why.empty()) {
      why = Expect("the status", FilterStatusName(outcome.status), FilterStatusName(c.status));
    }
    if (why.empty() && c.countryShort == nullptr && !outcome.headersSet.empty()) {
      why = std::to_string(outcome.headersSet.size()) + " headers set, expected none";
    }
    if (why.empty() && c.countryShort != nullptr) {
      why = Expect("the header count", std::to_string(outcome.headersSet.size()), "20");
      if (why.empty()) {
        why = Expect("X-Country-Short", HeaderValue(outcome, "X-Country-Short:"), c.countryShort);
      }
    }
    if (why.empty() && outcome.response) why = "a response was sent";
    suite.tally.Report(std::string("Requests/") + c.label, why);
  }
}

void RedirectTable(Suite& suite) {
  for (const RedirectCase& c : RedirectCases()) {
    FilterConfig config = suite.Config();
    config.redirection = "1";
    config.country = c.rules;
    FilterRequest request = Visit("1.0.0.1");
    if (c.request) c.request(request);
    FilterVersion version;
    FilterOutcome outcome;
    std::string why = RunOnce(suite, config, request, &version, &outcome);
    if (why.empty() && c.location == nullptr) {
      if (outcome.response) why = "a response was sent: " + outcome.response->headers;
      if (why.empty()) {
        why = Expect("the status", FilterStatusName(outcome.status),
                     "SF_STATUS_REQ_HANDLED_NOTIFICATION");
      }
    } else if (why.empty()) {
      if (!outcome.response) why = "no response was sent";
      if (why.empty()) why = Expect("the status line", outcome.response->status, "302 Redirect");
      if (why.empty()) {
        why = Expect("the header block", outcome.response->headers,
                     std::string("Location: ") + c.location + "\r\n\r\n");
      }
      if (why.empty()) {
        why = Expect("the status", FilterStatusName(outcome.status),
                     "SF_STATUS_REQ_FINISHED_KEEP_CONN");
      }
    }
    suite.tally.Report(std::string("Redirects/") + c.label, why);
  }
}

// The registration by priority, and the description from string resource 101.
void Registration(Suite& suite) {
  const struct {
    const char* priority;
    DWORD flags;
  } cases[] = {{"Low", 0x24103}, {"Medium", 0x44103}, {"High", 0x84103}, {"medium", 0x24103}};
  for (const auto& c : cases) {
    FilterConfig config = suite.Config();
    config.priority = c.priority;
    FilterVersion version;
    FilterOutcome outcome;
    std::string why = RunOnce(suite, config, Visit("1.0.0.1"), &version, &outcome);
    if (why.empty() && !version.ok) why = "GetFilterVersion returned FALSE";
    if (why.empty()) why = Expect("the flags", Hex(version.flags), Hex(c.flags));
    if (why.empty()) why = Expect("the revision", Hex(version.filterVersion), Hex(0x60000));
    if (why.empty()) {
      why = Expect("the description", version.description, "Quovara ISAPI Filter");
    }
    suite.tally.Report(std::string("Registration/") + c.priority, why);
  }
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The log in text mode: every line feed written is stored as CR LF, so the "Request End"
// message, which ends in "\r\n", is stored with "\r\r\n" and an empty line follows it.
void TextModeLog(Suite& suite) {
  std::remove(suite.LogFile().c_str());
  FilterConfig config = suite.Config();
  config.logInfo = "true";
  FilterVersion version;
  FilterOutcome outcome;
  std::string why = RunOnce(suite, config, Visit("1.0.0.1", "example.org"), &version, &outcome);
  const std::string log = ReadBytes(suite.LogFile());
  if (why.empty() && log.empty()) why = "no log at " + suite.LogFile();
  const char* stored[] = {
      "] # Quovara database loaded.\r\n",
      "] # Quovara ISAPI Filter (Version 6.0) started.\r\n",
      "] L 110 Host: example.org\r\n",
      "] --------------------------------------Request End\r\r\n\r\n",
      "] # Quovara ISAPI Filter stopped.\r\n\r\n",
  };
  for (const char* text : stored) {
    if (why.empty() && log.find(text) == std::string::npos) {
      why = "the log holds no \"" + std::string(text) + "\"";
    }
  }
  for (size_t i = 0; why.empty() && i < log.size(); ++i) {
    if (log[i] == '\n' && (i == 0 || log[i - 1] != '\r')) why = "a line feed without CR";
  }
  // Each line starts with the stamp "[YYYY-MM-DD hh:mm:ss] " of GetLocalTime.
  if (why.empty() && (log.size() < 22 || log[0] != '[' || log[5] != '-' || log[8] != '-' ||
                      log[11] != ' ' || log[14] != ':' || log[17] != ':' || log[20] != ']')) {
    why = "the first line has no time stamp: " + log.substr(0, 22);
  }
  suite.tally.Report("Log/TextModeWithCrLfInTheBackslashPath", why);
}

// The configuration path comes from the registry: without MyConfig (in this program's
// view, the DLL's own) the filter reads no configuration, writes no log and passes every
// request on, low order; with the value back it works again.
void RegistryPath(Suite& suite) {
  const char* label = "Registry/WithoutMyConfigTheFilterIsPassive";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\Quovara", 0, KEY_READ | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    suite.tally.Report(label, "no key software\\Quovara");
    return;
  }
  std::string why;
  char saved[1024] = {};
  DWORD size = sizeof saved - 1;
  if (RegQueryValueExA(key, "MyConfig", nullptr, nullptr, reinterpret_cast<BYTE*>(saved), &size) !=
      ERROR_SUCCESS) {
    why = "no value MyConfig";
  }
  std::remove(suite.LogFile().c_str());
  const FilterConfig config = suite.Config();
  FilterVersion version;
  FilterOutcome outcome;
  if (why.empty()) {
    RegDeleteValueA(key, "MyConfig");
    why = RunOnce(suite, config, Visit("1.0.0.1"), &version, &outcome);
    if (why.empty()) why = Expect("the flags", Hex(version.flags), Hex(0x24103));
    if (why.empty()) {
      why =
          Expect("the status", FilterStatusName(outcome.status), "SF_STATUS_REQ_NEXT_NOTIFICATION");
    }
    if (why.empty() && !outcome.headersSet.empty()) why = "headers were set";
    if (why.empty() && !ReadBytes(suite.LogFile()).empty()) why = "a log was written";
    RegSetValueExA(key, "MyConfig", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved),
                   static_cast<DWORD>(std::strlen(saved) + 1));
  }
  if (why.empty()) {
    why = RunOnce(suite, config, Visit("1.0.0.1"), &version, &outcome);
    if (why.empty()) {
      why = Expect("X-Country-Short", HeaderValue(outcome, "X-Country-Short:"), "US");
    }
  }
  RegCloseKey(key);
  suite.tally.Report(label, why);
}

}  // namespace
}  // namespace quovara::testing

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: FilterSuite NAME DLL CONFIG DATABASE LOGFOLDER\n");
    return 2;
  }
  quovara::testing::Suite suite{argv[1], argv[2], argv[3], argv[4], argv[5], {}};
  quovara::testing::Registration(suite);
  quovara::testing::RequestTable(suite);
  quovara::testing::RedirectTable(suite);
  quovara::testing::TextModeLog(suite);
  quovara::testing::RegistryPath(suite);
  return suite.tally.Finish(suite.name);
}
