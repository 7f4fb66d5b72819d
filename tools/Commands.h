// The subcommands of the quovara tool.
//
// Each Add*Command adds one subcommand to the root parser; when that subcommand is
// chosen, its callback runs it and stores the process's exit status in `status`
// (one of the three below). Errors go to standard error. Single-threaded, called from
// main only.
#pragma once

#include <CLI/CLI.hpp>

namespace quovara::tools {

// The exit statuses of every subcommand.
inline constexpr int kExitOk = 0;       // done as asked
inline constexpr int kExitFailure = 1;  // the command ran and failed
inline constexpr int kExitUsage = 2;    // a wrong command line: nothing was done

// quovara lookup [--fields F1,F2,...] DATABASE [ADDRESS...]
void AddLookupCommand(CLI::App& root, int& status);

// quovara info DATABASE
void AddInfoCommand(CLI::App& root, int& status);

// quovara check
void AddCheckCommand(CLI::App& root, int& status);

// quovara build-db --type N [--ipv6] [--date YYYY-MM-DD] INPUT.csv OUTPUT.bin
void AddBuildDbCommand(CLI::App& root, int& status);

// quovara request --filter LIB [--remote-addr A] [--host H] [--script-name S] [--query Q]
//                 [--header "Name: value"]... URL
void AddRequestCommand(CLI::App& root, int& status);

// quovara config show [FILE]
void AddConfigCommand(CLI::App& root, int& status);

// quovara iis status [--flavour iis6|iis7] [--x64]
// quovara iis install|uninstall --flavour iis6|iis7 [--x64] [--yes]
// quovara iis create --flavour iis6|iis7
void AddIisCommand(CLI::App& root, int& status);

// quovara restart-web-server
void AddRestartWebServerCommand(CLI::App& root, int& status);

}  // namespace quovara::tools
