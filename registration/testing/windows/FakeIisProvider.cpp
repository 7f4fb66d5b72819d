// FakeIisProvider: the class object, the namespace object and the metabase's objects.
#include "registration/testing/windows/FakeIisProvider.h"

// windows.h (in the header) first: the ADSI headers need its types.
#include <iads.h>
// After iads.h: ADSI's error codes.
#include <adserr.h>

#include <cwctype>

#include "registration/testing/windows/AdsObjectStub.h"

namespace quovara::testing {
namespace {

// {5A1E7C11-1234-4C6E-9A11-223344556677}, the provider's class.
constexpr CLSID kProviderClass = {
    0x5a1e7c11, 0x1234, 0x4c6e, {0x9a, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
// Must spell the same CLSID as kProviderClass: this text goes into the registry while the class
// object is registered under the binary form, so a mismatch would make the ProgID name a class
// this process does not serve.
constexpr const char* kProviderText = "{5A1E7C11-1234-4C6E-9A11-223344556677}";
constexpr const char* kProgId = "QuovaraTest.IISNamespace";
constexpr const char* kProviderKey = "Software\\Microsoft\\ADs\\Providers\\IIS";
constexpr const char* kProgIdKey = "QuovaraTest.IISNamespace\\CLSID";
constexpr const char* kProgIdRoot = "QuovaraTest.IISNamespace";
constexpr const wchar_t* kFiltersPath = L"IIS://localhost/w3svc/Filters";

// A null pointer gives an empty string, as COM treats a null BSTR. Copying stops at the first NUL
// and keeps the low byte of each character, so ASCII passes unchanged.
std::string Narrow(const wchar_t* text) {
  std::string result;
  for (; text != nullptr && *text != 0; ++text) result += static_cast<char>(*text);
  return result;
}

std::wstring WideOf(const std::string& text) { return std::wstring(text.begin(), text.end()); }

bool SamePath(const wchar_t* a, const wchar_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
  }
  return *a == *b;
}

// IDispatch's four calls, which the tests never make, and a counted IUnknown over `Self`'s
// QueryInterface.
template <typename Interface>
class Unimplemented : public Interface {
 public:
  ULONG WINAPI AddRef() override { return static_cast<ULONG>(++count_); }
  // The count is copied to `left` first, because count_ is gone once the object has deleted
  // itself.
  ULONG WINAPI Release() override {
    const long left = --count_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT WINAPI GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT WINAPI GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT WINAPI GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
    return E_NOTIMPL;
  }
  // Release deletes through this class, so the destructor must be virtual for a derived object to
  // be destroyed whole.
  virtual ~Unimplemented() = default;

 private:
  // Starts at 1: whoever calls new owns that first reference.
  long count_ = 1;
};

// The container (empty `name`) or one child, over the metabase.
class MetabaseEntry : public AdsObjectStub {
 public:
  MetabaseEntry(FakeMetabase& metabase, std::string name, std::string className)
      : AdsObjectStub(name.empty()),
        metabase_(metabase),
        name_(std::move(name)),
        className_(std::move(className)) {}

  // IADs
  HRESULT WINAPI SetInfo() override {
    FakeMetabase::Properties* stored = Stored();
    // Reached for a child that Create made, or one deleted since this entry was opened; indexing
    // `children` inserts it.
    if (stored == nullptr && !name_.empty()) {
      stored = &metabase_.children[name_].properties;
      metabase_.children[name_].className = className_;
    }
    if (stored == nullptr) return E_ADS_OBJECT_UNBOUND;
    // Cached values go over the stored ones key by key; keys that were not put stay as they were.
    for (const auto& [key, value] : pending_) (*stored)[key] = value;
    pending_.clear();
    return S_OK;
  }
  // The object's own cached Put wins over the stored value, so a caller reads back what it put
  // before SetInfo, while another entry for the same child still sees the old value. When the key
  // is in neither place, `value` is left untouched.
  HRESULT WINAPI Get(BSTR name, VARIANT* value) override {
    const std::string key = Narrow(name);
    const FakeMetabase::Value* found = nullptr;
    if (auto cached = pending_.find(key); cached != pending_.end()) found = &cached->second;
    const FakeMetabase::Properties* stored = Stored();
    if (found == nullptr && stored != nullptr) {
      if (auto it = stored->find(key); it != stored->end()) found = &it->second;
    }
    if (found == nullptr) return E_ADS_PROPERTY_NOT_FOUND;
    VariantInit(value);
    if (const auto* text = std::get_if<std::string>(found)) {
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocString(WideOf(*text).c_str());
    } else {
      value->vt = VT_I4;
      value->lVal = std::get<long>(*found);
    }
    return S_OK;
  }
  // Takes just the two types FakeMetabase::Value can hold; a VT_BOOL or VT_I2, say, is refused and
  // not converted.
  HRESULT WINAPI Put(BSTR name, VARIANT value) override {
    if (value.vt == VT_BSTR) {
      pending_[Narrow(name)] = Narrow(value.bstrVal);
    } else if (value.vt == VT_I4) {
      pending_[Narrow(name)] = static_cast<long>(value.lVal);
    } else {
      return E_ADS_CANT_CONVERT_DATATYPE;
    }
    return S_OK;
  }

  // IADsContainer
  HRESULT WINAPI GetObject(BSTR className, BSTR name, IDispatch** object) override {
    *object = nullptr;
    // The class must match as well as the name. The entry returned is a new one with an empty
    // cache, so two callers share just what SetInfo has stored.
    const auto found = metabase_.children.find(Narrow(name));
    if (found == metabase_.children.end() || found->second.className != Narrow(className))
      return E_ADS_UNKNOWN_OBJECT;
    *object = static_cast<IADs*>(new MetabaseEntry(metabase_, Narrow(name), Narrow(className)));
    return S_OK;
  }
  HRESULT WINAPI Create(BSTR className, BSTR name, IDispatch** object) override {
    *object = nullptr;
    // Nothing is inserted here, so the name stays free until the new entry's SetInfo.
    if (metabase_.children.count(Narrow(name)) != 0) return E_ADS_OBJECT_EXISTS;
    *object = static_cast<IADs*>(new MetabaseEntry(metabase_, Narrow(name), Narrow(className)));
    return S_OK;
  }
  HRESULT WINAPI Delete(BSTR className, BSTR name) override {
    const auto found = metabase_.children.find(Narrow(name));
    if (found == metabase_.children.end() || found->second.className != Narrow(className))
      return E_ADS_UNKNOWN_OBJECT;
    metabase_.children.erase(found);
    return S_OK;
  }

 private:
  // The stored properties of this entry; null for a child not yet stored.
  FakeMetabase::Properties* Stored() {
    // Looked up anew at each use and not kept, since a Delete through the container may erase the
    // child in between.
    if (name_.empty()) return &metabase_.container;
    const auto found = metabase_.children.find(name_);
    return found == metabase_.children.end() ? nullptr : &found->second.properties;
  }

  FakeMetabase& metabase_;
  std::string name_;
  std::string className_;
  FakeMetabase::Properties pending_;
};

// The namespace object ADsGetObject asks for: it opens the filters container.
class Namespace : public Unimplemented<IADsOpenDSObject> {
 public:
  explicit Namespace(FakeMetabase& metabase) : metabase_(metabase) {}
  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    if (iid != IID_IADsOpenDSObject && iid != IID_IDispatch && iid != IID_IUnknown)
      return E_NOINTERFACE;
    *object = static_cast<IADsOpenDSObject*>(this);
    AddRef();
    return S_OK;
  }
  // The user name, password and flags are ignored; the path alone decides. The empty name given to
  // the entry is what makes it the container.
  HRESULT WINAPI OpenDSObject(BSTR path, BSTR, BSTR, LONG, IDispatch** object) override {
    *object = nullptr;
    if (!SamePath(path, kFiltersPath)) return E_ADS_BAD_PATHNAME;
    *object = static_cast<IADs*>(new MetabaseEntry(metabase_, "", "IIsFilters"));
    return S_OK;
  }

 private:
  FakeMetabase& metabase_;
};

// Does its own counting: IClassFactory derives from IUnknown directly, and Unimplemented overrides
// IDispatch methods it does not have.
class Factory : public IClassFactory {
 public:
  explicit Factory(FakeMetabase& metabase) : metabase_(metabase) {}
  virtual ~Factory() = default;
  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    if (iid != IID_IClassFactory && iid != IID_IUnknown) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG WINAPI AddRef() override { return static_cast<ULONG>(++count_); }
  ULONG WINAPI Release() override {
    const long left = --count_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT WINAPI CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* made = new Namespace(metabase_);
    // The object is born with one reference and QueryInterface adds the caller's, so Release
    // leaves one. If the interface is refused, the same Release takes the count from 1 to 0 and
    // deletes the object.
    const HRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
  }
  HRESULT WINAPI LockServer(BOOL) override { return S_OK; }

