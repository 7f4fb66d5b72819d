// FakeIisProvider: an "IIS:" namespace provider of ADSI for the Windows tests, over an
// in-memory metabase, so that the real ADsGetObject of "IIS://localhost/w3svc/Filters"
// binds an IIS 6 where Wine has none. While the object lives, the provider is registered
// as Windows registers one (HKEY_LOCAL_MACHINE Software\Microsoft\ADs\Providers\IIS naming
// a ProgID, whose CLSID is served by a class object of this process, CoRegisterClassObject)
// and its OpenDSObject hands out the filters container (IADsContainer, IADs) and its
// children over FakeMetabase: Put is cached per object and written at SetInfo, Create makes
// a child that exists from its first SetInfo, Delete removes one at once.
//
// Test code only, Windows only. COM must be initialised on the thread; one thread.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <variant>

namespace quovara::testing {

// The metabase the provider serves: the filters container's properties, and its children
// by name, each with its class and properties. Texts are the values' characters as
// narrow bytes (ASCII in the tests); numbers are VT_I4.
struct FakeMetabase {
  using Value = std::variant<std::string, long>;
  using Properties = std::map<std::string, Value>;
  struct Child {
    std::string className;
    Properties properties;
  };
  Properties container;
  std::map<std::string, Child> children;
};

class FakeIisProvider {
 public:
  explicit FakeIisProvider(FakeMetabase& metabase);
  ~FakeIisProvider();
  FakeIisProvider(const FakeIisProvider&) = delete;
  FakeIisProvider& operator=(const FakeIisProvider&) = delete;

  // Whether the provider was registered.
  bool ok() const { return cookie_ != 0; }

 private:
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace quovara::testing
