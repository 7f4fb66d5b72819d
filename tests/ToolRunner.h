// ToolRunner: runs the built `quovara` program for end-to-end tests (fixture ToolTest).
//
// Each test gets a temporary folder of its own (removed afterwards); Run starts the
// program with arguments and standard input and returns its exit status and both output
// streams. The program's path comes from the build (QUOVARA_BIN). One fixture per test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TempFolder.h"

namespace quovara::testing {

struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

class ToolTest : public ::testing::Test {
 protected:
  // The path of `name` inside the test's folder.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes `contents` to `name` in the test's folder; returns its path.
  std::string WriteFile(const std::string& name, const std::string& contents) const {
    return folder_.Write(name, contents);
  }

  static std::string ReadFile(const std::string& path) { return testing::ReadFile(path); }

  // Runs `quovara args...` with `input` on standard input.
  ToolResult Run(const std::vector<std::string>& args, const std::string& input = "") const {
    WriteFile(".stdin", input);
    return RunShell(CommandLine(args) + " <" + Quoted(Path(".stdin")));
  }

  // Runs `quovara args...` with both output streams on a terminal of its own (through
  // util-linux's `script`), standard input empty: `out` is what the terminal showed, line
  // ends as "\r\n".
  ToolResult RunOnTerminal(const std::vector<std::string>& args) const {
    return RunShell("script -qefc " + Quoted(CommandLine(args)) + " /dev/null </dev/null");
  }

  // The non-empty lines of a text.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines;
  }

  testing::TempFolder folder_{"tool"};
  std::filesystem::path dir_ = folder_.path();

 private:
  // The shell's command line of `quovara args...`.
  static std::string CommandLine(const std::vector<std::string>& args) {
    std::string command = Quoted(QUOVARA_BIN);
    // Appended rather than " " + Quoted(a), on which GCC 12 gives a false -Wrestrict in
    // Release builds.
    for (const std::string& a : args) command.append(" ").append(Quoted(a));
    return command;
  }

  // Runs the shell's `command` with its output streams in the test's folder.
  ToolResult RunShell(std::string command) const {
    command += " >" + Quoted(Path(".stdout")) + " 2>" + Quoted(Path(".stderr"));
    ToolResult result;
    int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(Path(".stdout"));
    result.err = ReadFile(Path(".stderr"));
    return result;
  }

  static std::string Quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
};

}  // namespace quovara::testing