 private:
  FakeMetabase& metabase_;
  long count_ = 1;
};

bool SetDefault(HKEY root, const char* path, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The null name sets the key's default value, and the size counts the closing NUL, as REG_SZ
  // requires.
  const LONG result = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                     static_cast<DWORD>(std::string(value).size() + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

}  // namespace

FakeIisProvider::FakeIisProvider(FakeMetabase& metabase) {
  if (!SetDefault(HKEY_LOCAL_MACHINE, kProviderKey, kProgId) ||
      !SetDefault(HKEY_CLASSES_ROOT, kProgIdKey, kProviderText))
    return;
  // This reference is the provider's own, given up in the destructor. `metabase` is kept by
  // reference down to the entries, so it must outlive them.
  factory_ = new Factory(metabase);
  if (FAILED(CoRegisterClassObject(kProviderClass, factory_, CLSCTX_INPROC_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie_)))
    cookie_ = 0;
}

FakeIisProvider::~FakeIisProvider() {
  // Revoked first, so COM hands out no new factory while the rest is taken down.
  if (cookie_ != 0) CoRevokeClassObject(cookie_);
  if (factory_ != nullptr) factory_->Release();
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProviderKey);
  // The CLSID key goes before its parent, because RegDeleteKeyA refuses a key that still has
  // subkeys.
  RegDeleteKeyA(HKEY_CLASSES_ROOT, kProgIdKey);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, kProgIdRoot);
}

}  // namespace quovara::testing
