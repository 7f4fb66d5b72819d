// AdsiSuite: AdsiObject, the IIS 6 metabase through ADSI, run under Wine. The registration's
// calls go to test doubles of the filters container and its IIsFilter children (COM
// objects with IADs and IADsContainer that record each call), bound through AdsiObject's
// binder, so the calls, their arguments, their value types and the releases are checked;
// then the real ADsGetObject on the metabase path, which fails under Wine as there is no
// IIS provider for ADSI (where IIS 6's metabase cannot be reached, IsIIS6Available is
// false).
//
//   AdsiSuite.exe NAME FOLDER
//
// prints one "PASS case" or "FAIL case: why" line per case and last "NAME: SUITE PASSED"
// only when all passed (FOLDER is not used).
#include <windows.h>
// windows.h first: the ADSI header needs its types.
#include <iads.h>
// After iads.h: ADSI's error codes.
#include <adserr.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/SuiteTally.h"
#include "registration/AdsiObject_win32.h"
#include "registration/testing/windows/AdsObjectStub.h"

namespace quovara {
namespace {

constexpr const char* kFiltersPath = "IIS://localhost/w3svc/Filters";

std::string Narrow(const wchar_t* text) {
  std::string result;
  for (; text != nullptr && *text != 0; ++text) result += static_cast<char>(*text);
  return result;
}

// What the doubles were asked, one line a call, and how many references are held.
struct Record {
  std::vector<std::string> calls;
  int references = 0;
  std::map<std::string, std::string> children;  // name -> class, the container's children
};

// A double of one ADSI object: the container (IADsContainer and IADs) or a child (IADs).
// Get answers from its property map; what is not there fails as ADSI's missing property.
class FakeAds : public testing::AdsObjectStub {
 public:
  FakeAds(Record& record, std::string label, bool container)
      : AdsObjectStub(container), record_(record), label_(std::move(label)) {
    ++record_.references;
  }

  std::map<std::string, VARIANT> properties;

  HRESULT WINAPI SetInfo() override {
    Note("SetInfo");
    return S_OK;
  }
  HRESULT WINAPI Get(BSTR name, VARIANT* value) override {
    Note("Get " + Narrow(name));
    const auto found = properties.find(Narrow(name));
    if (found == properties.end()) return E_ADS_PROPERTY_NOT_FOUND;
    VariantInit(value);
    return VariantCopy(value, &found->second);
  }
  HRESULT WINAPI Put(BSTR name, VARIANT value) override {
    std::string line = "Put " + Narrow(name);
    if (value.vt == VT_BSTR) {
      line += " BSTR " + Narrow(value.bstrVal);
    } else if (value.vt == VT_I4) {
      line += " I4 " + std::to_string(value.lVal);
    } else {
      line += " type " + std::to_string(value.vt);
    }
    Note(line);
    return S_OK;
  }

  // IADsContainer
  HRESULT WINAPI GetObject(BSTR className, BSTR name, IDispatch** object) override {
    Note("GetObject " + Narrow(className) + " " + Narrow(name));
    *object = nullptr;
    const auto found = record_.children.find(Narrow(name));
    if (found == record_.children.end() || found->second != Narrow(className))
      return E_ADS_UNKNOWN_OBJECT;
    *object = static_cast<IADs*>(new FakeAds(record_, Narrow(name), false));
    return S_OK;
  }
  HRESULT WINAPI Create(BSTR className, BSTR name, IDispatch** object) override {
    Note("Create " + Narrow(className) + " " + Narrow(name));
    record_.children[Narrow(name)] = Narrow(className);
    *object = static_cast<IADs*>(new FakeAds(record_, Narrow(name), false));
    return S_OK;
  }
  HRESULT WINAPI Delete(BSTR className, BSTR name) override {
    Note("Delete " + Narrow(className) + " " + Narrow(name));
    return record_.children.erase(Narrow(name)) == 1 ? S_OK : E_ADS_UNKNOWN_OBJECT;
  }

 private:
  void Referenced(int change) override { record_.references += change; }
  void Note(const std::string& call) { record_.calls.push_back(label_ + ": " + call); }

