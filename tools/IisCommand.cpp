// quovara iis status|install|uninstall|create and quovara restart-web-server: the web
// server operations of the control panel's Basic page, for a server without a display.
//
// The messages the operations show go to standard output, each as its caption in
// brackets followed by its text. The one question, whether to restart the web server
// after a registration change, is answered No unless --yes is given (a restart
// interrupts the site, so it happens only when asked for). Exit status 0 when the
// operation (and the restart, when one was made) succeeded, 1 otherwise; a failure also
// says on standard error, in one line, why and what to do next ("quovara iis install: the
// registration file "..." does not exist: run `quovara iis create --flavour iis7`").
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "config/StartupProblem.h"
#include "iis/IISEditor.h"
#include "iis/RestartWebServer.h"
#include "iis/WebServerSettings.h"
#include "platform/AtomicFile.h"
#include "platform/MachinePaths.h"
#include "registration/Metabase.h"
#include "registration/MetabaseStore.h"
#include "tools/Commands.h"

namespace quovara::tools {
namespace {

constexpr const char* kRestartQuestion =
    "IIS requires restart to make the new configurations take effect.\n"
    "Do you want to restart your IIS now?";
constexpr const char* kStatusCaption = "Web Server Status";

// An applicationHost.config with empty filter and restriction lists, for `iis create`.
constexpr const char* kEmptyApplicationHost =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<configuration>\n"
    "    <system.webServer>\n"
    "        <isapiFilters>\n"
    "        </isapiFilters>\n"
    "        <security>\n"
    "            <isapiCgiRestriction notListedIsapisAllowed=\"false\" "
    "notListedCgisAllowed=\"false\">\n"
    "            </isapiCgiRestriction>\n"
    "        </security>\n"
    "    </system.webServer>\n"
    "</configuration>\n";

// Message boxes as text on standard output; questions take the --yes answer.
class ConsoleMessages : public MessageSink {
 public:
  explicit ConsoleMessages(bool yes) : yes_(yes) {}

  Answer Show(const std::string& text, const std::string& caption, Buttons buttons, Icon) override {
    std::printf("[%s]\n%s\n", caption.c_str(), text.c_str());
    if (buttons == Buttons::kOk) return Answer::kOk;
    std::printf("%s\n", yes_ ? "Yes (--yes)" : "No (no --yes given)");
    return yes_ ? Answer::kYes : Answer::kNo;
  }

