// The panel's frame: the progress window of the web server restart, the Qt form of the
// file pickers' filters, the check of list entries against what the configuration file
// can hold, and the report lists as they are drawn (the selected row, the columns).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "iis/RestartWebServer.h"
#include "panel/DialogIISRestart.h"
#include "panel/PanelContext.h"
#include "panel/QtPrompts.h"
#include "panel/ReportList.h"
#include "panel/logic/ListEntryCheck.h"

namespace quovara {
namespace {

// A service manager whose answers the test sets.
class FakeServices : public ServiceManager {
 public:
  // Both calls ignore the service's name and keep no state. They return the flag as it stands, so
  // a test decides the outcome beforehand and no real service is touched.
  bool Stop(const std::string&) override { return stopResult; }
  bool Start(const std::string&) override { return startResult; }
  bool stopResult = true;
  bool startResult = true;
};

// Records the window's state at each wait of the restart.
struct Observed {
  bool mainEnabled;
  bool windowShown;
  // -1 when there was no window to read it from, a value that neither expected end of the bar, 50
  // or 100, can be mistaken for.
  int progress;
  std::string caption;
  std::string status;
  bool ownWindowAboveMain;  // no parent widget, the main window its transient parent
};

// The parameter is whether the service starts again after the stop; the stop succeeds in both
// runs.
class RestartWindowTest : public ::testing::TestWithParam<bool> {};

TEST_P(RestartWindowTest, DisablesTheMainWindowAndMovesTheBarToTheEnd) {
  const bool starts = GetParam();
  QWidget mainWindow;
  mainWindow.show();
  DialogIISRestart window(&mainWindow);
  FakeServices services;
  services.startResult = starts;
  std::vector<Observed> seen;
  // Stands in for the real delay: it ignores the time asked for and returns at once, so the test
  // does not wait. Each call instead takes a sample of both windows, the one moment at which the
  // test can look at them while the restart is still running.
  auto wait = [&](int) {
    QDialog* shown = window.window();
    // Starts from values that fail the checks below. If the progress window is missing, the test
    // then reports wrong values instead of reading through a null pointer.
    Observed o{mainWindow.isEnabled(), shown != nullptr && shown->isVisible(), -1, "", "", false};
    if (shown) {
      // windowHandle() is null until a native window exists, so it is tested before its transient
      // parent is read. The transient parent ties the progress window to the main one for the
      // window system, although it has no parent widget.
      o.ownWindowAboveMain = shown->parentWidget() == nullptr && shown->windowHandle() &&
                             shown->windowHandle()->transientParent() == mainWindow.windowHandle();
      o.progress = shown->findChild<QProgressBar*>(ControlName(1075))->value();
      o.caption = shown->windowTitle().toStdString();
      o.status = shown->findChild<QLabel*>()->text().toStdString();
    }
    seen.push_back(o);
  };
  EXPECT_EQ(RestartWebServer(services, window, "nginx", wait), starts);
  // Without a single sample the loop below would check nothing and the test would pass for no
  // reason.
  ASSERT_FALSE(seen.empty());
  for (const Observed& o : seen) {
    EXPECT_FALSE(o.mainEnabled);
    EXPECT_TRUE(o.windowShown);
    EXPECT_EQ(o.caption, "Restarting IIS");
    EXPECT_EQ(o.status, "IIS is restarting. Please wait...");
    EXPECT_TRUE(o.ownWindowAboveMain);
  }
  // The last wait sees the bar at 100 when the service started, and still at 50 when it did not.
  EXPECT_EQ(seen.back().progress, starts ? 100 : 50);
  // Checked for both outcomes: a failed start must also give the main window back and remove the
  // progress window, or the panel would stay disabled.
  EXPECT_TRUE(mainWindow.isEnabled());
  EXPECT_EQ(window.window(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(StartSucceedsOrFails, RestartWindowTest, ::testing::Bool());

TEST(RestartWindow, CapsTheBarAndIgnoresCallsWhileClosed) {
  DialogIISRestart window;
  window.SetProgress(40);  // not open: nothing to move
  window.Open();
  // Beyond the end of the bar: 250 must be cut to 100, not refused or wrapped.
  window.SetProgress(250);
  EXPECT_EQ(window.window()->findChild<QProgressBar*>(ControlName(1075))->value(), 100);
  window.Close();
  // The second Close finds no window and must do nothing.
  window.Close();
  EXPECT_EQ(window.window(), nullptr);
}

TEST(RestartWindow, AQuitDuringThePumpIsPostedAgain) {
  DialogIISRestart window;
  window.Open();
  // Posted, not sent, so that it waits in the queue until the pump handles events, as a real
  // request to quit would.
  QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
  EXPECT_FALSE(window.PumpMessages());
  // The quit is waiting again for the application's own loop; the next pump sees it too.
  EXPECT_FALSE(window.PumpMessages());
  window.Close();
  // Swallow it for good, so that the test program's own run is not ended.
  QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
  // With the quit removed, a new object's pump returns true. This shows that the queue is clean
  // again and that pumping does not need an open window.
  EXPECT_TRUE(DialogIISRestart().PumpMessages());
}

// The input is a row of label and pattern pairs separated by "|" and ended by "||". A label that
// already names its patterns in brackets is not given them twice, as in "Configuration
// Files(*.ini)"; "Logs" has none, so " (*.log *.txt)" is added. Semicolons between patterns become
// blanks, and "*.*" becomes "*", which also matches names without a dot.
TEST(FileFilter, BecomesQtNameFiltersThatNameEachPatternOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"Configuration Files(*.ini)|*.ini|All Files(*.*)|*.*||",
       "Configuration Files(*.ini);;All Files(*)"},
      {"IP DataBase(*.bin)|*.bin|All Files(*.*)|*.*||", "IP DataBase(*.bin);;All Files(*)"},
      {"Logs|*.log;*.txt|Everything|*.*||", "Logs (*.log *.txt);;Everything (*)"},
      {"Pages(*.htm;*.html)|*.htm;*.html||", "Pages(*.htm *.html)"},
  };
  for (const auto& [filter, expected] : cases) {
    EXPECT_EQ(QtPrompts::FilterFor(filter).toStdString(), expected) << filter;
  }
}

struct EntryCase {
  const char* what;
  std::string key;
  std::string value;
  std::string problem;  // empty: storable
};

TEST(ListEntryCheck, RefusesWhatTheFileCannotGiveBack) {
  // As the line comes to 259 characters, kValueBufferSize is 260 and this key has 257. The case
  // with one more "y" makes a line of 260, the first length to be refused.
  const std::string longest(IniConfig::kValueBufferSize - 3, 'x');  // with "=" and "v": 259
  // Where a character stands decides the result. "=" is refused in the key but allowed in the
  // value, and "[" and ";" are refused at the beginning of the key, with leading blanks skipped
  // for ";". A NUL is reported as a line break; its string is built with an explicit length of 3,
  // since it would otherwise end after the "a".
  const EntryCase cases[] = {
      {"plain entry", "example.com", "example.com", ""},
      {"blanks and scheme", " http://A.example/ ", "x", ""},
      {"line feed in the key", "a\nb", "v", "it holds a line break"},
      {"carriage return in the value", "k", "a\rb", "it holds a line break"},
      {"NUL in the key", std::string("a\0b", 3), "v", "it holds a line break"},
      {"equals sign in the key", "a=b", "v", "it holds \"=\""},
      {"equals sign in the value", "k", "a=b", ""},
      {"section opener", "[x]", "v", "it begins with \"[\""},
      {"comment opener after blanks", "  ;x", "v", "it begins with \";\""},
      {"line of 259 characters", longest, "v", ""},
      {"line of 260 characters", longest + "y", "v",
       "its line in the configuration file would be longer than 259 characters"},
  };
  for (const EntryCase& c : cases) {
    EXPECT_EQ(ListEntryCheck::Problem(c.key, c.value), c.problem) << c.what;
  }
  EXPECT_EQ(ListEntryCheck::Message("The domain", "it holds \"=\""),
            "The domain cannot be stored in the configuration file: it holds \"=\".");
}

// ---- the report lists ----

// How far apart two colours are: the sum of their channels' differences (0 to 765).
int Distance(QRgb a, QRgb b) {
  // Black against white gives 3 * 255 = 765, the largest result. The alpha channel is not counted.
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

// The colours of one drawn row, inside its grid lines: its background (the average of its
// pixels, most of which are background, flat or shaded) and its text (the pixel farthest
// from that).
struct RowColours {
  QRgb background = 0;
  QRgb text = 0;
};

// Finds both colours without knowing the style's palette. For example, 90 white and 10 black
// pixels average to 229 per channel; black is then 687 away and white 78, so black is taken as the
// text.
RowColours ColoursOf(const QImage& image, const QRect& row) {
  // Takes one pixel off the left and top and two off the right and bottom, so that grid lines do
  // not count as text or background.
  const QRect inside = row.adjusted(1, 1, -2, -2);
  long sum[3] = {0, 0, 0};
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      sum[0] += qRed(pixel);
      sum[1] += qGreen(pixel);
      sum[2] += qBlue(pixel);
    }
  }
  // At least 1, so that a rectangle with nothing inside does not lead to a division by zero.
  const long count = std::max(1LL, static_cast<long long>(inside.width()) * inside.height());
  RowColours colours;
  colours.background = qRgb(static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count),
                            static_cast<int>(sum[2] / count));
  // Below any real distance, so the first pixel is taken even when the row has one flat colour.
  int farthest = -1;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const int distance = Distance(image.pixel(x, y), colours.background);
      if (distance > farthest) {
        farthest = distance;
        colours.text = image.pixel(x, y);
      }
    }
  }
  return colours;
}

