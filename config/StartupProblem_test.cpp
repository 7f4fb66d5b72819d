// StartupProblem's diagnosis of the configuration file: Readable's Status, whose detail is
// the panel's third line, and WhyUnreadable's sentence for the filter and `quovara check`.
#include "config/StartupProblem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/IniConfig.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

TEST(StartupProblemTest, ReadableSaysWhyAFileCannotBeReadAndWhyUnreadableAgrees) {
  testing::TempFolder temp{"startup-problem"};
  const std::string good = temp.File("quovara.ini");
  const std::string large = temp.File("large.ini");
  ASSERT_TRUE(testing::WriteFile(good, "[BaseConfig]\nIPDB=/db.bin\n"));
  ASSERT_TRUE(testing::WriteFile(large, ""));
  std::filesystem::resize_file(large, IniConfig::kMaxFileSize + 1);
  const struct {
    std::string path;
    int error;  // 0 when the file can be read
  } cases[] = {
      {good, 0},
      {temp.File("missing.ini"), ENOENT},
      {temp.path(), EISDIR},
      {large, EFBIG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Status readable = StartupProblem::Readable(c.path);
    const std::string why = StartupProblem::WhyUnreadable(c.path);
    if (c.error == 0) {
      EXPECT_EQ(readable.ToString(), "OK");
      EXPECT_EQ(why, "");
      continue;
    }
    EXPECT_EQ(readable.ToString(), "IO error: cannot read the configuration file \"" + c.path +
                                       "\": " + std::strerror(c.error));
    EXPECT_EQ(readable.detail(), std::strerror(c.error));
    EXPECT_EQ(why, c.error == EFBIG ? StartupProblem::WhyTooLarge(c.path) : readable.message());
  }
}

}  // namespace
}  // namespace quovara
