// The manual pages and the bash completion of this build: the tool's page holds each
// subcommand's --help, both pages format without a warning, and the completion offers
// the subcommands, options and option values the tool's --help lists.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TempFolder.h"
#include "tests/ChildProcess.h"

namespace quovara::testing {
namespace {

const std::string kHelp = QUOVARA_HELP_DIR;

TEST(ManualPageTest, ToolPageHoldsEverySubcommandsHelp) {
  const std::string page = ReadFile(kHelp + "/quovara.1");
  ASSERT_FALSE(page.empty());
  const struct {
    const char* command;
    const char* usage;  // from the command's own --help
  } cases[] = {
      {"quovara lookup", "Usage: quovara lookup [OPTIONS] DATABASE [ADDRESS...]"},
      {"quovara info", "Usage: quovara info"},
      {"quovara check", "Usage: quovara check"},
      {"quovara build-db", "Usage: quovara build-db"},
      {"quovara request", "Usage: quovara request"},
      {"quovara config show", "Usage: quovara config show"},
      {"quovara iis install", "Usage: quovara iis install [OPTIONS]"},
      {"quovara iis create", "Usage: quovara iis create"},
      {"quovara restart-web-server", "Usage: quovara restart-web-server"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(page.find(std::string(".SS \"") + c.command + "\"\n"), std::string::npos)
        << c.command;
    EXPECT_NE(page.find(c.usage), std::string::npos) << c.usage;
  }
  // The help's own backslashes reach the reader as they are, not as roff escapes.
  std::string shown;
  ASSERT_EQ(ChildProcess::Run({"/usr/bin/groff", "-man", "-Tutf8", "-P-cbu", kHelp + "/quovara.1"},
                              {}, &shown),
            0);
  EXPECT_NE(shown.find("(HKEY_LOCAL_MACHINE\\software\\Quovara in"), std::string::npos) << shown;
}

TEST(ManualPageTest, PagesFormatWithoutWarnings) {
  for (const std::string& page : {kHelp + "/quovara.1", std::string(QUOVARA_SOURCE_DIR) +
                                                            "/packaging/ngx_http_isapi_module.5"}) {
    std::string output;
    EXPECT_EQ(
        ChildProcess::Run({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", page}, {}, &output), 0)
        << page;
    EXPECT_EQ(output, "") << page;
  }
}

// What the completion offers for a command line; the word being completed is the last
// one ("" after a final blank).
std::vector<std::string> Completions(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  if (line.empty() || line.back() == ' ') words.push_back("");
  std::string array;
  for (const std::string& word : words) array += "'" + word + "' ";
  const std::string script = "source '" + kHelp + "/quovara'; COMP_WORDS=(" + array +
                             "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                             "; _quovara; printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::string output;
  EXPECT_EQ(ChildProcess::Run({"/bin/bash", "--norc", "--noprofile", "-c", script}, {}, &output), 0)
      << output;
  std::vector<std::string> offered;
  std::istringstream lines(output);
  for (std::string word; std::getline(lines, word);)
    if (!word.empty()) offered.push_back(word);
  return offered;
}

TEST(BashCompletionTest, OffersTheSubcommandsOptionsAndValuesOfTheCommandSoFar) {
  using Words = std::vector<std::string>;
  const struct {
    const char* line;
    Words offered;
  } cases[] = {
      {"quovara ",
       {"lookup", "info", "check", "build-db", "request", "config", "iis", "restart-web-server"}},
      {"quovara i", {"info", "iis"}},
      {"quovara --", {"--help", "--version"}},
      {"quovara iis ", {"status", "install", "uninstall", "create"}},
      {"quovara iis install --", {"--help", "--flavour", "--x64", "--yes"}},
      {"quovara iis install --flavour ", {"iis6", "iis7"}},
      {"quovara iis install --flavour iis7 --y", {"--yes"}},
      {"quovara lookup --f", {"--fields"}},
      {"quovara build-db --from tor --ip", {"--ipv6"}},
      {"quovara config ", {"show"}},
      // A database or an address: bash's own file names (nothing offered here).
      {"quovara lookup ", {}},
      {"quovara info lookup ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Completions(c.line), c.offered) << c.line;
}

}  // namespace
}  // namespace quovara::testing
