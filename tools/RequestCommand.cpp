// quovara request: runs one request through an ISAPI filter library in the in-process
// host and prints what the filter did, as one JSON object: `status` (the returned status
// by its name), `headers` (the SetHeader calls in order, each a [name, value] pair) and,
// when the filter sent one, `response` (its status text and header block).
//
// The filter reads its own configuration, the file that the registry stand-in's MyConfig
// value names (under $QUOVARA_ROOT when set), exactly as it does inside a web server.
// Run as root, the tool creates a missing log itself first, for the log folder's owner
// (LogForFolderOwner): the web server's workers then open it as theirs.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "config/QuovaraKey.h"
#include "host/FilterHost.h"
#include "platform/LogStream.h"
#include "tools/Commands.h"

namespace quovara::tools {
namespace {

struct Options {
  std::string filter;
  std::string remoteAddr = "127.0.0.1";
  std::optional<std::string> host;
  std::optional<std::string> scriptName;
  std::optional<std::string> query;
  std::vector<std::string> headers;  // "Name: value"
  std::string url;
};

// Splits "Name: value" (blanks after the colon are not part of the value).
bool ParseHeader(const std::string& text, std::string* name, std::string* value) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  *name = text.substr(0, colon);
  const size_t start = text.find_first_not_of(" \t", colon + 1);
  *value = start == std::string::npos ? std::string() : text.substr(start);
  return true;
}

// The request as a web server would report it; what is not given comes from the URL.
bool BuildRequest(const Options& options, FilterRequest* request) {
  request->url = options.url;
  for (const std::string& header : options.headers) {
    std::string name, value;
    if (!ParseHeader(header, &name, &value)) {
      std::fprintf(stderr, "quovara request: --header wants \"Name: value\", not \"%s\"\n",
                   header.c_str());
      return false;
    }
    request->headers.emplace_back(name, value);
  }
  std::string host;
  for (const auto& [name, value] : request->headers) {
    if (name.size() == 4 && strncasecmp(name.c_str(), "host", 4) == 0) host = value;
  }
  if (options.host) {
    std::erase_if(request->headers, [](const auto& h) {
      return h.first.size() == 4 && strncasecmp(h.first.c_str(), "host", 4) == 0;
    });
    request->headers.emplace(request->headers.begin(), "Host", *options.host);
    host = *options.host;
  }
  const size_t question = options.url.find('?');
  request->remoteAddr = options.remoteAddr;
  request->serverName = host.empty() ? std::string("localhost") : host.substr(0, host.find(':'));
  request->scriptName = options.scriptName.value_or(options.url.substr(0, question));
  request->queryString = options.query.value_or(
      question == std::string::npos ? std::string() : options.url.substr(question + 1));
  return true;
}

nlohmann::ordered_json Describe(const FilterOutcome& outcome) {
  nlohmann::ordered_json result;
  result["status"] = FilterStatusName(outcome.status);
  result["headers"] = nlohmann::ordered_json::array();
  for (const auto& [name, value] : outcome.headersSet) {
    result["headers"].push_back({std::string(name), std::string(value)});
  }
  if (outcome.response) {
    result["response"] = {{"status", outcome.response->status},
                          {"headers", outcome.response->headers}};
  }
  return result;
}

// Run as root, the filter would create a missing log as root's, which the web server's
// workers, running as the account that owns the log folder, could not open afterwards
// (every line of theirs lost until someone mends it). So the tool creates it first,
// empty, with the mode the filter gives it, and hands it to the folder's owner and group.
// A log that exists, a folder root owns, or a run as another user: nothing to do.
void LogForFolderOwner() {
  if (geteuid() != 0) return;
  const std::string path = QuovaraKey::ConfigPath();
  if (path.empty()) return;
  const IniConfig config(path);
  if (config.logging.empty()) return;
  struct stat folder {};
  if (::stat(config.logging.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
      folder.st_uid == 0)
    return;
  const std::string log = config.logging + kPathSeparator + IniConfig::kLogFileName;
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
  if (fd < 0) return;  // there already, or not to be made: the filter says why when it loads
  if (::fchown(fd, folder.st_uid, folder.st_gid) != 0)
    std::fprintf(stderr, "quovara request: cannot give the log %s to its folder's owner: %s\n",
                 log.c_str(), std::strerror(errno));
  ::close(fd);
}

int Run(const Options& options) {
  FilterRequest request;
  if (!BuildRequest(options, &request)) return kExitUsage;
  LogForFolderOwner();
  FilterHost host;
  std::string error;
  // A filter may write on standard output while it starts (the database reader's message
  // for a file it cannot open); standard output carries the result, so that goes to
  // standard error.
  std::fflush(stdout);
  const int savedOut = ::dup(STDOUT_FILENO);
  if (savedOut >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
  const bool loaded = host.Load(options.filter, &error);
  std::fflush(stdout);
  if (savedOut >= 0) {
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
  }
  if (!loaded) {
    std::fprintf(stderr, "quovara request: cannot load %s: %s\n", options.filter.c_str(),
                 error.c_str());
    return 1;
  }
  if (!host.GetFilterVersion().ok) {
    std::fprintf(stderr, "quovara request: %s refused to register (GetFilterVersion failed)\n",
                 options.filter.c_str());
    return 1;
  }
  const FilterOutcome outcome = host.Run(request);
  host.Unload();
  // Texts are bytes as the filter set them; bytes that are not UTF-8 are shown as U+FFFD.
  const std::string line =
      Describe(outcome).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (std::printf("%s\n", line.c_str()) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quovara request: cannot write the result\n");
    return 1;
  }
  return 0;
}

}  // namespace

void AddRequestCommand(CLI::App& root, int& status) {
  auto options = std::make_shared<Options>();
  CLI::App* cmd = root.add_subcommand(
      "request", "Run one request through a filter library and show what the filter did");
  cmd->add_option("--filter", options->filter, "Filter library (QuovaraFilter.so)")->required();
  cmd->add_option("--remote-addr", options->remoteAddr, "Client address (REMOTE_ADDR)")
      ->capture_default_str();
  cmd->add_option("--host", options->host, "Host header (replaces one given with --header)");
  cmd->add_option("--script-name", options->scriptName,
                  "SCRIPT_NAME (default: the URL before its \"?\")");
  cmd->add_option("--query", options->query, "QUERY_STRING (default: the URL after its \"?\")");
  cmd->add_option("--header", options->headers, "Request header \"Name: value\"; repeatable")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("URL", options->url, "Request URL with its query, such as /index.asp?a=1")
      ->required();
  cmd->footer(
      "The filter reads the configuration file named by the registry value MyConfig\n"
      "(HKEY_LOCAL_MACHINE\\software\\Quovara in $QUOVARA_ROOT/etc/quovara/registry.ini).\n"
      "Run as root, it creates a missing log for the owner of the log folder.\n"
      "Prints one JSON object: \"status\", \"headers\" (the SetHeader calls, each\n"
      "[name, value]) and, when one was sent, \"response\" (\"status\" and \"headers\").");
  cmd->callback([options, &status] { status = Run(*options); });
}

}  // namespace quovara::tools
