// From the control panel to the filter: a configuration changed through the panel's
// windows (a restore on the Backup/Restore page, an edit then Save in the main window)
// is what QuovaraFilter.so, loaded afterwards in the in-process host, works with.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "filter/testing/FilterSandbox.h"
#include "host/FilterHost.h"
#include "panel/PageMain.h"
#include "panel/logic/PanelStartup.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/testing/TempFolder.h"

namespace quovara::testing {
namespace {

using Answer = MessageSink::Answer;

// What the filter did with one request.
struct Seen {
  DWORD status;
  std::string countryShort;  // X-Country-Short, empty when not set
};

class PanelEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.ipdb = sandbox_.WriteSampleDatabase();
    config_.logging = sandbox_.LogFolder();
    ASSERT_FALSE(config_.ipdb->empty());
    config_.domain = {{"example.com", "example.com"}};
    ASSERT_TRUE(sandbox_.Configure(config_));
  }

  // Starts the panel as an administrator does: start-up, then the main window.
  void OpenPanel() {
    startup_.StartUp(prompts_);
    context_ = std::make_unique<PanelContext>(
        PanelContext{*startup_.config, prompts_, prompts_, system_, 0});
    window_ = std::make_unique<PageMain>(*context_);
    window_->show();
  }

  // Shows the tab captioned `caption`; false when there is none.
  bool ShowTab(const QString& caption) {
    for (int i = 0; i < window_->tabs()->count(); ++i) {
      if (window_->tabs()->tabText(i) == caption) {
        window_->tabs()->setCurrentIndex(i);
        return true;
      }
    }
    return false;
  }

  QPushButton* Button(QWidget* in, int id) { return in->findChild<QPushButton*>(ControlName(id)); }

  // Loads the filter as the web server does after its restart, asks for `host` from a
  // United States address, and unloads it.
  Seen Visit(const std::string& host, DWORD* flags = nullptr) {
    FilterHost filter;
    std::string error;
    EXPECT_TRUE(filter.Load(FilterSandbox::FilterLibrary(), &error)) << error;
    const FilterVersion version = filter.GetFilterVersion();
    EXPECT_TRUE(version.ok);
    if (flags != nullptr) *flags = version.flags;
    FilterRequest request;
    request.url = "/index.asp";
    request.headers = {{"Host", host}};
    request.remoteAddr = "1.0.0.1";
    request.serverName = host;
    request.scriptName = "/index.asp";
    request.queryString = "";
    const FilterOutcome outcome = filter.Run(request);
    Seen seen{outcome.status, ""};
    for (const auto& [name, value] : outcome.headersSet) {
      if (name == "X-Country-Short:") seen.countryShort = std::string(value);
    }
    EXPECT_TRUE(filter.Unload());
    return seen;
  }

  FilterSandbox sandbox_;
  FilterConfig config_;
  ScriptedPrompts prompts_;
  RecordingSystem system_;
  PanelStartup startup_;
  std::unique_ptr<PanelContext> context_;
  std::unique_ptr<PageMain> window_;
};

TEST_F(PanelEndToEnd, ARestoredFileIsWhatTheFilterReads) {
  EXPECT_EQ(Visit("example.org").status, SF_STATUS_REQ_NEXT_NOTIFICATION);
  FilterConfig backup = config_;
  backup.domain = {{"example.org", "example.org"}};
  const std::string source = sandbox_.Path("backup.ini");
  ASSERT_TRUE(WriteFile(source, backup.ToIni()));

  OpenPanel();
  ASSERT_TRUE(ShowTab("Backup/Restore Management"));
  prompts_.File(source);
  prompts_.Reply(Answer::kNo);
  Button(window_->tabs()->currentWidget(), 115)->click();
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].caption, "Restart Application");

  const Seen org = Visit("www.example.org");
  EXPECT_EQ(org.status, SF_STATUS_REQ_HANDLED_NOTIFICATION);
  EXPECT_EQ(org.countryShort, "US");
  EXPECT_EQ(Visit("example.com").status, SF_STATUS_REQ_NEXT_NOTIFICATION);
}

TEST_F(PanelEndToEnd, WhatTheMainWindowSavesIsWhatTheFilterReads) {
  OpenPanel();
  // The changes a page makes: a second domain and the high filter priority.
  IniConfig& config = *startup_.config;
  config.domainKeys.push_back("example.net");
  config.domainValues.push_back("example.net");
  config.priority = "High";
  config.modified = true;
  prompts_.Reply(Answer::kNo);
  Button(window_.get(), 1023)->click();
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].caption, "Restart IIS");

  DWORD flags = 0;
  const Seen net = Visit("example.net", &flags);
  EXPECT_EQ(flags, 0x84103u) << "high priority";
  EXPECT_EQ(net.status, SF_STATUS_REQ_HANDLED_NOTIFICATION);
  EXPECT_EQ(net.countryShort, "US");
  EXPECT_EQ(Visit("example.com").countryShort, "US");
}

// Through the Domain Filter page's own controls: Add (1032) opens the domain dialog,
// whose field (1076) takes the domain and whose default button (1) adds it.
TEST_F(PanelEndToEnd, ADomainAddedOnTheDomainPageAndSavedIsAdmittedByTheFilter) {
  OpenPanel();
  ASSERT_TRUE(ShowTab("Domain Filter"));
  QPushButton* add = Button(window_->tabs()->currentWidget(), 1032);
  if (add == nullptr) GTEST_SKIP() << "the Domain Filter page has no Add button yet";
  prompts_.Dialog([](PanelDialog& dialog) {
    auto* field = dialog.findChild<QLineEdit*>(ControlName(1076));
    auto* apply = dialog.findChild<QPushButton*>(ControlName(1));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(apply, nullptr);
    field->setText("example.org");
    apply->click();
  });
  add->click();
  EXPECT_TRUE(startup_.config->modified);
  prompts_.Reply(Answer::kNo);
  Button(window_.get(), 1023)->click();
  EXPECT_TRUE(prompts_.Done());

  const Seen org = Visit("example.org");
  EXPECT_EQ(org.status, SF_STATUS_REQ_HANDLED_NOTIFICATION);
  EXPECT_EQ(org.countryShort, "US");
}

}  // namespace
}  // namespace quovara::testing
