// Draws what an administrator sees, filled from a sample configuration, to PNG files in
// BUILD/panel/screenshots: the main window on each of its tabs (a list with its second row
// selected, as Edit and Remove would act on it), the About box, the restart's progress
// window, and the dialogs the pages' Add buttons (id 1032) open.
// The pages are found by their tabs and their controls only by their ControlName ids,
// so the pictures follow the pages as they are built.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "config/QuovaraKey.h"
#include "panel/DialogIISRestart.h"
#include "panel/PageMain.h"
#include "panel/ReportList.h"
#include "panel/logic/PanelStartup.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"
#include "registration/testing/AppHostText.h"

namespace quovara {
namespace {

using testing::RecordingSystem;
using testing::ScriptedPrompts;
using testing::TempFolder;

constexpr const char* kSample =
    "[BaseConfig]\n"
    "Logging=/var/log/quovara\n"
    "IPDB=/usr/share/quovara/country.bin\n"
    "isServerVar=1\n"
    "Priority=High\n"
    "Redirection=1\n"
    "IPDB6=/usr/share/quovara/country-ipv6.bin\n"
    "[Country]\n"
    "FR@example.com/shop=fr.example.com/boutique\n"
    "DE@www.example.org/*=www.example.de\n"
    "[MIMEType]\n"
    "ASP page=.asp\n"
    "PHP page=.php\n"
    "HTML page=.html\n"
    "Every page=*\n"
    "[Domain]\n"
    "example.com=example.com\n"
    "www.example.org=www.example.org\n"
    "[countryCode]\n"
    "France=FR\n"
    "Germany=DE\n"
    "United Kingdom=GB\n"
    "United States=US\n"
    "[SearchRobot]\n"
    "Googlebot=Googlebot\n";

class PanelScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("QUOVARA_BUILD_DIR");
    folder_ = std::string(build != nullptr ? build : ".") + "/panel/screenshots";
    std::filesystem::create_directories(folder_);
    root_.UseAsRoot();
    const std::string ini = root_.Write("quovara.ini", kSample);
    // A web server with IIS 7's configuration, so that the Basic page offers it.
    const std::filesystem::path appHost = MachinePaths::ApplicationHostConfig();
    std::filesystem::create_directories(appHost.parent_path());
    ASSERT_TRUE(testing::WriteFile(appHost, testing::IisConfig("", "")));
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, ini), 0);
    startup_.StartUp(prompts_);
    context_ = std::make_unique<PanelContext>(
        PanelContext{*startup_.config, prompts_, prompts_, system_, 0});
  }

  // Saves the picture as NAME.png and checks that something was drawn.
  void Save(const QPixmap& picture, const std::string& name) {
    ASSERT_FALSE(picture.isNull()) << name;
    const QImage image = picture.toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; y += 4) {
      for (int x = 0; x < image.width() && colours.size() < 3; x += 4)
        colours.insert(image.pixel(x, y));
    }
    EXPECT_GE(colours.size(), 3) << name << " is blank";
    const std::string path = folder_ + "/" + name + ".png";
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG")) << path;
    EXPECT_GT(std::filesystem::file_size(path), 0u) << path;
  }

  std::string folder_;
  TempFolder root_{"panel-screens"};
  ScriptedPrompts prompts_;
  RecordingSystem system_;
  PanelStartup startup_;
  std::unique_ptr<PanelContext> context_;
};

// A file name from a tab caption: "Backup/Restore Management" -> "BackupRestoreManagement".
std::string Slug(const QString& caption) {
  std::string slug;
  for (QChar c : caption) {
    if (c.isLetterOrNumber()) slug += c.toLatin1();
  }
  return slug;
}

TEST_F(PanelScreenshots, MainWindowOnEachTabAndTheDialogsItsPagesOpen) {
  PageMain window(*context_);
  window.show();
  QTabWidget* tabs = window.tabs();
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    if (auto* list = tabs->widget(i)->findChild<ReportList*>();
        list != nullptr && list->topLevelItemCount() > 1) {
      list->setFocus();
      list->setCurrentItem(list->topLevelItem(1));
    }
    QApplication::processEvents();
    const std::string slug = Slug(tabs->tabText(i));
    Save(window.grab(), "PageMain-" + std::to_string(i + 1) + "-" + slug);

    // The page's own dialog, when it has an Add button that opens one.
    auto* add = tabs->widget(i)->findChild<QPushButton*>(ControlName(1032));
    if (add == nullptr) continue;
    std::string shown;
    prompts_.Dialog([&](PanelDialog& dialog) {
      QApplication::processEvents();
      shown = Slug(dialog.windowTitle());
      Save(dialog.grab(), "Dialog-" + shown + "-from-" + slug);
      dialog.reject();
    });
    add->click();
    EXPECT_FALSE(shown.empty()) << "the Add button of " << slug << " opened no dialog";
    prompts_ = ScriptedPrompts();
  }

  prompts_.Dialog([&](PanelDialog& dialog) {
    QApplication::processEvents();
    Save(dialog.grab(), "DialogAbout");
    dialog.reject();
  });
  window.OnClickedAbout();
  ASSERT_EQ(prompts_.dialogRuns.size(), 1u);
}

TEST_F(PanelScreenshots, RestartProgressWindow) {
  PageMain window(*context_);
  window.show();
  DialogIISRestart progress(&window);
  progress.Open();
  progress.SetStatusText("IIS is restarting. Please wait...");
  progress.SetProgress(50);
  QApplication::processEvents();
  ASSERT_NE(progress.window(), nullptr);
  Save(progress.window()->grab(), "DialogIISRestart");
  progress.Close();
}

}  // namespace
}  // namespace quovara
