// The package installed on this machine as an administrator installs it: `apt-get install`
// of the .deb that CPack makes of this build, then what the first install gives with no
// file written by hand (databases that answer, `quovara check` passing, nginx serving the
// 20 headers to a server with the README's one line, `man quovara`), the rebuild that
// tor-geoipdb's trigger runs, nginx still starting with that line once the package is
// removed, and no folder of the package left after purge.
//
// It changes the machine (dpkg's database, /etc/nginx/modules-enabled, /etc/quovara), so it
// runs only as root and only when QUOVARA_PACKAGE_INSTALL=1 (scripts/test.sh runs it last),
// never where quovara is installed already, and it purges the package however it ends.
// It starts no service: nginx runs from a folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "filter/HeaderFields.h"
#include "packaging/testing/DebianPackage.h"
#include "platform/testing/TempFolder.h"
#include "tests/ChildProcess.h"
#include "tests/CurlClient.h"
#include "tests/EchoUpstream.h"
#include "tests/NginxServer.h"

namespace quovara::testing {
namespace {

namespace fs = std::filesystem;

// The one line of the README that switches the filters on for a server.
constexpr const char* kServerLine = "    include /usr/share/quovara/nginx/*.conf;\n";
// What Debian's nginx.conf includes first, the enabled modules, narrowed to the package's
// link (other modules' lines name their files from the system nginx's prefix).
constexpr const char* kModules = "include /etc/nginx/modules-enabled/*-mod-http-isapi.conf;\n";
constexpr const char* kFolders[] = {"/etc/quovara", "/var/lib/quovara", "/var/log/quovara"};

// dpkg's status of the package quovara: "" when it is neither installed nor left with
// its configuration files.
std::string PackageStatus() {
  std::string status;
  if (ChildProcess::Run({"/usr/bin/dpkg-query", "-W", "-f=${Status}", "quovara"}, {}, &status) != 0)
    return "";
  return status.ends_with(" not-installed") ? "" : status;
}

// Every file and link below /etc/nginx with its contents or where it leads.
std::map<std::string, std::string> NginxFiles() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator("/etc/nginx")) {
    const std::string path = entry.path().string();
    if (entry.is_symlink())
      files[path] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[path] = ReadFile(path);
  }
  return files;
}

// Runs apt-get non-interactively; its exit status, its output in *output.
int AptGet(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv = {"/usr/bin/apt-get", "-y", "-q"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ChildProcess::Run(argv, {"DEBIAN_FRONTEND=noninteractive"}, output, 120000);
}

// The package, installed for one test and purged when the object goes, whatever the test
// did in between.
class InstalledPackage {
 public:
  ~InstalledPackage() {
    std::string output;
    if (!PackageStatus().empty() && AptGet({"purge", "quovara"}, &output) != 0)
      ADD_FAILURE() << "could not purge quovara: " << output;
  }
  bool Install(const fs::path& deb, std::string* output) {
    return AptGet({"install", "--no-install-recommends", deb.string()}, output) == 0;
  }
};

class PackageInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* wanted = std::getenv("QUOVARA_PACKAGE_INSTALL");
    if (wanted == nullptr || std::string(wanted) != "1")
      GTEST_SKIP() << "installs the package on this machine: runs with QUOVARA_PACKAGE_INSTALL=1 "
                      "(scripts/test.sh)";
    if (geteuid() != 0) GTEST_SKIP() << "installs the package on this machine: runs as root only";
    ASSERT_EQ(PackageStatus(), "") << "quovara is installed on this machine: the test leaves it be";
    for (const char* folder : kFolders) ASSERT_FALSE(fs::exists(folder)) << folder;
    ASSERT_TRUE(DebianPackage::CanMake());
    nginxBefore_ = NginxFiles();
  }

  // Runs the installed tool; its exit status, its output in *output.
  static int Quovara(const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> argv = {"/usr/bin/quovara"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess::Run(argv, {}, output);
  }

  // An nginx of the test's own as Debian's nginx.conf sets one up (the enabled module
  // first) with the README's line in its server, in front of the echo application.
  void Configure(NginxServer* nginx) const {
    NginxSettings settings;
    settings.module = false;
    settings.main = kModules;
    settings.server = kServerLine;
    settings.upstreamPort = upstream_.Port();
    nginx->Configure(settings);
  }

  TempFolder temp_{"package-install"};
  EchoUpstream upstream_;
  std::map<std::string, std::string> nginxBefore_;
};