// The style the list is drawn in, and whether the list has the keyboard focus.
struct LookCase {
  const char* style;
  bool focused;
};

class ReportListLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(ReportListLook, TheSelectedRowStandsOutFromTheOthers) {
  // setStyle does not take ownership. The style is declared before the window and the list, so it
  // is destroyed after both.
  std::unique_ptr<QStyle> style(QStyleFactory::create(GetParam().style));
  ASSERT_NE(style, nullptr) << GetParam().style;
  QWidget window;
  window.setStyle(style.get());
  ReportList list(1038, {{"Allowed Domain", 300}}, QAbstractItemView::SingleSelection, &window);
  // A style set on a widget does not pass to its children, so the list needs it as well as the
  // window.
  list.setStyle(style.get());
  for (const char* domain : {"example.com", "shop.example.org", "third.example.net"}) {
    list.AppendRow({QString::fromUtf8(domain)});
  }
  window.resize(360, 160);
  list.resize(360, 160);
  window.show();
  // In single selection, making the item current also selects it. The mark is checked first, so
  // that a failure further down is about the drawing and not about the selection.
  list.setCurrentItem(list.topLevelItem(1));
  ASSERT_EQ(list.SelectionMark(), 1);
  if (GetParam().focused) {
    window.activateWindow();
    // A widget gets the keyboard focus just in an active window, so the test waits for the
    // activation before it gives the list the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list.setFocus();
    ASSERT_TRUE(list.hasFocus());
  }
  // Grabs the viewport and not the whole list, because visualItemRect gives its rectangles in the
  // viewport's coordinates.
  const QImage image = list.viewport()->grab().toImage();
  const RowColours plain = ColoursOf(image, list.visualItemRect(list.topLevelItem(0)));
  const RowColours selected = ColoursOf(image, list.visualItemRect(list.topLevelItem(1)));
  EXPECT_GE(Distance(plain.text, plain.background), 300) << "an unselected row is legible";
  // Half the distance asked of text is enough between two backgrounds: white against a grey of 205
  // per channel gives exactly 3 * 50 = 150.
  EXPECT_GE(Distance(selected.background, plain.background), 150)
      << "the selected row's background " << std::hex << selected.background
      << " against the others' " << plain.background;
  EXPECT_GE(Distance(selected.text, selected.background), 300)
      << "the selected row's text " << std::hex << selected.text << " on " << selected.background;
}

