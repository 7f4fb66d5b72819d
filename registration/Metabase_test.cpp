// Tests of the IIS 6 metabase stand-in: the store file format, the ADSI-like calls over
// it, and the C listing that the web server host reads it with.
#include "registration/Metabase.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include "platform/testing/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "registration/Iis6FilterList.h"
#include "registration/MetabaseStore.h"

namespace quovara {
namespace {

namespace fs = std::filesystem;

class MetabaseTest : public ::testing::Test {
 protected:
  void WriteStore(const std::string& text) { testing::WriteFile(store_, text); }
  std::string ReadStore() { return testing::ReadFile(store_); }
  std::unique_ptr<Metabase> BindFilters() { return Metabase::Bind(Metabase::kFiltersPath, store_); }

  testing::TempFolder temp_{"metabase"};
  std::string root_ = temp_.path();
  std::string store_ = temp_.File("MetaBase.txt");
};

std::string TextOf(const Metabase& object, const std::string& name) {
  MetabaseValue value;
  if (!object.Get(name, value)) return "<missing>";
  const std::string* text = std::get_if<std::string>(&value);
  return text != nullptr ? *text : "<number>";
}

TEST_F(MetabaseTest, StoreTextRoundTripsTextsAndNumbers) {
  MetabaseStore store;
  store.container.Set("FilterLoadOrder", std::string("a, b"));
  store.children.push_back({"IIsFilter", "My Filter.so", {}});
  store.children.back().Set("FilterPath", std::string("/opt/a\\b\nc\rd"));
  store.children.back().Set("FilterFlags", uint32_t{131072});
  const std::string text = store.Serialize();
  EXPECT_EQ(text,
            "; IIS 6 metabase: IIS://localhost/w3svc/Filters and its filters.\n"
            "FilterLoadOrder=S:a, b\n"
            "[IIsFilter My Filter.so]\n"
            "FilterPath=S:/opt/a\\\\b\\nc\\rd\n"
            "FilterFlags=I:131072\n");
  MetabaseStore parsed;
  ASSERT_TRUE(parsed.Parse(text).ok());
  EXPECT_EQ(parsed.Serialize(), text);
  ASSERT_NE(parsed.FindChild("my filter.SO"), nullptr);
  EXPECT_EQ(std::get<std::string>(parsed.FindChild("My Filter.so")->Find("filterpath")->value),
            "/opt/a\\b\nc\rd");
}

TEST_F(MetabaseTest, MalformedStoresAreRefused) {
  const char* texts[] = {
      "FilterLoadOrder=X:1\n",       "FilterLoadOrder\n",   "[IIsFilter]\n",
      "[IIsFilter name\n",           "FilterFlags=I:12x\n", "FilterFlags=I:\n",
      "FilterPath=S:a\\q\n",         "FilterPath=S:a\\\n",  "=S:x\n",
      "FilterFlags=I:99999999999\n",
  };
  for (const char* text : texts) {
    MetabaseStore store;
    EXPECT_FALSE(store.Parse(text).ok()) << text;
    WriteStore(text);
    EXPECT_EQ(BindFilters(), nullptr) << text;
    EXPECT_EQ(
        quovara_iis6_list_filters(
            store_.c_str(), [](const char*, const char*, void*) { return 0; }, nullptr, nullptr),
        -1)
        << text;
  }
}

TEST_F(MetabaseTest, BindsOnlyTheFiltersContainerOfAnExistingStore) {
  EXPECT_EQ(BindFilters(), nullptr);  // no store: no IIS 6 on this machine
  ASSERT_TRUE(Metabase::CreateStore(store_).ok());
  auto container = Metabase::Bind("iis://LOCALHOST/W3SVC/filters", store_);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(TextOf(*container, "FilterLoadOrder"), "");
  EXPECT_EQ(Metabase::Bind("IIS://localhost/w3svc/1/Root", store_), nullptr);
  EXPECT_EQ(Metabase::Bind(Metabase::kFiltersPath, root_), nullptr);  // a folder
  WriteStore("FilterLoadOrder=S:keep\n");
  EXPECT_TRUE(Metabase::CreateStore(store_).ok());  // an existing store stays as it is
  EXPECT_EQ(ReadStore(), "FilterLoadOrder=S:keep\n");
}

TEST_F(MetabaseTest, SetInfoWritesOnlyWhatThisObjectPut) {
  WriteStore("FilterLoadOrder=S:a\nOther=I:1\n");
  auto first = BindFilters();
  auto second = BindFilters();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->Put("FilterLoadOrder", std::string("a,b")));
  EXPECT_TRUE(second->Put("Other", uint32_t{2}));
  EXPECT_FALSE(second->Put("bad=name", uint32_t{2}));
  EXPECT_EQ(ReadStore(), "FilterLoadOrder=S:a\nOther=I:1\n");  // nothing before SetInfo
  EXPECT_TRUE(first->SetInfo().ok());
  EXPECT_TRUE(second->SetInfo().ok());
  auto fresh = BindFilters();
  EXPECT_EQ(TextOf(*fresh, "FilterLoadOrder"), "a,b");
  MetabaseValue other;
  ASSERT_TRUE(fresh->Get("other", other));
  EXPECT_EQ(std::get<uint32_t>(other), 2u);
}

TEST_F(MetabaseTest, ChildrenAreCreatedAtSetInfoAndDeletedAtOnce) {
  WriteStore("FilterLoadOrder=S:\n[IIsWebService Taken.so]\n");
  auto container = BindFilters();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetObject("IIsFilter", "Q.so"), nullptr);
  auto created = container->Create("IIsFilter", "Q.so");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(container->GetObject("IIsFilter", "Q.so"), nullptr);  // not stored yet
  created->Put("FilterPath", std::string("/opt/Q.so"));
  ASSERT_TRUE(created->SetInfo().ok());
  auto opened = container->GetObject("iisfilter", "q.SO");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(TextOf(*opened, "FilterPath"), "/opt/Q.so");
  EXPECT_EQ(opened->GetObject("IIsFilter", "Q.so"), nullptr);  // children have no children

