// The pages' Add dialogs from the keyboard, as an administrator fills them: each opens
// with the focus on its first control, Tab walks its controls in the order of the dialog's
// table and then its two buttons, and what is typed, followed by Enter, reaches the
// configuration.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "panel/PageAdvancedConfiguration.h"
#include "panel/PageDomainFilter.h"
#include "panel/PageRedirection.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Texts = std::vector<std::string>;
using testing::ScriptedPrompts;

constexpr const char* kConfigFile =
    "[BaseConfig]\r\n"
    "[MIMEType]\r\n"
    "ASP page=.asp\r\n"
    "[Domain]\r\n"
    "example.com=example.com\r\n"
    "shop.example.org=shop.example.org\r\n"
    "[countryCode]\r\n"
    "FRANCE=FR\r\n"
    "GERMANY=DE\r\n";

// One page's Add dialog: the ids of its controls in Tab order, from the one that has the
// focus when it opens to "&Cancel"; what is typed into each control before Enter (empty:
// nothing, the Tab goes on); and the list entry that then reaches the configuration.
struct KeyboardCase {
  const char* page;
  std::vector<int> tabOrder;
  Texts typed;
  std::function<bool(const IniConfig&)> stored;
};

// Whether `keys` and `values` end with `key` and `value`.
bool EndsWith(const std::vector<std::string>& keys, const std::vector<std::string>& values,
              const std::string& key, const std::string& value) {
  return !keys.empty() && keys.back() == key && !values.empty() && values.back() == value;
}

const KeyboardCase kCases[] = {
    {"DomainFilter",
     {1076, 1, 2},
     {"lost.example"},
     [](const IniConfig& config) {
       return EndsWith(config.domainKeys, config.domainValues, "lost.example", "lost.example");
     }},
    // The pickers choose by the first letters typed: "shop" the second domain, "[DE" Germany.
    {"Redirection",
     {1046, 1039, 1040, 1041, 1, 2},
     {"shop", "[DE", "promo", "www.example.de"},
     [](const IniConfig& config) {
       return EndsWith(config.countryKeys, config.countryValues, "DE@shop.example.org/promo",
                       "www.example.de");
     }},
    {"AdvancedConfiguration",
     {1044, 1042, 1, 2},
     {"PHP page", ".php"},
     [](const IniConfig& config) {
       return EndsWith(config.mimeTypeKeys, config.mimeTypeValues, "PHP page", ".php");
     }},
};

// The page of the case's name, initialised and shown, on the configuration.
std::unique_ptr<PanelPage> PageFor(const std::string& name, PanelContext& context) {
  std::unique_ptr<PanelPage> page;
  if (name == "DomainFilter") page = std::make_unique<PageDomainFilter>(context);
  if (name == "Redirection") page = std::make_unique<PageRedirection>(context);
  if (name == "AdvancedConfiguration") page = std::make_unique<PageAdvancedConfiguration>(context);
  page->Initialise();
  page->show();
  return page;
}

// The object name of the control that has the focus in `dialog`, or "none".
std::string Focused(const QWidget& dialog) {
  const QWidget* focused = dialog.focusWidget();
  return focused != nullptr ? focused->objectName().toStdString() : "none";
}

class DialogKeyboard : public ::testing::TestWithParam<KeyboardCase> {
 protected:
  testing::TempFolder folder_{"dialog-keys"};
  IniConfig config_{folder_.Write("quovara.ini", kConfigFile)};
  ScriptedPrompts prompts_;
  testing::RecordingSystem system_;
  PanelContext context_{config_, prompts_, prompts_, system_};
};

TEST_P(DialogKeyboard, OpensOnItsFirstControlTabsInOrderAndEnterStoresWhatWasTyped) {
  const KeyboardCase& c = GetParam();
  std::unique_ptr<PanelPage> page = PageFor(c.page, context_);
  prompts_.Dialog([&c](PanelDialog& dialog) {
    QApplication::processEvents();
    // Tab once round: every control in order, the two buttons, and back to the first.
    Texts order;
    Texts expected;
    for (size_t i = 0; i <= c.tabOrder.size(); ++i) {
      order.push_back(Focused(dialog));
      expected.push_back(ControlName(c.tabOrder[i % c.tabOrder.size()]).toStdString());
      if (i == c.tabOrder.size() || dialog.focusWidget() == nullptr) break;
      QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, expected);
    for (size_t i = 0; i < c.typed.size() && dialog.focusWidget() != nullptr; ++i) {
      if (i > 0) QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
      QTest::keyClicks(dialog.focusWidget(), QString::fromStdString(c.typed[i]));
    }
    if (dialog.focusWidget() != nullptr) QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
  });
  page->findChild<QPushButton*>(ControlName(1032))->click();
  ASSERT_EQ(prompts_.dialogRuns.size(), 1u);
  EXPECT_TRUE(prompts_.dialogRuns[0].closed) << "Enter closes the dialog";
  EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages.front().text;
  EXPECT_TRUE(c.stored(config_)) << "what was typed is in the configuration";
  EXPECT_TRUE(config_.modified);
}

INSTANTIATE_TEST_SUITE_P(AddDialogs, DialogKeyboard, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.page); });

}  // namespace
}  // namespace quovara