// Each style is drawn with and without focus, since a style may paint the selection of an
// unfocused list in another colour.
INSTANTIATE_TEST_SUITE_P(StylesAndFocus, ReportListLook,
                         ::testing::Values(LookCase{"Fusion", true}, LookCase{"Fusion", false},
                                           LookCase{"Windows", true}, LookCase{"Windows", false}),
                         [](const auto& info) {
                           return std::string(info.param.style) +
                                  (info.param.focused ? "Focused" : "Unfocused");
                         });

// The columns of the three pages' lists, in pixels at the Windows dialog font.
const std::vector<std::vector<ReportList::Column>> kPageColumns = {
    {{"Allowed Domain", 470}},
    {{"MIME Type Name", 210}, {"Page Extension", 230}},
    {{"Domain Name", 100}, {"Country Code", 80}, {"Original URL", 150}, {"Redirect to", 150}},
};

TEST(ReportListColumns, HeadersAreWholeAtTheFontInUseAndTheLastColumnFillsTheList) {
  for (const auto& columns : kPageColumns) {
    for (const int pixelSize : {10, 12, 16, 24}) {
      QFont font = QApplication::font();
      // The font is set on the window before the list is made as its child, so the list takes it
      // over from the start.
      font.setPixelSize(pixelSize);
      QWidget window;
      window.setFont(font);
      ReportList list(1, columns, QAbstractItemView::SingleSelection, &window);
      // The sum of the widths as given, before scaling; for the MIME type list it is 210 + 230 =
      // 440.
      int given = 0;
      for (const ReportList::Column& column : columns) given += column.width;
      // Room for the columns as Windows shows them, and 150 pixels more.
      const int wide = list.Scaled(given) + 150;
      // The list's width less its viewport's is what the frame takes up. Adding it makes the
      // viewport, not the list, exactly `wide` pixels across.
      list.resize(wide + list.width() - list.viewport()->width(), 200);
      window.show();
      // Lets the show and resize events be handled, so that the columns have their final widths
      // when they are measured.
      QApplication::processEvents();
      const std::string where =
          std::string(columns[0].header) + " at " + std::to_string(pixelSize) + " px";
      for (int i = 0; i < list.columnCount(); ++i) {
        EXPECT_GE(list.header()->sectionSize(i), list.header()->sectionSizeHint(i))
            << "header \"" << columns[i].header << "\" is cut, " << where;
        // At least the scaled width, not exactly: a long header may need more, and the last column
        // also takes the room left over.
        EXPECT_GE(list.columnWidth(i), list.Scaled(columns[i].width)) << where;
      }
      // length() is the sum of the sections, so equality means neither a gap after the last column
      // nor a part out of sight.
      EXPECT_EQ(list.header()->length(), list.viewport()->width())
          << "the last column ends at the list's edge, " << where;
    }
  }
}

// Changes the font of a list that already exists, and does so on its parent, so the list has to
// notice the inherited change and set its columns again.
TEST(ReportListColumns, WidthsGrowWithTheFont) {
  QWidget window;
  ReportList list(1, kPageColumns[1], QAbstractItemView::SingleSelection, &window);
  QFont font = QApplication::font();
  font.setPixelSize(12);
  window.setFont(font);
  const int at12 = list.columnWidth(0);
  font.setPixelSize(24);
  window.setFont(font);
  // Doubling the font should about double the column. The test asks for 1.8 times, which leaves
  // room for rounding in the font's measurements: a column of 210 must reach 378.
  EXPECT_GE(list.columnWidth(0), at12 * 18 / 10);
}

}  // namespace
}  // namespace quovara
