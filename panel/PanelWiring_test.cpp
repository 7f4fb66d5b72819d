// Each Qt window whose behaviour is a logic of panel/logic/ is held to its control table:
// its controls, identifiers, captions, list columns and events, as ExpectWiredAsTable
// checks them. A later view of another toolkit is held to the same tables.
#include <gtest/gtest.h>

#include "config/IniConfig.h"
#include "panel/DialogAbout.h"
#include "panel/DialogDomain.h"
#include "panel/DialogPageExtension.h"
#include "panel/DialogRedirection.h"
#include "panel/PageAdvancedConfiguration.h"
#include "panel/PageBackupRestoreManagement.h"
#include "panel/PageBasicConfiguration.h"
#include "panel/PageDomainFilter.h"
#include "panel/PageMain.h"
#include "panel/PageRedirection.h"
#include "panel/logic/DomainDialogLogic.h"
#include "panel/logic/PageExtensionDialogLogic.h"
#include "panel/logic/RedirectionDialogLogic.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/testing/ExpectWiring.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

// The windows on a configuration of the test's own.
class PanelWiringTest : public ::testing::Test {
 protected:
  PanelWiringTest()
      : config_(folder_.Write("quovara.ini", "[Domain]\r\na.example=a.example\r\n")) {}

  testing::TempFolder folder_{"wiring"};
  IniConfig config_;
  testing::ScriptedPrompts prompts_;
  testing::RecordingSystem system_;
  PanelContext context_{config_, prompts_, prompts_, system_};
};

TEST_F(PanelWiringTest, TheMainWindowAndItsAboutBox) {
  PageMain window(context_);
  EXPECT_EQ(window.windowTitle().toStdString(), MainWindowTable().caption);
  AboutDialogLogic logic;
  DialogAbout about(logic, &window);
  EXPECT_EQ(about.windowTitle().toStdString(), AboutDialogTable().caption);
  testing::ExpectWiredAsTable(about, about, AboutDialogTable());
  testing::ExpectWiredAsTable(window, window, MainWindowTable());
}

TEST_F(PanelWiringTest, TheBasicPage) {
  PageBasicConfiguration page(context_);
  page.Initialise();
  EXPECT_EQ(page.Caption().toStdString(), BasicPageTable().caption);
  testing::ExpectWiredAsTable(page, page, BasicPageTable());
}

TEST_F(PanelWiringTest, TheBackupRestorePage) {
  PageBackupRestoreManagement page(context_);
  page.Initialise();
  EXPECT_EQ(page.Caption().toStdString(), BackupRestorePageTable().caption);
  testing::ExpectWiredAsTable(page, page, BackupRestorePageTable());
}

TEST_F(PanelWiringTest, TheAdvancedPageAndItsDialog) {
  PageAdvancedConfiguration page(context_);
  page.Initialise();
  EXPECT_EQ(page.Caption().toStdString(), AdvancedPageTable().caption);
  PageExtensionDialogLogic logic(page.logic(), false, -1, "", "");
  DialogPageExtension dialog(logic, &page);
  EXPECT_EQ(dialog.windowTitle().toStdString(), PageExtensionDialogTable().caption);
  testing::ExpectWiredAsTable(dialog, dialog, PageExtensionDialogTable());
  testing::ExpectWiredAsTable(page, page, AdvancedPageTable());
}

TEST_F(PanelWiringTest, TheDomainFilterPageAndItsDialog) {
  PageDomainFilter page(context_);
  page.Initialise();
  EXPECT_EQ(page.Caption().toStdString(), DomainFilterPageTable().caption);
  DomainDialogLogic logic(page.logic(), false, -1, "");
  DialogDomain dialog(logic, &page);
  EXPECT_EQ(dialog.windowTitle().toStdString(), DomainDialogTable().caption);
  testing::ExpectWiredAsTable(dialog, dialog, DomainDialogTable());
  testing::ExpectWiredAsTable(page, page, DomainFilterPageTable());
}

TEST_F(PanelWiringTest, TheRedirectionPageAndItsDialog) {
  PageRedirection page(context_);
  page.Initialise();
  EXPECT_EQ(page.Caption().toStdString(), RedirectionPageTable().caption);
  RedirectionDialogLogic logic(page.logic(), false, -1, -1, -1, "", "");
  DialogRedirection dialog(logic, &page);
  EXPECT_EQ(dialog.windowTitle().toStdString(), RedirectionDialogTable().caption);
  testing::ExpectWiredAsTable(dialog, dialog, RedirectionDialogTable());
  testing::ExpectWiredAsTable(page, page, RedirectionPageTable());
}

}  // namespace
}  // namespace quovara
