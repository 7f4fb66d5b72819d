// The installation: `cmake --install` of this build into a temporary prefix, the tool and
// the filter run from there, nginx loading the installed module through the installed
// snippet; and the Debian package CPack makes of the same build, and its postinst.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/testing/TempFolder.h"
#include "tests/ChildProcess.h"
#include "tests/NginxServer.h"

namespace quovara::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) { return ReadFile(path.string()); }

// The environment of an nginx run on the machine root `root`. A sanitized build's module
// needs the sanitizer's runtime in Debian's nginx, as NginxServer gives it.
std::vector<std::string> NginxEnv(const std::string& root) {
  std::vector<std::string> env = {"QUOVARA_ROOT=" + root};
#ifdef QUOVARA_SANITIZER_RUNTIME
  env.push_back(std::string("LD_PRELOAD=") + QUOVARA_SANITIZER_RUNTIME);
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  return env;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string output;
    ASSERT_EQ(ChildProcess::Run({QUOVARA_CMAKE, "--install", QUOVARA_BUILD, "--prefix", prefix_},
                                {}, &output),
              0)
        << output;
  }

  // Runs the installed tool with the machine root at the prefix.
  int Quovara(const std::vector<std::string>& args, std::string* output) const {
    std::vector<std::string> argv = {prefix_ + "/bin/quovara"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess::Run(argv, {"QUOVARA_ROOT=" + prefix_}, output);
  }

  TempFolder temp_{"install"};
  std::string prefix_ = temp_.File("prefix");
};

TEST_F(InstallTest, InstallsEachFileWhereTheSystemLooksWithItsMode) {
  const struct {
    const char* path;
    unsigned mode;
  } cases[] = {
      {"bin/quovara", 0755},
      {"lib/quovara/QuovaraFilter.so", 0644},
      {"lib/quovara/QuovaraFilter_X64.so", 0644},
      {"lib/nginx/modules/ngx_http_isapi_module.so", 0644},
      {"share/nginx/modules-available/mod-http-isapi.conf", 0644},
      {"share/doc/quovara/examples/quovara.ini", 0644},
      {"share/doc/quovara/examples/registry.ini", 0644},
      {"etc/logrotate.d/quovara", 0644},
      {"bin/QuovaraPanel", 0755},
      {"share/applications/QuovaraPanel.desktop", 0644},
  };
  for (const auto& c : cases) {
    struct stat st {};
    ASSERT_EQ(stat((prefix_ + "/" + c.path).c_str(), &st), 0) << c.path << " not installed";
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
  }
  EXPECT_EQ(ReadText(prefix_ + "/share/nginx/modules-available/mod-http-isapi.conf"),
            "load_module " + prefix_ + "/lib/nginx/modules/ngx_http_isapi_module.so;\n");
  // The filter keeps its log open: the rotation copies and truncates it, as the account
  // that owns the log's folder.
  const std::string rotate = ReadText(prefix_ + "/etc/logrotate.d/quovara");
  EXPECT_NE(rotate.find(prefix_ + "/var/log/quovara/*.log {"), std::string::npos) << rotate;
  EXPECT_NE(rotate.find("\tcopytruncate\n"), std::string::npos) << rotate;
  EXPECT_NE(rotate.find("{\n\tsu www-data adm\n"), std::string::npos) << rotate;
  // The control panel's menu entry starts the installed program.
  const std::string entry = ReadText(prefix_ + "/share/applications/QuovaraPanel.desktop");
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
  EXPECT_NE(entry.find("\nExec=QuovaraPanel\n"), std::string::npos) << entry;
}

TEST_F(InstallTest, InstalledToolRunsAndReadsTheExampleConfiguration) {
  std::string output;
  ASSERT_EQ(Quovara({"--help"}, &output), 0) << output;
  EXPECT_NE(output.find("Usage:"), std::string::npos) << output;

  // The example files, put where the registry and MyConfig name them.
  const fs::path etc = fs::path(prefix_) / "etc/quovara";
  fs::create_directories(etc);
  for (const char* name : {"quovara.ini", "registry.ini"}) {
    fs::copy_file(fs::path(prefix_) / "share/doc/quovara/examples" / name, etc / name);
  }
  ASSERT_EQ(Quovara({"config", "show"}, &output), 0) << output;
  const nlohmann::json config = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(config.is_discarded()) << output;
  EXPECT_EQ(config["IPDB"], prefix_ + "/var/lib/quovara/country-ipv4.bin");
  EXPECT_EQ(config["Logging"], prefix_ + "/var/log/quovara");
  EXPECT_EQ(config["isServerVar"], "1");
}

