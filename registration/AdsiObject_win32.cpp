// AdsiObject: the IADs and IADsContainer calls, with the texts turned into BSTRs of the
// system's code page and back.
#include "registration/AdsiObject_win32.h"

#include <adshlp.h>
#include <oleauto.h>

#include <vector>

namespace quovara {
namespace {

// A new BSTR of a text in the system's code page (the caller frees it), or null.
BSTR NewBstr(const std::string& text) {
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  BSTR value = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (value != nullptr) MultiByteToWideChar(CP_ACP, 0, text.data(), size, value, length);
  return value;
}

// One BSTR of a text, freed with the object.
class Bstr {
 public:
  explicit Bstr(const std::string& text) : value_(NewBstr(text)) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

std::string TextOf(BSTR text) {
  const int length = static_cast<int>(SysStringLen(text));
  const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

}  // namespace

AdsiObject::Session::Session() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}

AdsiObject::Session::~Session() {
  if (ok_) CoUninitialize();
}

std::unique_ptr<AdsiObject> AdsiObject::Bind(const std::string& adsPath) {
  return Bind(adsPath, [](LPCWSTR path, REFIID iid, void** object) {
    return ADsGetObject(path, iid, object);
  });
}

std::unique_ptr<AdsiObject> AdsiObject::Bind(const std::string& adsPath, const Binder& binder) {
  const Bstr path(adsPath);
  void* container = nullptr;
  if (path.get() == nullptr || FAILED(binder(path.get(), IID_IADsContainer, &container)) ||
      container == nullptr)
    return nullptr;
  auto* bound = static_cast<IADsContainer*>(container);
  void* ads = nullptr;
  if (FAILED(bound->QueryInterface(IID_IADs, &ads)) || ads == nullptr) {
    bound->Release();
    return nullptr;
  }
  return std::unique_ptr<AdsiObject>(new AdsiObject(static_cast<IADs*>(ads), bound));
}

AdsiObject::~AdsiObject() {
  if (container_ != nullptr) container_->Release();
  ads_->Release();
}

bool AdsiObject::Get(const std::string& name, MetabaseValue& value) const {
  const Bstr property(name);
  VARIANT result;
  VariantInit(&result);
  if (FAILED(ads_->Get(property.get(), &result))) return false;
  bool known = true;
  switch (result.vt) {
    case VT_BSTR:
      value = TextOf(result.bstrVal);
      break;
    case VT_I4:
      value = static_cast<uint32_t>(result.lVal);
      break;
    case VT_UI4:
      value = static_cast<uint32_t>(result.ulVal);
      break;
    default:
      known = false;
  }
  VariantClear(&result);
  return known;
}

bool AdsiObject::Put(const std::string& name, const MetabaseValue& value) {
  const Bstr property(name);
  VARIANT argument;
  VariantInit(&argument);
  if (const auto* text = std::get_if<std::string>(&value)) {
    argument.vt = VT_BSTR;
    argument.bstrVal = NewBstr(*text);
    if (argument.bstrVal == nullptr) return false;
  } else {
    argument.vt = VT_I4;
    argument.lVal = static_cast<LONG>(std::get<uint32_t>(value));
  }
  const HRESULT result = ads_->Put(property.get(), argument);
  VariantClear(&argument);
  return SUCCEEDED(result);
}

Status AdsiObject::SetInfo() {
  const HRESULT result = ads_->SetInfo();
  if (SUCCEEDED(result)) return Status::OK();
  return Status::IOError("IADs::SetInfo failed with HRESULT " +
                         std::to_string(static_cast<unsigned long>(result)));
}

std::unique_ptr<AdsiObject> AdsiObject::FromDispatch(HRESULT result, IDispatch* object) {
  if (FAILED(result) || object == nullptr) return nullptr;
  void* ads = nullptr;
  const HRESULT query = object->QueryInterface(IID_IADs, &ads);
  object->Release();
  if (FAILED(query) || ads == nullptr) return nullptr;
  return std::unique_ptr<AdsiObject>(new AdsiObject(static_cast<IADs*>(ads), nullptr));
}

std::unique_ptr<AdsiObject> AdsiObject::GetObject(const std::string& className,
                                                  const std::string& name) const {
  if (container_ == nullptr) return nullptr;
  const Bstr kind(className), relative(name);
  IDispatch* object = nullptr;
  const HRESULT result = container_->GetObject(kind.get(), relative.get(), &object);
  return FromDispatch(result, object);
}

std::unique_ptr<AdsiObject> AdsiObject::Create(const std::string& className,
                                               const std::string& name) const {
  if (container_ == nullptr) return nullptr;
  const Bstr kind(className), relative(name);
  IDispatch* object = nullptr;
  const HRESULT result = container_->Create(kind.get(), relative.get(), &object);
  return FromDispatch(result, object);
}

bool AdsiObject::Delete(const std::string& className, const std::string& name) {
  if (container_ == nullptr) return false;
  const Bstr kind(className), relative(name);
  return SUCCEEDED(container_->Delete(kind.get(), relative.get()));
}

}  // namespace quovara