 private:
  bool yes_;
};

// The progress window as lines on standard output.
class ConsoleProgress : public ProgressWindow {
 public:
  void Open() override { std::printf("[Restarting IIS]\n"); }
  void SetStatusText(const std::string& text) override { std::printf("%s\n", text.c_str()); }
  void SetProgress(int position) override {
    std::printf("%d%%\n", position > 100 ? 100 : position);
  }
  bool PumpMessages() override {
    std::fflush(stdout);
    return true;
  }
  void Close() override { std::fflush(stdout); }
};

struct Options {
  std::string flavour;
  bool x64 = false;
  bool yes = false;
};

bool Iis7(const Options& options) { return options.flavour == "iis7"; }

std::string Quoted(const std::string& path) { return StartupProblem::Quoted(path); }

// Writes "quovara COMMAND: REASON: STEP" on standard error, after what standard output
// already holds.
void Advise(const std::string& command, const std::string& reason, const std::string& step) {
  std::fflush(stdout);
  std::fprintf(stderr, "quovara %s: %s: %s\n", command.c_str(), reason.c_str(), step.c_str());
}

// "iis install --flavour iis7 --x64": the subcommand as given, to be run again.
std::string CommandLine(const Options& options, const char* command) {
  std::string line = std::string("iis ") + command + " --flavour " + options.flavour;
  if (options.x64) line += " --x64";
  if (options.yes) line += " --yes";
  return line;
}

// True when this user may not replace the file at `path`: a new file is written in its
// folder and renamed over it.
bool CannotReplace(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) ||
         ::access(folder.c_str(), W_OK | X_OK) != 0;
}

// What to do after `command` (install or uninstall) failed with `why`, by what the store
// holds: its message, then the next step.
std::string NextStep(const Options& options, const char* command, const Status& why,
                     const std::string& store) {
  const bool iis7 = Iis7(options);
  const std::string again = "then run `quovara " + CommandLine(options, command) + "` again";
  const std::string& reason = why.message();
  if (CannotReplace(store))
    return "run `sudo quovara " + CommandLine(options, command) +
           "`, or run it as a user who may write " + Quoted(store) + " and its folder";
  if (why.IsNotFound() && std::string(command) == "uninstall")
    return "there is nothing to remove; `quovara iis status --flavour " + options.flavour +
           (options.x64 ? " --x64" : "") + "` shows what is registered";
  if (why.IsNotFound() && reason.starts_with("after the edit"))
    return "run `quovara check`, which names what the web server reads there";
  if (why.IsNotFound() && iis7)
    return "add the missing element to " + Quoted(store) +
           " (an empty <isapiFilters></isapiFilters> in <system.webServer>, "
           "<isapiCgiRestriction></isapiCgiRestriction> in its <security>), " +
           again;
  if (why.IsInvalidArgument() && reason.find("install folder") != std::string::npos)
    return "set InstallDir under " + StartupProblem::KeyName() + " in " +
           Quoted(MachinePaths::RegistryStore()) +
           " to a folder whose path has no double quote, < or &, " + again;
  if (why.IsInvalidArgument()) return "save " + Quoted(store) + " as UTF-8, " + again;
  if (why.IsCorruption() && !iis7)
    return "make FilterLoadOrder in " + Quoted(store) +
           " a list of filter names (FilterLoadOrder=S:NAME,NAME), " + again;
  return "mend " + Quoted(store) + " (`quovara check` names the line where it is not " +
         "well-formed), " + again;
}

// Says on standard error why `command` (install or uninstall) failed with `why`, and what
// to do next.
void AdviseChange(const Options& options, const char* command, const Status& why) {
  const std::string store =
      Iis7(options) ? MachinePaths::ApplicationHostConfig() : MetabaseStore::DefaultPath();
  const std::string name = std::string("iis ") + command;
  std::error_code ec;
  if (!std::filesystem::exists(store, ec)) {
    Advise(name,
           std::string(Iis7(options) ? "the registration file " : "the IIS 6 store ") +
               Quoted(store) + " does not exist",
           "run `quovara iis create --flavour " + options.flavour + "`");
    return;
  }
  Advise(name, why.message(), NextStep(options, command, why, store));
}

// The restart with its outcome message, as the Basic page reports it; true on success.
// A failure also says on standard error, as `command`, how to see why and restart by hand.
bool RestartAndReport(MessageSink& messages, const std::string& command) {
  ConsoleProgress progress;
  if (RestartWebServer(progress, messages)) {
    messages.Show("Web server has been restarted.", kStatusCaption);
    return true;
  }
  messages.Show("Failed to restart Web server.\nPlease restart manually.", kStatusCaption);
  const std::string service = WebServerSettings::ServiceName();
  Advise(command,
         "the web service " + Quoted(service) + " (registry value WebServiceName) did not restart",
         "see why with `systemctl status " + service + "` (`service " + service +
             " status` without systemd), then run `sudo systemctl restart " + service + "`");
  return false;
}

// Install or Uninstall, then the restart question.
int RunChange(const Options& options, bool install) {
  ConsoleMessages console(options.yes);
  MessageSink& messages = console;
  Status done;
  {
    IISEditor editor(messages);
    done = install ? editor.Install(Iis7(options), options.x64)
                   : editor.Uninstall(Iis7(options), options.x64);
  }
  const char* command = install ? "install" : "uninstall";
  if (!done.ok()) {
    messages.Show(
        install ? "Failed to Install Quovara to Web server.\nPlease check you configuration."
                : "Failed to UnInstall Quovara to Web server.\nPlease check you configuration.",
        "Error int Web Server");
    AdviseChange(options, command, done);
    return kExitFailure;
  }
  if (messages.Show(kRestartQuestion, "Restart IIS", MessageSink::Buttons::kYesNo) !=
      MessageSink::Answer::kYes)
    return kExitOk;
  return RestartAndReport(messages, std::string("iis ") + command) ? kExitOk : kExitFailure;
}

// One JSON line per flavour: available, whether the chosen build is registered, and
// whether the web server's workers would load it.
int RunStatus(const Options& options) {
  ConsoleMessages messages(false);
  IISEditor editor(messages);
  for (const char* flavour : {"iis6", "iis7"}) {
    if (!options.flavour.empty() && options.flavour != flavour) continue;
    const bool iis7 = std::string(flavour) == "iis7";
    const bool available = iis7 ? editor.IsIIS7Available() : editor.IsIIS6Available();
    const bool installed = editor.IsInstalled(iis7, options.x64);
    const bool loaded = editor.IsLoaded(iis7, options.x64);
    nlohmann::ordered_json line = {{"flavour", flavour},
                                   {"available", available},
                                   {"filterFile", editor.filterFile()},
                                   {"installed", installed},
                                   {"loaded", loaded}};
    std::printf("%s\n", line.dump().c_str());
  }
  return 0;
}

// Creates the flavour's registration store where there is none yet.
int RunCreate(const Options& options) {
  ConsoleMessages messages(false);
  IISEditor editor(messages);
  const std::string step = "run `sudo quovara " + CommandLine(options, "create") +
                           "`, or run it as a user who may write its folder";
  if (!Iis7(options)) {
    const Status created = Metabase::CreateStore();
    if (created.ok()) return kExitOk;
    Advise("iis create", created.message(), step);
    return kExitFailure;
  }
  std::error_code ec;
  if (std::filesystem::exists(editor.configPath(), ec)) return kExitOk;
  std::filesystem::create_directories(std::filesystem::path(editor.configPath()).parent_path(), ec);
  const int error = AtomicFile().Replace(editor.configPath(), kEmptyApplicationHost);
  if (error == 0) return kExitOk;
  Advise("iis create", "cannot write " + Quoted(editor.configPath()) + ": " + std::strerror(error),
         step);
  return kExitFailure;
}

void AddFlavour(CLI::App* cmd, Options& options, bool required) {
  auto* flavour =
      cmd->add_option("--flavour", options.flavour,
                      "Web server kind: iis6 (metabase store) or iis7 (applicationHost.config)")
          ->check(CLI::IsMember({"iis6", "iis7"}));
  if (required) flavour->required();
}

}  // namespace

