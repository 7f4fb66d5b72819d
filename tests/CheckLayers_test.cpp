// scripts/check-layers.sh on small trees of the test's own: a tree that keeps to the layers
// passes, each kind of crossing planted in it is found (an include from the root, one
// relative to the including file, an angled one, one in a file that git does not track, a
// link between targets), and what may cross passes (system headers, test code using host/).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/TempFolder.h"

namespace quovara::testing {
namespace {

// The tree every case starts from: a few folders whose includes and links keep to the
// layers (the registration formats used by the host and the editor among them), all
// tracked by git.
constexpr struct {
  const char* path;
  const char* text;
} kTree[] = {
    {"platform/MappedFile.h", "#pragma once\n"},
    {"platform/CMakeLists.txt", "add_library(quovara_platform_file STATIC MappedFile.cpp)\n"},
    {"geodb/GeoDatabase.h", "#include \"platform/MappedFile.h\"\n#include <vector>\n"},
    {"geodb/CMakeLists.txt",
     "add_library(quovara_geodb STATIC GeoDatabase.cpp)\n"
     "target_link_libraries(quovara_geodb PUBLIC quovara_platform_file)\n"},
    {"filter/DLL.h", "#include \"geodb/GeoDatabase.h\"\n"},
    {"filter/CMakeLists.txt",
     "add_library(quovara_filter_core STATIC ${FILTER_SOURCES})  # (a list)\n"
     "target_link_libraries(quovara_filter_core PUBLIC\n"
     "  quovara_geodb)\n"
     "quovara_test(DLL_test SOURCES DLL_test.cpp LIBS quovara_filter_core quovara_host)\n"},
    {"registration/AppHostReader.h", "#include \"platform/MappedFile.h\"\n"},
    {"registration/CMakeLists.txt",
     "add_library(quovara_registration_apphost STATIC AppHostReader.c)\n"
     "target_link_libraries(quovara_registration_apphost PUBLIC quovara_platform_file)\n"},
    {"host/FilterHost.h", "#include \"registration/AppHostReader.h\"\n"},
    {"host/CMakeLists.txt",
     "add_library(quovara_host STATIC FilterHost.cpp)\n"
     "target_link_libraries(quovara_host PRIVATE quovara_registration_apphost)\n"},
    {"iis/IISEditor.h", "#include \"registration/AppHostReader.h\"\n"},
    {"iis/CMakeLists.txt",
     "add_library(quovara_iis STATIC IISEditor.cpp)\n"
     "target_link_libraries(quovara_iis PRIVATE quovara_registration_apphost)\n"},
    {"panel/PageMain.h", "#pragma once\n"},
    {"panel/CMakeLists.txt", "add_library(quovara_panel STATIC PageMain.cpp)\n"},
    {"panel/logic/PageLogic.h",
     "#pragma once\n#include \"config/IniConfig.h\"\n#include <string>\n"},
    {"panel/logic/CMakeLists.txt", "add_library(quovara_panel_logic STATIC PageLogic.cpp)\n"},
};

struct PlantCase {
  const char* name;
  const char* path;  // the file the text is appended to (created when new)
  const char* text;
  bool tracked;
  bool found;           // whether the checker reports a crossing
  const char* message;  // part of its report
};

constexpr PlantCase kCases[] = {
    {"NothingPlanted", "geodb/GeoDatabase.h", "", true, false, ""},
    {"IncludeFromTheRoot", "geodb/Planted.cpp", "#include \"panel/PageMain.h\"\n", true, true,
     "geodb/Planted.cpp includes \"panel/PageMain.h\": geodb may use only geodb platform"},
    {"IncludeRelativeToTheFile", "geodb/Planted.cpp", "#include \"../panel/PageMain.h\"\n", true,
     true, "geodb/Planted.cpp includes \"../panel/PageMain.h\""},
    {"AngledInclude", "geodb/Planted.cpp", "#  include <filter/DLL.h>\n", true, true,
     "geodb/Planted.cpp includes \"filter/DLL.h\""},
    {"IncludeInAnUntrackedFile", "geodb/Planted.cpp", "#include \"panel/PageMain.h\"\n", false,
     true, "geodb/Planted.cpp includes \"panel/PageMain.h\""},
    {"LinkUpwards", "geodb/CMakeLists.txt",
     "target_link_libraries(quovara_geodb PRIVATE\n  quovara_panel)\n", true, true,
     "geodb/CMakeLists.txt: quovara_geodb links quovara_panel (panel/)"},
    {"LinkOfATestInAnUntrackedList", "panel/testing/CMakeLists.txt",
     "quovara_test(Page_test SOURCES Page_test.cpp LIBS quovara_panel quovara_filter_core)\n",
     false, true, "panel/testing/CMakeLists.txt: Page_test links quovara_filter_core (filter/)"},
    {"ProductionLinkToTheHost", "filter/CMakeLists.txt",
     "target_link_libraries(quovara_filter_core PRIVATE quovara_host)\n", true, true,
     "quovara_filter_core links quovara_host (host/): filter may use only filter geodb"},
    {"RegistrationIncludingTheEditor", "registration/Planted.cpp", "#include \"iis/IISEditor.h\"\n",
     true, true,
     "registration/Planted.cpp includes \"iis/IISEditor.h\": registration may use only "
     "registration platform"},
    {"PlatformLinkingARegistrationFormat", "platform/CMakeLists.txt",
     "target_link_libraries(quovara_platform_file PRIVATE quovara_registration_apphost)\n", true,
     true, "quovara_platform_file links quovara_registration_apphost (registration/)"},
    {"RelativeIncludeWithinTheLayers", "geodb/Planted.cpp",
     "#include \"../platform/MappedFile.h\"\n#include \"GeoDatabase.h\"\n#include <sys/types.h>\n",
     true, false, ""},
    {"LogicIncludingQt", "panel/logic/Planted.cpp", "#include <QWidget>\n", true, true,
     "panel/logic/Planted.cpp includes <QWidget>: panel/logic may use no Qt header"},
    {"LogicIncludingTheQtPanel", "panel/logic/Planted.cpp", "#include \"../PageMain.h\"\n", true,
     true, "panel/logic/Planted.cpp includes \"../PageMain.h\": panel/logic may use only"},
    {"LogicLinkingQt", "panel/logic/CMakeLists.txt",
     "target_link_libraries(quovara_panel_logic PUBLIC Qt6::Widgets)\n", true, true,
     "quovara_panel_logic links Qt6::Widgets: panel/logic may link no Qt"},
    {"LogicLinkingTheQtPanel", "panel/logic/CMakeLists.txt",
     "target_link_libraries(quovara_panel_logic PUBLIC quovara_panel)\n", true, true,
     "quovara_panel_logic links quovara_panel: panel/logic may link no Qt"},
    {"QtPanelUsingItsLogic", "panel/Planted.cpp",
     "#include \"panel/logic/PageLogic.h\"\n#include <QWidget>\n", true, false, ""},
    {"TestCodeUsingTheHost", "filter/testing/Kit.cpp", "#include \"host/FilterHost.h\"\n", true,
     false, ""},
};

class CheckLayersTest : public ::testing::TestWithParam<PlantCase> {
 protected:
  // Runs `command` in the tree; its exit status, its output in `output_`.
  int Run(const std::string& command) {
    std::string line =
        "cd '" + tree_.path() + "' && " + command + " >'" + tree_.path() + "/.output' 2>&1";
    int raw = std::system(line.c_str());
    output_ = ReadFile(tree_.File(".output"));
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Appends `text` to the tree's file `path`, creating its folders.
  void Append(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(tree_.File(path)).parent_path());
    tree_.Write(path, ReadFile(tree_.File(path)) + text);
  }

  TempFolder tree_{"layers"};
  std::string output_;
};

TEST_P(CheckLayersTest, FindsWhatCrossesTheLayers) {
  const PlantCase& c = GetParam();
  for (const auto& file : kTree) Append(file.path, file.text);
  ASSERT_EQ(Run("git init -q && git add -A"), 0) << output_;
  Append(c.path, c.text);
  if (c.tracked) {
    ASSERT_EQ(Run("git add -A"), 0) << output_;
  }
  std::string script = std::string(QUOVARA_SOURCE_DIR) + "/scripts/check-layers.sh";
  int status = Run("bash '" + script + "' .");
  EXPECT_EQ(status, c.found ? 1 : 0) << output_;
  EXPECT_NE(output_.find(c.message), std::string::npos) << output_;
}

INSTANTIATE_TEST_SUITE_P(Plants, CheckLayersTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quovara::testing