  // A name taken by an object of another class can be neither opened nor created.
  EXPECT_EQ(container->GetObject("IIsFilter", "Taken.so"), nullptr);
  EXPECT_EQ(container->Create("IIsFilter", "Taken.so"), nullptr);
  EXPECT_EQ(container->Create("IIsFilter", "Q.so"), nullptr);
  EXPECT_EQ(container->Create("IIsFilter", "bad]name"), nullptr);

  EXPECT_FALSE(container->Delete("IIsWebService", "Q.so"));
  EXPECT_TRUE(container->Delete("IIsFilter", "Q.so"));
  EXPECT_FALSE(container->Delete("IIsFilter", "Q.so"));
  EXPECT_EQ(container->GetObject("IIsFilter", "Q.so"), nullptr);
  EXPECT_TRUE(opened->SetInfo().IsNotFound());  // its object is gone
}

// Store edits change only the lines of what they edit: operators' comments, blank lines,
// line breaks and spellings elsewhere stay byte for byte.
TEST(MetabaseStoreEditTest, SetInTextChangesOnlyTheEditedLines) {
  using Props = std::vector<MetabaseProperty>;
  const struct {
    const char* label;
    std::string before;
    std::string child;  // empty: the container
    Props properties;
    bool create;
    bool done;
    std::string after;
  } cases[] = {
      {"a container value among comments and blank lines",
       "; operator's note\n\nFilterLoadOrder=S:a\n; tail\n[IIsFilter X]\nFilterPath=S:/x\n",
       "",
       {{"FilterLoadOrder", std::string("a,Q")}},
       false,
       true,
       "; operator's note\n\nFilterLoadOrder=S:a,Q\n; tail\n[IIsFilter X]\nFilterPath=S:/x\n"},
      {"a new container property goes before the first section",
       "; c\n[IIsFilter X]\n",
       "",
       {{"New", uint32_t{1}}},
       false,
       true,
       "; c\nNew=I:1\n[IIsFilter X]\n"},
      {"a new line ends as the text's lines do",
       "; c\r\nA=S:1\r\n\r\n",
       "",
       {{"B", std::string("2")}},
       false,
       true,
       "; c\r\nA=S:1\r\nB=S:2\r\n\r\n"},
      {"the last line without a break",
       "A=S:1",
       "",
       {{"B", uint32_t{2}}},
       false,
       true,
       "A=S:1\nB=I:2\n"},
      {"a property given twice: its last line counts",
       "A=S:1\nA=S:2\n",
       "",
       {{"a", std::string("3")}},
       false,
       true,
       "A=S:1\nA=S:3\n"},
      {"the name keeps its spelling",
       "filterloadorder=S:a\n",
       "",
       {{"FilterLoadOrder", std::string("b\\c\n")}},
       false,
       true,
       "filterloadorder=S:b\\\\c\\n\n"},
      {"a child's lines, with a comment and blank lines",
       "[IIsFilter Q]\n; the path:\nFilterPath=S:/old\n\n[IIsFilter R]\nFilterPath=S:/r\n",
       "q",
       {{"FilterPath", std::string("/new")}, {"FilterFlags", uint32_t{4}}},
       false,
       true,
       "[IIsFilter Q]\n; the path:\nFilterPath=S:/new\nFilterFlags=I:4\n\n[IIsFilter R]\n"
       "FilterPath=S:/r\n"},
      {"a child without properties",
       "[IIsFilter Q]\n; none\n",
       "Q",
       {{"FilterPath", std::string("/q")}},
       false,
       true,
       "[IIsFilter Q]\nFilterPath=S:/q\n; none\n"},
      {"a new child at the end of a text without a final break",
       "; x\nFilterLoadOrder=S:a",
       "Q",
       {{"FilterPath", std::string("/q")}, {"FilterFlags", uint32_t{1}}},
       true,
       true,
       "; x\nFilterLoadOrder=S:a\n[IIsFilter Q]\nFilterPath=S:/q\nFilterFlags=I:1\n"},
      {"a malformed store",
       "FilterLoadOrder=S:a\ngarbage\n",
       "",
       {{"A", uint32_t{1}}},
       false,
       false,
       "FilterLoadOrder=S:a\ngarbage\n"},
      {"a missing child",
       "[IIsFilter R]\n",
       "Q",
       {{"A", uint32_t{1}}},
       false,
       false,
       "[IIsFilter R]\n"},
      {"a child that exists cannot be created",
       "[IIsFilter Q]\n",
       "q",
       {},
       true,
       false,
       "[IIsFilter Q]\n"},
      {"a child of another class",
       "[IIsWebService Q]\n",
       "Q",
       {{"A", uint32_t{1}}},
       false,
       false,
       "[IIsWebService Q]\n"},
      {"a text with a zero byte",
       "A=S:1\n",
       "",
       {{"A", std::string("a\0b", 3)}},
       false,
       false,
       "A=S:1\n"},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    EXPECT_EQ(MetabaseStore::SetInText(text, "IIsFilter", c.child, c.properties, c.create), c.done)
        << c.label;
    EXPECT_EQ(text, c.after) << c.label;
  }
}