void AddIisCommand(CLI::App& root, int& status) {
  auto options = std::make_shared<Options>();
  CLI::App* iis =
      root.add_subcommand("iis", "Register the filter with the web server, or remove it");
  iis->require_subcommand(1);

  CLI::App* show = iis->add_subcommand(
      "status", "Print, per flavour, whether it is present and the filter registered");
  AddFlavour(show, *options, false);
  show->add_flag("--x64", options->x64, "The 64-bit build (QuovaraFilter_X64.so)");
  show->footer(
      "One JSON object per line: \"flavour\", \"available\", \"filterFile\", \"installed\","
      " \"loaded\" (the web server's workers would load the filter file).");
  show->callback([options, &status] { status = RunStatus(*options); });

  const struct {
    const char* name;
    const char* help;
    bool install;
  } changes[] = {
      {"install", "Register the filter library (removing an old registration first)", true},
      {"uninstall", "Remove the filter library's registration", false}};
  for (const auto& change : changes) {
    CLI::App* cmd = iis->add_subcommand(change.name, change.help);
    AddFlavour(cmd, *options, true);
    cmd->add_flag("--x64", options->x64, "The 64-bit build (QuovaraFilter_X64.so)");
    cmd->add_flag("--yes", options->yes,
                  "Answer Yes when asked to restart the web server (default: No)");
    cmd->footer(
        "Messages go to standard output. Exit status 0 on success; on a failure 1, and one\n"
        "line on standard error: why, and what to do next.");
    const bool install = change.install;
    cmd->callback([options, install, &status] { status = RunChange(*options, install); });
  }

  CLI::App* create = iis->add_subcommand(
      "create", "Create an empty IIS 6 metabase store or applicationHost.config where none exists");
  AddFlavour(create, *options, true);
  create->callback([options, &status] { status = RunCreate(*options); });
}

void AddRestartWebServerCommand(CLI::App& root, int& status) {
  CLI::App* cmd = root.add_subcommand(
      "restart-web-server", "Reload nginx gracefully once its configuration passes nginx -t");
  cmd->footer(
      "The running nginx is the master of the registry value WebServerPidFile (default\n"
      "$QUOVARA_ROOT/run/nginx.pid); its service is WebServiceName (default nginx),\n"
      "which is stopped and started when no master runs.\n"
      "Progress and the outcome go to standard output. Exit status 0 when restarted; else 1,\n"
      "and one line on standard error saying how to see why and restart by hand.");
  cmd->callback([&status] {
    ConsoleMessages messages(false);
    status = RestartAndReport(messages, "restart-web-server") ? kExitOk : kExitFailure;
  });
}

}  // namespace quovara::tools