// nginx -t with the installed snippet: the installed module loads and, with the filter
// registered by the installed tool from the example registry values, reads the
// registration.
TEST_F(InstallTest, NginxLoadsTheInstalledModuleFromTheInstalledSnippet) {
  const fs::path etc = fs::path(prefix_) / "etc/quovara";
  fs::create_directories(etc);
  fs::copy_file(fs::path(prefix_) / "share/doc/quovara/examples/registry.ini",
                etc / "registry.ini");
  std::string output;
  ASSERT_EQ(Quovara({"iis", "create", "--flavour", "iis7"}, &output), 0) << output;
  ASSERT_EQ(Quovara({"iis", "install", "--flavour", "iis7"}, &output), 0) << output;
  ASSERT_EQ(Quovara({"iis", "status", "--flavour", "iis7"}, &output), 0) << output;
  EXPECT_NE(output.find("\"loaded\":true"), std::string::npos) << output;
  const std::string registration = ReadText(etc / "system/inetsrv/config/ApplicationHost.config");
  EXPECT_NE(registration.find("path=\"" + prefix_ + "/lib/quovara/QuovaraFilter.so\""),
            std::string::npos)
      << registration;

  const fs::path dir = temp_.File("nginx");
  fs::create_directories(dir);
  std::ofstream(dir / "nginx.conf")
      << "include " << prefix_ << "/share/nginx/modules-available/mod-http-isapi.conf;\n"
      << "pid " << (dir / "nginx.pid").string() << ";\nerror_log " << (dir / "error.log").string()
      << ";\nevents {}\nhttp {\n  isapi_filters on;\n"
      << "  server { listen 127.0.0.1:" << NginxServer::FreePort() << "; }\n}\n";
  const int status =
      ChildProcess::Run({QUOVARA_NGINX, "-t", "-p", dir.string() + "/", "-c",
                         (dir / "nginx.conf").string(), "-e", (dir / "error.log").string()},
                        NginxEnv(prefix_), &output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("test is successful"), std::string::npos) << output;
  EXPECT_EQ(output.find("isapi filters: cannot read"), std::string::npos) << output;
}

