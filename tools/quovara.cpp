// quovara: the command-line tool. Parses the subcommand and hands over to it.
//
// Exit status: 0 on success, 1 when the chosen command failed, 2 for a wrong command line
// (an unknown subcommand or option, a missing or bad argument), which runs nothing.
// --help and --version print to standard output with status 0.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/Commands.h"

namespace quovara::tools {
namespace {

constexpr const char* kVersionLine = "quovara " QUOVARA_VERSION;

// The innermost subcommand chosen on the command line, or the root when none was.
const CLI::App* ChosenCommand(const CLI::App& root) {
  const CLI::App* at = &root;
  for (std::vector<CLI::App*> chosen = at->get_subcommands(); !chosen.empty();
       chosen = at->get_subcommands())
    at = chosen.front();
  return at;
}

// "quovara iis": the command's name with the subcommands above it.
std::string CommandName(const CLI::App* command) {
  std::string name;
  for (; command->get_parent() != nullptr; command = command->get_parent())
    name = " " + command->get_name() + name;
  return "quovara" + name;
}

// When the chosen command wants a subcommand but got none, names what the command line
// had instead: its first word left over as an unknown subcommand, else its first option
// left over as an unknown option. False when nothing is left over.
bool ReportMissingSubcommand(const CLI::App& root) {
  const CLI::App* command = ChosenCommand(root);
  if (command->get_require_subcommand_min() == 0) return false;
  std::string word, option;
  for (const std::string& arg : root.remaining(true)) {
    std::string& slot = !arg.empty() && arg[0] == '-' ? option : word;
    if (slot.empty()) slot = arg;
  }
  const std::string name = CommandName(command);
  if (!word.empty()) {
    std::string known;
    for (const CLI::App* sub : command->get_subcommands([](const CLI::App*) { return true; }))
      known += (known.empty() ? "" : ", ") + sub->get_name();
    std::fprintf(stderr, "%s: unknown subcommand \"%s\" (the subcommands are %s)\n", name.c_str(),
                 word.c_str(), known.c_str());
  } else if (!option.empty()) {
    std::fprintf(stderr, "%s: unknown option \"%s\"\n", name.c_str(), option.c_str());
  } else {
    return false;
  }
  std::fprintf(stderr, "Run with --help for more information.\n");
  return true;
}

// Parses the command line and runs the chosen subcommand; the process's exit status.
int ParseAndRun(CLI::App& app, int argc, char** argv, const int& status) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here too, as parse errors of status 0.
    if (e.get_exit_code() != 0 && ReportMissingSubcommand(app)) return kExitUsage;
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quovara: %s\n", e.what());
    return kExitFailure;
  }
  return status;
}

}  // namespace
}  // namespace quovara::tools

int main(int argc, char** argv) {
  CLI::App app{std::string(quovara::tools::kVersionLine) + ": IP geolocation for web servers"};
  app.set_version_flag("--version", quovara::tools::kVersionLine);
  app.require_subcommand(1);
  int status = 0;
  quovara::tools::AddLookupCommand(app, status);
  quovara::tools::AddInfoCommand(app, status);
  quovara::tools::AddCheckCommand(app, status);
  quovara::tools::AddBuildDbCommand(app, status);
  quovara::tools::AddRequestCommand(app, status);
  quovara::tools::AddConfigCommand(app, status);
  quovara::tools::AddIisCommand(app, status);
  quovara::tools::AddRestartWebServerCommand(app, status);
  return quovara::tools::ParseAndRun(app, argc, argv, status);
}
