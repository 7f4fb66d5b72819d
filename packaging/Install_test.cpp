// The installation: `cmake --install` of this build into a temporary prefix, the tool and
// the filter run from there, nginx loading the installed module through the installed
// snippet; and the Debian package CPack makes of the same build, its postinst (first
// install, upgrade, tor-geoipdb's trigger) and its postrm, in root folders of their own.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "packaging/testing/DebianPackage.h"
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
      {"share/quovara/quovara.ini", 0644},
      {"share/quovara/registry.ini", 0644},
      {"share/quovara/ApplicationHost.config", 0644},
      {"share/quovara/country-ipv4.bin", 0644},
      {"share/quovara/country-ipv6.bin", 0644},
      {"share/quovara/nginx/isapi-filters.conf", 0644},
      {"share/man/man1/quovara.1.gz", 0644},
      {"share/man/man5/ngx_http_isapi_module.5.gz", 0644},
      {"share/bash-completion/completions/quovara", 0644},
      {"share/doc/quovara/copyright", 0644},
      {"share/doc/quovara/changelog.Debian.gz", 0644},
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

// The templates, put where the package's postinst puts them.
void CopyTemplates(const fs::path& prefix) {
  const fs::path etc = prefix / "etc/quovara";
  fs::create_directories(etc / "system/inetsrv/config");
  for (const char* name : {"quovara.ini", "registry.ini"})
    fs::copy_file(prefix / "share/quovara" / name, etc / name);
  fs::copy_file(prefix / "share/quovara/ApplicationHost.config",
                etc / "system/inetsrv/config/ApplicationHost.config");
}

// The default configuration names both databases (where the package links or rebuilds
// them) and serves every host and every page.
TEST_F(InstallTest, InstalledToolReadsTheDefaultConfiguration) {
  std::string output;
  ASSERT_EQ(Quovara({"--help"}, &output), 0) << output;
  EXPECT_NE(output.find("Usage:"), std::string::npos) << output;

  CopyTemplates(prefix_);
  ASSERT_EQ(Quovara({"config", "show"}, &output), 0) << output;
  const nlohmann::json config = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(config.is_discarded()) << output;
  EXPECT_EQ(config["IPDB"], prefix_ + "/var/lib/quovara/country-ipv4.bin");
  EXPECT_EQ(config["Logging"], prefix_ + "/var/log/quovara");
  EXPECT_EQ(config["isServerVar"], "1");
  EXPECT_EQ(config["Domain"], nlohmann::json::parse(R"([["Every host", ""]])"));
  EXPECT_EQ(config["MIMEType"], nlohmann::json::parse(R"([["Every page", "*"]])"));
  const std::string text = ReadText(prefix_ + "/etc/quovara/quovara.ini");
  EXPECT_NE(text.find("\nIPDB6=" + prefix_ + "/var/lib/quovara/country-ipv6.bin\n"),
            std::string::npos)
      << text;

  // The databases installed answer.
  ASSERT_EQ(Quovara({"lookup", "--fields", "countryShort",
                     prefix_ + "/share/quovara/country-ipv6.bin", "2001:67c:18::1"},
                    &output),
            0)
      << output;
  EXPECT_EQ(output.find("\"found\":false"), std::string::npos) << output;
}

