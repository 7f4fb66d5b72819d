// Tests of reading an nginx master's options back from its process title: the titles of
// the ways nginx is started (Debian's service, a test server, options in one word), and
// titles that are no master's.
#include "iis/NginxMaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quovara {
namespace {

struct TitleCase {
  const char* title;
  bool master;
  const char* program;
  std::vector<std::string> options;
};

TEST(NginxMasterTest, ReadsTheOptionsBackFromTheProcessTitle) {
  const TitleCase cases[] = {
      {"nginx: master process /usr/sbin/nginx", true, "/usr/sbin/nginx", {}},
      // Debian's unit: -g 'daemon on; master_process on;', its blanks joined back.
      {"nginx: master process /usr/sbin/nginx -g daemon on; master_process on;",
       true,
       "/usr/sbin/nginx",
       {"-g", "daemon on; master_process on;"}},
      {"nginx: master process /usr/sbin/nginx -p /srv/t/ -c /srv/t/nginx.conf -e /srv/t/e.log "
       "-g worker_processes 2;",
       true,
       "/usr/sbin/nginx",
       {"-p", "/srv/t/", "-c", "/srv/t/nginx.conf", "-e", "/srv/t/e.log", "-g",
        "worker_processes 2;"}},
      // A value in its option's word, after flags standing together; a path with a blank.
      {"nginx: master process nginx -c/etc/a.conf -qp /srv/my site/",
       true,
       "nginx",
       {"-c", "/etc/a.conf", "-p", "/srv/my site/"}},
      {"nginx: worker process", false, "", {}},
      {"nginx: master process ", false, "", {}},
      {"/usr/sbin/nginx -c /etc/nginx/nginx.conf", false, "", {}},
      {"nginx: master process /usr/sbin/nginx -c", false, "", {}},
      {"nginx: master process /usr/sbin/nginx stray", false, "", {}},
  };
  for (const TitleCase& c : cases) {
    std::string program;
    std::vector<std::string> options;
    ASSERT_EQ(NginxMaster::ParseTitle(c.title, &program, &options), c.master) << c.title;
    if (!c.master) continue;
    EXPECT_EQ(program, c.program) << c.title;
    EXPECT_EQ(options, c.options) << c.title;
  }
}

TEST(NginxMasterTest, FindsNoMasterWhereThePidFileNamesNone) {
  NginxMaster master;
  EXPECT_FALSE(NginxMaster::Find("/nonexistent/nginx.pid", &master));
  // This test program is running, but is no nginx master.
  EXPECT_FALSE(NginxMaster::Find("/proc/self/stat", &master));
}

}  // namespace
}  // namespace quovara
