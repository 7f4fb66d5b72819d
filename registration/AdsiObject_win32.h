// AdsiObject: one object of the IIS 6 metabase bound through ADSI on Windows, the filters
// container "IIS://localhost/w3svc/Filters" or one of its IIsFilter children, with the
// calls the registration makes of it: Get and Put of a property (IADs, texts as BSTR in
// the system's code page, numbers as 4-byte integers), SetInfo to commit them, and on the
// container GetObject, Create and Delete of a child (IADsContainer). The same calls as
// the POSIX stand-in Metabase offers, over the real interfaces.
//
// The seam is the binder: Bind asks it for the container's IADsContainer, as ADsGetObject
// answers (the default), so a test gives it objects of its own. Each object holds its
// interfaces and releases them when destroyed. COM must be initialised on the calling
// thread (Session) for as long as objects live; one thread uses an object at a time.
// Windows only.
#pragma once

#include <windows.h>
// windows.h first: the ADSI header needs its types.
#include <iads.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Status.h"
#include "registration/MetabaseStore.h"

namespace quovara {

class AdsiObject {
 public:
  // What ADsGetObject does: binds the object at a path, asking for an interface.
  using Binder = std::function<HRESULT(LPCWSTR path, REFIID iid, void** object)>;

  // COM initialised for the calling thread (CoInitialize with a null argument) for the
  // object's life, and uninitialised when it is destroyed.
  class Session {
   public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Whether CoInitialize succeeded (S_OK or S_FALSE).
    bool ok() const { return ok_; }

   private:
    bool ok_;
  };

  // Binds the container at `adsPath` as an IADsContainer and takes its IADs; nullptr when
  // either fails (under Wine, which has no IIS provider for ADSI, the binding fails).
  static std::unique_ptr<AdsiObject> Bind(const std::string& adsPath, const Binder& binder);
  static std::unique_ptr<AdsiObject> Bind(const std::string& adsPath);

  ~AdsiObject();
  AdsiObject(const AdsiObject&) = delete;
  AdsiObject& operator=(const AdsiObject&) = delete;

  // IADs::Get; false when the call fails or the value is neither a text nor an integer.
  bool Get(const std::string& name, MetabaseValue& value) const;
  // IADs::Put of a BSTR text or a VT_I4 integer; false when the call fails.
  bool Put(const std::string& name, const MetabaseValue& value);
  // IADs::SetInfo; IOError with the HRESULT when it fails.
  Status SetInfo();

  // IADsContainer::GetObject, Create or Delete of the child `name` of class `className`;
  // nullptr or false when the call fails or this object is not the container.
  std::unique_ptr<AdsiObject> GetObject(const std::string& className,
                                        const std::string& name) const;
  std::unique_ptr<AdsiObject> Create(const std::string& className, const std::string& name) const;
  bool Delete(const std::string& className, const std::string& name);

 private:
  AdsiObject(IADs* ads, IADsContainer* container) : ads_(ads), container_(container) {}
  // The IADs of an object a container call handed back (released here), or nullptr.
  static std::unique_ptr<AdsiObject> FromDispatch(HRESULT result, IDispatch* object);

  IADs* ads_;                 // owned reference
  IADsContainer* container_;  // owned reference; null for a child
};

}  // namespace quovara