// The package of the same build: its control fields and the files at their system paths.
// cpack first runs the build's preinstall step, which in a built tree only finds every
// target up to date.
TEST(DebianPackageTest, PackageDependsOnTheNginxAbiAndHoldsTheInstalledFiles) {
  if (!fs::exists(QUOVARA_CPACK) || !fs::exists("/usr/bin/dpkg-deb")) {
    GTEST_SKIP() << "needs cpack and dpkg-deb";
  }
  TempFolder temp("package");
  std::string output;
  ASSERT_EQ(
      ChildProcess::Run({QUOVARA_CPACK, "-G", "DEB", "--config",
                         std::string(QUOVARA_BUILD) + "/CPackConfig.cmake", "-B", temp.path()},
                        {}, &output, 120000),
      0)
      << output;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(temp.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << output;

  auto field = [&](const char* name) {
    std::string value;
    EXPECT_EQ(ChildProcess::Run({"/usr/bin/dpkg-deb", "-f", deb.string(), name}, {}, &value), 0);
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  EXPECT_EQ(field("Package"), "quovara");
  EXPECT_EQ(field("Section"), "httpd");
  const std::string depends = field("Depends");
  EXPECT_EQ(depends.rfind(std::string(QUOVARA_NGINX_ABI) + ", ", 0), 0) << depends;
  EXPECT_NE(depends.find("libexpat1"), std::string::npos) << depends;
  // The control panel is not in this package, so it needs no Qt.
  EXPECT_EQ(depends.find("qt6"), std::string::npos) << depends;

  ASSERT_EQ(ChildProcess::Run({"/usr/bin/dpkg-deb", "-c", deb.string()}, {}, &output), 0);
  for (const char* path :
       {"./usr/bin/quovara", "./usr/lib/quovara/QuovaraFilter.so",
        "./usr/lib/quovara/QuovaraFilter_X64.so",
        "./usr/lib/nginx/modules/ngx_http_isapi_module.so",
        "./usr/share/nginx/modules-available/mod-http-isapi.conf", "./etc/logrotate.d/quovara"}) {
    EXPECT_NE(output.find(std::string(" ") + path + "\n"), std::string::npos) << path << output;
  }
  EXPECT_EQ(output.find("QuovaraPanel"), std::string::npos) << output;
  const fs::path control = temp.File("control");
  ASSERT_EQ(
      ChildProcess::Run({"/usr/bin/dpkg-deb", "-e", deb.string(), control.string()}, {}, &output),
      0)
      << output;
  EXPECT_EQ(ReadText(control / "conffiles"), "/etc/logrotate.d/quovara\n");
  // They make the log folder and enable the module, and take the link away again.
  for (const char* script : {"postinst", "postrm"}) {
    EXPECT_EQ(access((control / script).c_str(), X_OK), 0) << script;
  }
  EXPECT_NE(
      ReadText(control / "postinst").find("/etc/nginx/modules-enabled/50-mod-http-isapi.conf"),
      std::string::npos);
  const fs::path files = temp.File("files");
  ASSERT_EQ(
      ChildProcess::Run({"/usr/bin/dpkg-deb", "-x", deb.string(), files.string()}, {}, &output), 0)
      << output;
  EXPECT_EQ(ReadText(files / "usr/share/nginx/modules-available/mod-http-isapi.conf"),
            "load_module /usr/lib/nginx/modules/ngx_http_isapi_module.so;\n");
  const std::string rotate = ReadText(files / "etc/logrotate.d/quovara");
  EXPECT_NE(rotate.find("/var/log/quovara/*.log {\n\tsu www-data adm\n"), std::string::npos)
      << rotate;

  // The package's stripped programs still work: the tool runs a request through the
  // filter library, and nginx loads the module.
  TempFolder root("package-root");
  ASSERT_EQ(ChildProcess::Run(
                {(files / "usr/bin/quovara").string(), "request", "--filter",
                 (files / "usr/lib/quovara/QuovaraFilter_X64.so").string(), "http://localhost/"},
                {"QUOVARA_ROOT=" + root.path()}, &output),
            0)
      << output;
  EXPECT_NE(output.find("\"status\":\"SF_STATUS_REQ_NEXT_NOTIFICATION\""), std::string::npos)
      << output;
  const fs::path conf = temp.File("nginx.conf");
  std::ofstream(conf) << "load_module " << (files / "usr/lib/nginx/modules").string()
                      << "/ngx_http_isapi_module.so;\npid " << temp.File("nginx.pid")
                      << ";\nevents {}\nhttp { isapi_filters on; }\n";
  EXPECT_EQ(ChildProcess::Run({QUOVARA_NGINX, "-t", "-p", temp.path() + "/", "-c", conf.string(),
                               "-e", temp.File("error.log")},
                              NginxEnv(root.path()), &output),
            0)
      << output;
}

// The package's postinst as dpkg runs it, in a root folder of its own ($DPKG_ROOT): a first
// install makes the folders and enables the module; an upgrade keeps the mode an
// administrator tightened a folder to.
TEST(DebianPackageTest, PostinstMakesOnlyTheFoldersThatAreMissing) {
  TempFolder temp("postinst");
  const fs::path root = temp.path();
  fs::create_directories(root / "etc/nginx/modules-enabled");
  auto configure = [&](const char* previousVersion) {
    std::string output;
    EXPECT_EQ(ChildProcess::Run({"/bin/sh", QUOVARA_POSTINST, "configure", previousVersion},
                                {"DPKG_ROOT=" + temp.path()}, &output),
              0)
        << output;
  };
  auto modeOf = [&](const char* folder) {
    struct stat st {};
    EXPECT_EQ(stat((root / folder).c_str(), &st), 0) << folder;
    return st.st_mode & 07777;
  };
  // Only root can give the log's folder to the web server's account; elsewhere it is
  // there already, as the test's own.
  const bool owners = geteuid() == 0 && getpwnam("www-data") && getgrnam("adm");
  if (!owners) fs::create_directories(root / "var/log/quovara");
  const struct {
    const char* folder;
    unsigned made, tightened;
  } folders[] = {
      {"etc/quovara", 0755, 0700},
      {"var/lib/quovara", 0755, 0750},
      {"var/log/quovara", 0750, 0700},
  };
  configure("");
  for (const auto& f : folders) {
    if (owners || std::string(f.folder) != "var/log/quovara") {
      EXPECT_EQ(modeOf(f.folder), f.made) << f.folder;
    }
  }
  EXPECT_EQ(fs::read_symlink(root / "etc/nginx/modules-enabled/50-mod-http-isapi.conf"),
            "/usr/share/nginx/modules-available/mod-http-isapi.conf");
  struct stat log {};
  ASSERT_EQ(stat((root / "var/log/quovara").c_str(), &log), 0);
  if (owners) {
    EXPECT_EQ(log.st_uid, getpwnam("www-data")->pw_uid);
    EXPECT_EQ(log.st_gid, getgrnam("adm")->gr_gid);
  }

  for (const auto& f : folders) fs::permissions(root / f.folder, fs::perms(f.tightened));
  configure("0.1-1");
  for (const auto& f : folders) EXPECT_EQ(modeOf(f.folder), f.tightened) << f.folder;
  struct stat upgraded {};
  ASSERT_EQ(stat((root / "var/log/quovara").c_str(), &upgraded), 0);
  EXPECT_EQ(upgraded.st_uid, log.st_uid);
  if (!owners) GTEST_SKIP() << "the log folder's owner www-data:adm is checked only as root";
}

}  // namespace
}  // namespace quovara::testing
