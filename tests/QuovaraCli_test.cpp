// End-to-end tests of the quovara tool's command line as a whole: the version, and the
// exit status and message of every kind of outcome, for each subcommand (0 done, 1 the
// command failed, 2 a wrong command line, which runs nothing and prints nothing on
// standard output).
#include <string>
#include <vector>

#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

class QuovaraCliTest : public ToolTest {
 protected:
  // The arguments with "@name" read as the path of `name` in the test's folder.
  std::vector<std::string> Resolved(const std::vector<std::string>& args) const {
    std::vector<std::string> resolved;
    for (const std::string& a : args)
      resolved.push_back(a.starts_with("@") ? Path(a.substr(1)) : a);
    return resolved;
  }
};

TEST_F(QuovaraCliTest, VersionIsTheProjectsOne) {
  ToolResult r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "quovara " QUOVARA_VERSION "\n");
  EXPECT_EQ(r.err, "");
  ToolResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("quovara " QUOVARA_VERSION), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
}

TEST_F(QuovaraCliTest, ExitStatusAndMessageOfEachOutcome) {
  WriteFile("in.csv", "1.2.3.0,1.2.3.255,AU,Australia\n");
  ASSERT_EQ(Run({"build-db", "--type", "1", Path("in.csv"), Path("db.bin")}).status, 0);
  WriteFile("quovara.ini", "[BaseConfig]\nIPDB=/x.bin\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    bool onStdout;         // where `fragment` is: standard output, else standard error
    const char* fragment;  // part of what is printed there
    // clang-format off
  } cases[] = {
      // Done.
      {{"lookup", "@db.bin", "1.2.3.4"}, 0, true, "\"countryShort\":\"AU\""},
      {{"build-db", "--type", "1", "@in.csv", "@out.bin"}, 0, true, "1 ranges"},
      {{"config", "show", "@quovara.ini"}, 0, true, "\"IPDB\":\"/x.bin\""},
      {{"lookup", "--help"}, 0, true, "DATABASE"},
      {{"iis", "--help"}, 0, true, "install"},
      // The command ran and failed.
      {{"lookup", "@missing.bin", "1.2.3.4"}, 1, false, "missing.bin"},
      {{"build-db", "--type", "1", "@missing.csv", "@out.bin"}, 1, false, "cannot read"},
      {{"build-db", "--type", "1", "@in.csv", "@no/out.bin"}, 1, false, "cannot write"},
      {{"config", "show", "@missing.ini"}, 1, false, "cannot read"},
      {{"request", "--filter", "@missing.so", "/"}, 1, false, "cannot load"},
      // A wrong command line.
      {{}, 2, false, "A subcommand is required"},
      {{"nosuch"}, 2, false, "quovara: unknown subcommand \"nosuch\" (the subcommands are lookup, info, check, build-db,"},
      {{"nosuch", "--x"}, 2, false, "unknown subcommand \"nosuch\""},
      {{"--nosuch"}, 2, false, "quovara: unknown option \"--nosuch\""},
      {{"iis", "nosuch"}, 2, false, "quovara iis: unknown subcommand \"nosuch\" (the subcommands are status,"},
      {{"config"}, 2, false, "A subcommand is required"},
      {{"config", "nosuch"}, 2, false, "quovara config: unknown subcommand \"nosuch\""},
      {{"config", "show", "a", "b"}, 2, false, "not expected: b"},
      {{"lookup"}, 2, false, "DATABASE is required"},
      {{"lookup", "--nosuch", "@db.bin"}, 2, false, "--nosuch"},
      {{"lookup", "--fields", "nosuch", "@db.bin", "1.2.3.4"}, 2, false, "unknown field \"nosuch\""},
      {{"build-db", "--type", "1", "@in.csv"}, 2, false, "OUTPUT.bin is required"},
      {{"build-db", "@in.csv", "@out.bin"}, 2, false, "--type is required"},
      {{"build-db", "--type", "one", "@in.csv", "@out.bin"}, 2, false, "--type"},
      {{"build-db", "--type", "25", "@in.csv", "@out.bin"}, 2, false, "--type must be 1 to 24"},
      {{"build-db", "--type", "1", "--date", "2026-13-01", "@in.csv", "@out.bin"}, 2, false, "--date must be"},
      {{"request", "/"}, 2, false, "--filter is required"},
      {{"request", "--filter", "@missing.so", "--header", "no colon", "/"}, 2, false, "--header wants"},
      {{"iis", "status", "--flavour", "iis9"}, 2, false, "iis9"},
      {{"iis", "install"}, 2, false, "--flavour is required"},
      {{"restart-web-server", "extra"}, 2, false, "not expected: extra"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE("quovara" + line);
    ToolResult r = Run(Resolved(c.args));
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string& shown = c.onStdout ? r.out : r.err;
    EXPECT_NE(shown.find(c.fragment), std::string::npos) << shown;
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
    }
    // Neither a failure nor a wrong command line writes the output file.
    if (c.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
    }
    std::filesystem::remove(Path("out.bin"));
  }
}

}  // namespace
}  // namespace quovara::testing
