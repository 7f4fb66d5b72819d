// Tests of the system service manager that touch no real service: names that are refused
// before anything runs, and a service that does not exist.
#include "platform/ServiceManager.h"

#include <gtest/gtest.h>

namespace quovara {
namespace {

TEST(ServiceManagerTest, RefusesBadNamesAndMissingServices) {
  auto services = ServiceManager::System();
  for (const char* name : {"", "-nginx", "../nginx", "a/b", "nginx\n", "quovara-no-such-service"}) {
    EXPECT_FALSE(services->Stop(name)) << name;
    EXPECT_FALSE(services->Start(name)) << name;
    EXPECT_FALSE(services->Reload(name, 1)) << name;
  }
}

}  // namespace
}  // namespace quovara