TEST_F(PackageInstallTest, InstallWorksWithoutAFileWrittenByHandAndPurgeLeavesNothing) {
  DebianPackage package;
  std::string output;
  ASSERT_TRUE(package.Make(temp_.File("package"), &output)) << output;
  InstalledPackage installed;
  ASSERT_TRUE(installed.Install(package.File(), &output)) << output;

  // The databases the default configuration names answer, each for its family.
  const struct {
    const char* database;
    const char* address;
    const char* country;
  } lookups[] = {
      {"/var/lib/quovara/country-ipv4.bin", "81.2.69.160", "GB"},
      {"/var/lib/quovara/country-ipv6.bin", "2001:67c:18::1", "NL"},
  };
  auto lookUp = [&](const char* when) {
    for (const auto& l : lookups) {
      std::string found;
      EXPECT_EQ(Quovara({"lookup", "--fields", "countryShort", l.database, l.address}, &found), 0)
          << when << found;
      EXPECT_NE(found.find(std::string("\"countryShort\":\"") + l.country + "\""),
                std::string::npos)
          << when << found;
    }
  };
  lookUp("as installed: ");
  // As the account of Debian's nginx workers, as the README says to run it.
  EXPECT_EQ(
      ChildProcess::Run({"/usr/sbin/runuser", "-u", "www-data", "--", "/usr/bin/quovara", "check"},
                        {}, &output),
      0)
      << output;
  EXPECT_EQ(ChildProcess::Run({"/usr/bin/man", "-w", "quovara"}, {}, &output), 0) << output;

  // nginx with the one line gives the application the 20 headers of an IPv4 visitor on
  // the page "/".
  ASSERT_TRUE(upstream_.Start(&output)) << output;
  {
    NginxServer nginx(temp_.File("nginx"), "/");
    Configure(&nginx);
    ASSERT_TRUE(nginx.Start(&output)) << output;
    HttpResponse response;
    ASSERT_TRUE(
        CurlClient::Get(nginx.Url("/"), {"X-Forwarded-For: 81.2.69.160"}, &response, &output))
        << output;
    const auto echoed = EchoedHeaders(response);
    for (const HeaderField& field : kHeaderFields) {
      const std::string name(field.name, std::string(field.name).size() - 1);  // less ':'
      EXPECT_EQ(Count(echoed, name), 1) << name << "\n" << response.body;
    }
    EXPECT_EQ(Find(echoed, "X-Country-Short"), "GB") << response.body;
  }

  // tor-geoipdb's trigger builds the databases afresh, in place of the package's own.
  ASSERT_EQ(ChildProcess::Run({"/usr/bin/dpkg-trigger", "--no-await", "/usr/share/tor/geoip"}, {},
                              &output),
            0)
      << output;
  ASSERT_EQ(ChildProcess::Run({"/usr/bin/dpkg", "--triggers-only", "quovara"}, {}, &output), 0)
      << output;
  for (const auto& l : lookups)
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(l.database))) << l.database;
  lookUp("rebuilt: ");
  EXPECT_EQ(Quovara({"check"}, &output), 0) << output;

  // Removed, the line matches nothing and nginx starts as before; purged, nothing is left.
  ASSERT_EQ(AptGet({"remove", "quovara"}, &output), 0) << output;
  {
    NginxServer nginx(temp_.File("nginx-removed"), "/");
    Configure(&nginx);
    EXPECT_EQ(nginx.Test(&output), 0) << output;
  }
  ASSERT_EQ(AptGet({"purge", "quovara"}, &output), 0) << output;
  EXPECT_EQ(PackageStatus(), "");
  for (const char* folder : kFolders) EXPECT_FALSE(fs::exists(folder)) << folder;
  EXPECT_TRUE(NginxFiles() == nginxBefore_) << "/etc/nginx is not as it was";
}

}  // namespace
}  // namespace quovara::testing