  Record& record_;
  std::string label_;
};

VARIANT TextVariant(const wchar_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text);
  return value;
}

// A binder that hands out a new container double (holding FilterLoadOrder "A,B" and, with
// `child`, one IIsFilter child) for the metabase path and notes what it was asked.
AdsiObject::Binder FakeBinder(Record& record, bool child) {
  return [&record, child](LPCWSTR path, REFIID iid, void** object) -> HRESULT {
    record.calls.push_back("ADsGetObject " + Narrow(path) +
                           (iid == IID_IADsContainer ? " IADsContainer" : " another interface"));
    auto* container = new FakeAds(record, "container", true);
    container->properties["FilterLoadOrder"] = TextVariant(L"A,B");
    if (child) record.children["QuovaraFilter.dll"] = "IIsFilter";
    const HRESULT result = container->QueryInterface(iid, object);
    container->Release();
    return result;
  };
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// The checks of one sequence: the calls made, and every reference released at the end.
std::string Check(const Record& record, const std::vector<std::string>& expected) {
  if (record.calls != expected) return "the calls were" + Joined(record.calls);
  if (record.references != 0) return std::to_string(record.references) + " references held";
  return "";
}

// The installation's calls: bind, read and extend the load order, open the child (or
// create it where GetObject yields nothing), put its three properties, commit.
void InstallsThroughTheDoubles(SuiteTally& tally) {
  for (const bool existing : {false, true}) {
    Record record;
    {
      auto container = AdsiObject::Bind(kFiltersPath, FakeBinder(record, existing));
      MetabaseValue order;
      if (container != nullptr && container->Get("FilterLoadOrder", order)) {
        container->Put("FilterLoadOrder", std::get<std::string>(order) + ",QuovaraFilter.dll");
        static_cast<void>(container->SetInfo());  // the double accepts it; the call counts
      }
      auto child =
          container == nullptr ? nullptr : container->GetObject("IIsFilter", "QuovaraFilter.dll");
      if (child == nullptr && container != nullptr)
        child = container->Create("IIsFilter", "QuovaraFilter.dll");
      if (child != nullptr) {
        child->Put("FilterPath", std::string("C:\\Quovara\\QuovaraFilter.dll"));
        child->Put("FilterDescription", std::string("QuovaraFilter.dll"));
        child->Put("FilterFlags", MetabaseValue(uint32_t{0x20000}));
        static_cast<void>(child->SetInfo());
      }
    }
    std::vector<std::string> expected = {
        "ADsGetObject IIS://localhost/w3svc/Filters IADsContainer",
        "container: Get FilterLoadOrder",
        "container: Put FilterLoadOrder BSTR A,B,QuovaraFilter.dll",
        "container: SetInfo",
        "container: GetObject IIsFilter QuovaraFilter.dll",
    };
    if (!existing) expected.push_back("container: Create IIsFilter QuovaraFilter.dll");
    for (const char* call :
         {"Put FilterPath BSTR C:\\Quovara\\QuovaraFilter.dll",
          "Put FilterDescription BSTR QuovaraFilter.dll", "Put FilterFlags I4 131072", "SetInfo"})
      expected.push_back(std::string("QuovaraFilter.dll: ") + call);
    tally.Report(
        std::string("Adsi/Install") + (existing ? "OpensTheExistingChild" : "CreatesTheChild"),
        Check(record, expected));
  }
}

// The removal's calls, and the answers of a missing property, child and container.
void RemovesAndReportsMisses(SuiteTally& tally) {
  Record record;
  std::string why;
  {
    auto container = AdsiObject::Bind(kFiltersPath, FakeBinder(record, true));
    MetabaseValue value;
    if (container == nullptr) why = "Bind failed";
    if (why.empty() && container->Get("FilterFlags", value)) why = "a missing property reads";
    if (why.empty() && !container->Delete("IIsFilter", "QuovaraFilter.dll")) why = "Delete failed";
    if (why.empty() && container->Delete("IIsFilter", "QuovaraFilter.dll"))
      why = "a second Delete succeeded";
    if (why.empty() && container->GetObject("IIsFilter", "QuovaraFilter.dll") != nullptr)
      why = "the deleted child opens";
  }
  if (why.empty()) {
    why = Check(record, {
                            "ADsGetObject IIS://localhost/w3svc/Filters IADsContainer",
                            "container: Get FilterFlags",
                            "container: Delete IIsFilter QuovaraFilter.dll",
                            "container: Delete IIsFilter QuovaraFilter.dll",
                            "container: GetObject IIsFilter QuovaraFilter.dll",
                        });
  }
  tally.Report("Adsi/DeleteAndMisses", why);

  why.clear();
  const AdsiObject::Binder refusing = [](LPCWSTR, REFIID, void** object) -> HRESULT {
    *object = nullptr;
    return E_ADS_BAD_PATHNAME;
  };
  if (AdsiObject::Bind(kFiltersPath, refusing) != nullptr) why = "a refused binding binds";
  tally.Report("Adsi/RefusedBindingIsNone", why);
}

// The real ADSI: Wine has no IIS provider, so the metabase path cannot be bound there.
void RealBindingFailsUnderWine(SuiteTally& tally) {
  AdsiObject::Session session;
  std::string why;
  if (!session.ok()) why = "CoInitialize failed";
  if (why.empty() && AdsiObject::Bind(kFiltersPath) != nullptr)
    why = "IIS://localhost/w3svc/Filters binds under Wine";
  tally.Report("Adsi/NoIis6MetabaseUnderWine", why);
}

}  // namespace
}  // namespace quovara

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: AdsiSuite NAME FOLDER\n");
    return 2;
  }
  quovara::SuiteTally tally;
  quovara::InstallsThroughTheDoubles(tally);
  quovara::RemovesAndReportsMisses(tally);
  quovara::RealBindingFailsUnderWine(tally);
  return tally.Finish(argv[1]);
}
