// quovara iis status|install|uninstall|create and quovara restart-web-server: the web
// server operations of the control panel's Basic page, for a server without a display.
//
// The messages the operations show go to standard output, each as its caption in
// brackets followed by its text. The one question, whether to restart the web server
// after a registration change, is answered No unless --yes is given (a restart
// interrupts the site, so it happens only when asked for). Exit status 0 when the
// operation (and the restart, when one was made) succeeded, 1 otherwise.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "iis/IISEditor.h"
#include "iis/RestartWebServer.h"
#include "platform/AtomicFile.h"
#include "registration/Metabase.h"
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

// The restart with its outcome message, as the Basic page reports it; true on success.
bool RestartAndReport(MessageSink& messages) {
  ConsoleProgress progress;
  if (RestartWebServer(progress, messages)) {
    messages.Show("Web server has been restarted.", kStatusCaption);
    return true;
  }
  messages.Show("Failed to restart Web server.\nPlease restart manually.", kStatusCaption);
  return false;
}

// Install or Uninstall, then the restart question.
int RunChange(const Options& options, bool install) {
  ConsoleMessages console(options.yes);
  MessageSink& messages = console;
  bool ok;
  {
    IISEditor editor(messages);
    ok = (install ? editor.Install(Iis7(options), options.x64)
                  : editor.Uninstall(Iis7(options), options.x64))
             .ok();
  }
  if (!ok) {
    messages.Show(
        install ? "Failed to Install Quovara to Web server.\nPlease check you configuration."
                : "Failed to UnInstall Quovara to Web server.\nPlease check you configuration.",
        "Error int Web Server");
    return 1;
  }
  if (messages.Show(kRestartQuestion, "Restart IIS", MessageSink::Buttons::kYesNo) !=
      MessageSink::Answer::kYes)
    return 0;
  return RestartAndReport(messages) ? 0 : 1;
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
  if (!Iis7(options)) {
    if (Metabase::CreateStore().ok()) return 0;
    std::fprintf(stderr, "quovara iis create: cannot create the IIS 6 store %s\n",
                 MetabaseStore::DefaultPath().c_str());
    return 1;
  }
  std::error_code ec;
  if (std::filesystem::exists(editor.configPath(), ec)) return 0;
  std::filesystem::create_directories(std::filesystem::path(editor.configPath()).parent_path(), ec);
  if (AtomicFile().Replace(editor.configPath(), kEmptyApplicationHost) == 0) return 0;
  std::fprintf(stderr, "quovara iis create: cannot write %s\n", editor.configPath().c_str());
  return 1;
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
    cmd->footer("Messages go to standard output. Exit status 0 on success.");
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
      "Progress and the outcome go to standard output. Exit status 0 when restarted.");
  cmd->callback([&status] {
    ConsoleMessages messages(false);
    status = RestartAndReport(messages) ? 0 : 1;
  });
}

}  // namespace quovara::tools