TEST(MetabaseStoreEditTest, DeleteInTextRemovesOnlyTheChildsOwnLines) {
  const struct {
    const char* label;
    std::string before;
    std::string className, name;
    bool done;
    std::string after;
  } cases[] = {
      {"comments and blank lines inside and around stay",
       "; head\n[IIsFilter A]\nFilterPath=S:/a\n; about Q\n[IIsFilter Q]\n; Q's path\n"
       "FilterPath=S:/q\n\nFilterFlags=I:1\n; tail\n[IIsFilter B]\n",
       "IIsFilter", "q", true,
       "; head\n[IIsFilter A]\nFilterPath=S:/a\n; about Q\n; Q's path\n\n; tail\n[IIsFilter B]\n"},
      {"the last child, its last line without a break", "A=S:1\r\n[IIsFilter Q]\r\nP=I:1",
       "iisfilter", "Q", true, "A=S:1\r\n"},
      {"names that contain the child's are not it",
       "[IIsFilter Q.so.old]\n[IIsFilter MyQ.so]\n[IIsFilter Q.so]\nP=I:1\n", "IIsFilter", "Q.so",
       true, "[IIsFilter Q.so.old]\n[IIsFilter MyQ.so]\n"},
      {"only the first of two sections of the name", "[IIsFilter Q]\nP=I:1\n[IIsFilter Q]\nP=I:2\n",
       "IIsFilter", "Q", true, "[IIsFilter Q]\nP=I:2\n"},
      {"another class", "[IIsWebService Q]\n", "IIsFilter", "Q", false, "[IIsWebService Q]\n"},
      {"no such child", "[IIsFilter R]\n", "IIsFilter", "Q", false, "[IIsFilter R]\n"},
      {"a malformed store", "[IIsFilter Q]\nP =I:1\n", "IIsFilter", "Q", false,
       "[IIsFilter Q]\nP =I:1\n"},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    EXPECT_EQ(MetabaseStore::DeleteInText(text, c.className, c.name), c.done) << c.label;
    EXPECT_EQ(text, c.after) << c.label;
  }
}