// nginx -t with the installed snippet: the installed module loads and reads the
// registration template, which names the installed filter library.
TEST_F(InstallTest, NginxLoadsTheInstalledModuleFromTheInstalledSnippet) {
  CopyTemplates(prefix_);
  const fs::path etc = fs::path(prefix_) / "etc/quovara";
  std::string output;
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
TEST(DebianPackageTest, PackageDependsOnTheNginxAbiAndHoldsTheInstalledFiles) {
  if (!DebianPackage::CanMake()) GTEST_SKIP() << "needs cpack and dpkg-deb";
  TempFolder temp("package");
  DebianPackage package;
  std::string output;
  ASSERT_TRUE(package.Make(temp.path(), &output)) << output;
  const fs::path deb = package.File();
  auto field = [&](const char* name) { return package.Field(name); };
  EXPECT_EQ(field("Package"), "quovara");
  EXPECT_EQ(field("Section"), "httpd");
  const std::string depends = field("Depends");
  EXPECT_EQ(depends.rfind(std::string(QUOVARA_NGINX_ABI) + ", ", 0), 0) << depends;
  EXPECT_NE(depends.find("libexpat1"), std::string::npos) << depends;
  // The control panel is not in this package, so it needs no Qt; tor-geoipdb needs the
  // tor daemon, so it is only suggested.
  EXPECT_EQ(depends.find("qt6"), std::string::npos) << depends;
  EXPECT_EQ(depends.find("tor"), std::string::npos) << depends;
  EXPECT_EQ(field("Suggests"), "tor-geoipdb, iso-codes");

  ASSERT_EQ(ChildProcess::Run({"/usr/bin/dpkg-deb", "-c", deb.string()}, {}, &output), 0);
  for (const char* path :
       {"./usr/bin/quovara", "./usr/lib/quovara/QuovaraFilter.so",
        "./usr/lib/quovara/QuovaraFilter_X64.so",
        "./usr/lib/nginx/modules/ngx_http_isapi_module.so",
        "./usr/share/nginx/modules-available/mod-http-isapi.conf", "./etc/logrotate.d/quovara",
        "./usr/share/quovara/country-ipv4.bin", "./usr/share/quovara/ApplicationHost.config",
        "./usr/share/man/man1/quovara.1.gz", "./usr/share/doc/quovara/copyright"}) {
    EXPECT_NE(output.find(std::string(" ") + path + "\n"), std::string::npos) << path << output;
  }
  EXPECT_EQ(output.find("QuovaraPanel"), std::string::npos) << output;
  const fs::path control = temp.File("control");
  ASSERT_EQ(
      ChildProcess::Run({"/usr/bin/dpkg-deb", "-e", deb.string(), control.string()}, {}, &output),
      0)
      << output;
  // The files the tools rewrite are made by postinst, not shipped as conffiles.
  EXPECT_EQ(ReadText(control / "conffiles"), "/etc/logrotate.d/quovara\n");
  EXPECT_EQ(ReadText(control / "triggers"),
            "interest-noawait /usr/share/tor/geoip\ninterest-noawait /usr/share/tor/geoip6\n");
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
  // The machine's files the templates name, and the one line a server includes.
  const std::string registry = ReadText(files / "usr/share/quovara/registry.ini");
  EXPECT_NE(registry.find("\nMyConfig=/etc/quovara/quovara.ini\n"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\nInstallDir=/usr/lib/quovara\n"), std::string::npos) << registry;
  const std::string ini = ReadText(files / "usr/share/quovara/quovara.ini");
  for (const char* line :
       {"\nIPDB=/var/lib/quovara/country-ipv4.bin\n", "\nIPDB6=/var/lib/quovara/country-ipv6.bin\n",
        "\nLogging=/var/log/quovara\n"}) {
    EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
  }
  EXPECT_NE(ReadText(files / "usr/share/quovara/ApplicationHost.config")
                .find("path=\"/usr/lib/quovara/QuovaraFilter.so\""),
            std::string::npos);
  const std::string filters = ReadText(files / "usr/share/quovara/nginx/isapi-filters.conf");
  EXPECT_NE(filters.find("\nisapi_filters on;\n"), std::string::npos) << filters;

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
  // lintian, as Debian's own packages pass it: no error and no warning. A sanitized
  // build's package is not one to ship, and is not judged.
#ifndef QUOVARA_SANITIZER_RUNTIME
  ASSERT_TRUE(fs::exists("/usr/bin/lintian")) << "lintian is not installed (scripts/deps.sh)";
  EXPECT_EQ(ChildProcess::Run({"/usr/bin/lintian", "--fail-on", "error,warning", deb.string()}, {},
                              &output, 120000),
            0)
      << output;
#endif
}

// A root folder for the package's maintainer scripts, as dpkg gives one ($DPKG_ROOT):
// the package's templates and databases (small stand-ins) where it unpacks them, and
// nginx's folder of enabled modules.
class MaintainerScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "etc/nginx/modules-enabled");
    fs::create_directories(share_ / "nginx");
    for (const char* name : {"quovara.ini", "registry.ini", "ApplicationHost.config",
                             "country-ipv4.bin", "country-ipv6.bin"}) {
      std::ofstream(share_ / name) << "template " << name << "\n";
    }
  }

  // Runs the script with these arguments; its exit status, its output in *output. The
  // built tool is found on PATH, as the package's is.
  int Script(const char* script, const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> argv = {"/bin/sh", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string tools = fs::path(QUOVARA_TOOL).parent_path().string();
    return ChildProcess::Run(
        argv, {"DPKG_ROOT=" + temp_.path(), "PATH=" + tools + ":/usr/bin:/bin"}, output);
  }
  void Configure(const char* previousVersion) {
    std::string output;
    EXPECT_EQ(Script(QUOVARA_POSTINST, {"configure", previousVersion}, &output), 0) << output;
  }
  unsigned ModeOf(const char* path) const {
    struct stat st {};
    EXPECT_EQ(stat((root_ / path).c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  std::string Text(const char* path) const { return ReadText(root_ / path); }

  TempFolder temp_{"maintainer"};
  fs::path root_ = temp_.path();
  fs::path share_ = root_ / "usr/share/quovara";
};

// A first install makes the folders, the files the filter reads from the templates, links
// to the package's databases, and enables the module; an upgrade keeps the mode an
// administrator tightened a folder to and every file that is there, and makes only what
// is missing.
TEST_F(MaintainerScriptTest, PostinstMakesOnlyWhatIsMissing) {
  // Only root can give the log's folder to the web server's account; elsewhere it is
  // there already, as the test's own.
  const bool owners = geteuid() == 0 && getpwnam("www-data") && getgrnam("adm");
  if (!owners) fs::create_directories(root_ / "var/log/quovara");
  const struct {
    const char* folder;
    unsigned made, tightened;
  } folders[] = {
      {"etc/quovara", 0755, 0700},
      {"var/lib/quovara", 0755, 0750},
      {"var/log/quovara", 0750, 0700},
  };
  const struct {
    const char* file;
    const char* made;  // the template's text, or for a link where it leads
    bool link;
  } files[] = {
      {"etc/quovara/registry.ini", "template registry.ini\n", false},
      {"etc/quovara/quovara.ini", "template quovara.ini\n", false},
      {"etc/quovara/system/inetsrv/config/ApplicationHost.config",
       "template ApplicationHost.config\n", false},
      {"var/lib/quovara/country-ipv4.bin", "/usr/share/quovara/country-ipv4.bin", true},
      {"var/lib/quovara/country-ipv6.bin", "/usr/share/quovara/country-ipv6.bin", true},
  };
  Configure("");
  for (const auto& f : folders) {
    if (owners || std::string(f.folder) != "var/log/quovara") {
      EXPECT_EQ(ModeOf(f.folder), f.made) << f.folder;
    }
  }
  for (const auto& f : files) {
    if (f.link) {
      EXPECT_EQ(fs::read_symlink(root_ / f.file), f.made) << f.file;
    } else {
      EXPECT_EQ(Text(f.file), f.made) << f.file;
      EXPECT_EQ(ModeOf(f.file), 0644u) << f.file;
    }
  }
  EXPECT_EQ(fs::read_symlink(root_ / "etc/nginx/modules-enabled/50-mod-http-isapi.conf"),
            "/usr/share/nginx/modules-available/mod-http-isapi.conf");
  struct stat log {};
  ASSERT_EQ(stat((root_ / "var/log/quovara").c_str(), &log), 0);
  if (owners) {
    EXPECT_EQ(log.st_uid, getpwnam("www-data")->pw_uid);
    EXPECT_EQ(log.st_gid, getgrnam("adm")->gr_gid);
  }

  // The administrator's changes: tightened folders, each file rewritten (a database
  // replaced by a file of its own) but the first, which is gone.
  for (const auto& f : folders) fs::permissions(root_ / f.folder, fs::perms(f.tightened));
  for (const auto& f : files) {
    fs::remove(root_ / f.file);
    if (&f != &files[0]) std::ofstream(root_ / f.file) << "changed\n";
  }
  Configure("0.1-1");
  for (const auto& f : folders) EXPECT_EQ(ModeOf(f.folder), f.tightened) << f.folder;
  EXPECT_EQ(Text(files[0].file), files[0].made);
  for (const auto& f : files) {
    if (&f != &files[0]) {
      EXPECT_EQ(Text(f.file), "changed\n") << f.file;
    }
  }
  struct stat upgraded {};
  ASSERT_EQ(stat((root_ / "var/log/quovara").c_str(), &upgraded), 0);
  EXPECT_EQ(upgraded.st_uid, log.st_uid);
  if (!owners) GTEST_SKIP() << "the log folder's owner www-data:adm is checked only as root";
}

// tor-geoipdb's trigger: with its files there, each database is built from them and
// renamed over the link; with files that cannot be imported or none, the link to the
// package's data comes back.
TEST_F(MaintainerScriptTest, TriggerRebuildsTheDatabasesFromTorsFilesWhileThereAreAny) {
  Configure("");
  fs::create_directories(root_ / "usr/share/tor");
  std::ofstream(root_ / "usr/share/tor/geoip") << "# Generated: for the test\n"
                                               << "16777216,16777471,AU\n";
  std::ofstream(root_ / "usr/share/tor/geoip6") << "2001:67c:18::,2001:67c:18::ffff,NL\n";
  std::string output;
  ASSERT_EQ(Script(QUOVARA_POSTINST, {"triggered", "/usr/share/tor/geoip"}, &output), 0) << output;
  const struct {
    const char* file;
    const char* address;
    const char* country;
  } cases[] = {
      {"var/lib/quovara/country-ipv4.bin", "1.0.0.1", "AU"},
      {"var/lib/quovara/country-ipv6.bin", "2001:67c:18::1", "NL"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / c.file))) << c.file;
    // The package's own data stays as it was.
    EXPECT_EQ(ReadText(share_ / fs::path(c.file).filename()),
              "template " + fs::path(c.file).filename().string() + "\n");
    ASSERT_EQ(ChildProcess::Run({QUOVARA_TOOL, "lookup", "--fields", "countryShort",
                                 (root_ / c.file).string(), c.address},
                                {}, &output),
              0)
        << output;
    EXPECT_NE(output.find(std::string("\"countryShort\":\"") + c.country + "\""), std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / (std::string(c.file) + ".new"))));
  }

  // Files that cannot be imported, then none: the package's data again, and dpkg is told
  // of no failure.
  for (const char* tor : {"broken", "removed"}) {
    if (std::string(tor) == "broken") {
      std::ofstream(root_ / "usr/share/tor/geoip") << "not,a,range\n";
      std::ofstream(root_ / "usr/share/tor/geoip6") << "not,a,range\n";
    } else {
      fs::remove_all(root_ / "usr/share/tor");
    }
    ASSERT_EQ(Script(QUOVARA_POSTINST, {"triggered", "/usr/share/tor/geoip"}, &output), 0)
        << tor << output;
    for (const auto& c : cases) {
      EXPECT_EQ(fs::read_symlink(root_ / c.file),
                fs::path("/usr/share/quovara") / fs::path(c.file).filename())
          << tor;
    }
  }
}

// remove takes only the module's link away; purge also the package's three folders.
TEST_F(MaintainerScriptTest, PurgeRemovesTheFoldersThatRemoveKeeps) {
  const struct {
    const char* action;
    bool foldersKept;
  } cases[] = {{"remove", true}, {"purge", false}};
  for (const auto& c : cases) {
    Configure("");
    std::ofstream(root_ / "var/log/quovara/quovara.log") << "a line\n";
    std::string output;
    ASSERT_EQ(Script(QUOVARA_POSTRM, {c.action}, &output), 0) << output;
    EXPECT_FALSE(
        fs::exists(fs::symlink_status(root_ / "etc/nginx/modules-enabled/50-mod-http-isapi.conf")))
        << c.action;
    for (const char* folder : {"etc/quovara", "var/lib/quovara", "var/log/quovara"}) {
      EXPECT_EQ(fs::exists(root_ / folder), c.foldersKept) << c.action << " " << folder;
    }
  }
}

}  // namespace
}  // namespace quovara::testing