// Through the ADSI-like calls: a child created and deleted again, and a value put back,
// leave an operator's store as it was, byte for byte.
TEST_F(MetabaseTest, AnEditAndItsUndoLeaveTheStoreAsItWas) {
  const std::string original =
      "; IIS 6 filters, kept by hand\r\n\r\nFilterLoadOrder=S:sspifilt\r\n\r\n"
      "; the SSPI filter\r\n[IIsFilter sspifilt]\r\nFilterPath=S:C:\\\\sspifilt.dll\r\n";
  WriteStore(original);
  auto container = BindFilters();
  ASSERT_NE(container, nullptr);
  ASSERT_TRUE(container->Put("FilterLoadOrder", std::string("sspifilt,Q.so")));
  ASSERT_TRUE(container->SetInfo().ok());
  auto child = container->Create("IIsFilter", "Q.so");
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(child->Put("FilterPath", std::string("/opt/Q.so")));
  ASSERT_TRUE(child->SetInfo().ok());
  EXPECT_EQ(ReadStore(),
            "; IIS 6 filters, kept by hand\r\n\r\nFilterLoadOrder=S:sspifilt,Q.so\r\n\r\n"
            "; the SSPI filter\r\n[IIsFilter sspifilt]\r\nFilterPath=S:C:\\\\sspifilt.dll\r\n"
            "[IIsFilter Q.so]\r\nFilterPath=S:/opt/Q.so\r\n");
  ASSERT_TRUE(container->Delete("IIsFilter", "Q.so"));
  ASSERT_TRUE(container->Put("FilterLoadOrder", std::string("sspifilt")));
  ASSERT_TRUE(container->SetInfo().ok());
  EXPECT_EQ(ReadStore(), original);
}

using Listed = std::vector<std::pair<std::string, std::string>>;

int Collect(const char* name, const char* path, void* ctx) {
  static_cast<Listed*>(ctx)->emplace_back(name, path);
  return 0;
}

TEST_F(MetabaseTest, CListingFollowsTheLoadOrder) {
  MetabaseStore store;
  store.container.Set("FilterLoadOrder",
                      std::string(" B.so ,a.so,,none.so,nopath.so,A.so,numeric.so"));
  store.children = {
      {"IIsFilter", "A.so", {{"FilterPath", std::string("/lib/A.so")}}},
      {"IIsFilter", "B.so", {{"FilterPath", std::string("/lib/B\nx.so")}}},
      {"IIsFilter", "nopath.so", {{"FilterDescription", std::string("d")}}},
      {"IIsFilter", "numeric.so", {{"FilterPath", uint32_t{7}}}},
      {"IIsWebService", "none.so", {{"FilterPath", std::string("/lib/none.so")}}},
  };
  ASSERT_TRUE(store.Save(store_).ok());
  Listed listed;
  EXPECT_EQ(quovara_iis6_list_filters(store_.c_str(), Collect, &listed, nullptr), 2);
  EXPECT_EQ(listed, (Listed{{"B.so", "/lib/B\nx.so"}, {"A.so", "/lib/A.so"}}));

  int calls = 0;
  auto stopAtFirst = [](const char*, const char*, void* ctx) { return ++*static_cast<int*>(ctx); };
  EXPECT_EQ(quovara_iis6_list_filters(store_.c_str(), stopAtFirst, &calls, nullptr), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(quovara_iis6_list_filters((root_ + "/missing").c_str(), Collect, &listed, nullptr), -1);
}

TEST_F(MetabaseTest, DefaultStoreLiesUnderTheRoot) {
  setenv("QUOVARA_ROOT", (root_ + "/").c_str(), 1);
  const std::string expected = root_ + "/etc/quovara/system/inetsrv/MetaBase.txt";
  EXPECT_EQ(MetabaseStore::DefaultPath(), expected);
  char path[4096];
  EXPECT_EQ(quovara_iis6_store_path(path, sizeof path), static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(path), expected);
  EXPECT_EQ(quovara_iis6_store_path(path, expected.size()), -1);  // no room for the zero
  ASSERT_TRUE(Metabase::CreateStore().ok());
  Listed listed;
  EXPECT_EQ(quovara_iis6_list_filters(nullptr, Collect, &listed, nullptr), 0);
  unsetenv("QUOVARA_ROOT");
}

}  // namespace
}  // namespace quovara
