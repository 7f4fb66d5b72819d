// AdsObjectStub: what a test double of an ADSI object answers for the calls the IIS 6
// registration never makes: IDispatch's four calls, the IADs and IADsContainer calls other
// than Get, Put, SetInfo, GetObject, Create and Delete (E_NOTIMPL each), and a counted
// IUnknown whose QueryInterface gives IADs, and IADsContainer where the object is a
// container. The doubles of AdsiSuite (recording) and FakeIisProvider (over an in-memory
// metabase) derive from it and write the six calls. Owned by its references (the last
// Release deletes it); one thread.
#pragma once

#include <windows.h>
// windows.h first: the ADSI header needs its types.
#include <iads.h>

namespace quovara::testing {

class AdsObjectStub : public IADsContainer, public IADs {
 public:
  explicit AdsObjectStub(bool container) : container_(container) {}
  virtual ~AdsObjectStub() = default;

  // IUnknown
  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    if (iid == IID_IADs || iid == IID_IDispatch || iid == IID_IUnknown) {
      *object = static_cast<IADs*>(this);
    } else if (iid == IID_IADsContainer && container_) {
      *object = static_cast<IADsContainer*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG WINAPI AddRef() override {
    Referenced(1);
    return static_cast<ULONG>(++count_);
  }
  ULONG WINAPI Release() override {
    Referenced(-1);
    const long left = --count_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch
  HRESULT WINAPI GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT WINAPI GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT WINAPI GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT WINAPI Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
    return E_NOTIMPL;
  }

  // IADs
  HRESULT WINAPI get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT WINAPI get_Class(BSTR*) override { return E_NOTIMPL; }
  HRESULT WINAPI get_GUID(BSTR*) override { return E_NOTIMPL; }
  HRESULT WINAPI get_ADsPath(BSTR*) override { return E_NOTIMPL; }
  HRESULT WINAPI get_Parent(BSTR*) override { return E_NOTIMPL; }
  HRESULT WINAPI get_Schema(BSTR*) override { return E_NOTIMPL; }
  HRESULT WINAPI GetInfo() override { return E_NOTIMPL; }
  HRESULT WINAPI GetEx(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT WINAPI PutEx(LONG, BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT WINAPI GetInfoEx(VARIANT, LONG) override { return E_NOTIMPL; }

  // IADsContainer
  HRESULT WINAPI get_Count(LONG*) override { return E_NOTIMPL; }
  HRESULT WINAPI get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
  HRESULT WINAPI get_Filter(VARIANT*) override { return E_NOTIMPL; }
  HRESULT WINAPI put_Filter(VARIANT) override { return E_NOTIMPL; }
  HRESULT WINAPI get_Hints(VARIANT*) override { return E_NOTIMPL; }
  HRESULT WINAPI put_Hints(VARIANT) override { return E_NOTIMPL; }
  HRESULT WINAPI CopyHere(BSTR, BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT WINAPI MoveHere(BSTR, BSTR, IDispatch**) override { return E_NOTIMPL; }

 protected:
  // Told of each reference taken (+1) or let go (-1), for a double that counts them.
  virtual void Referenced(int) {}

 private:
  bool container_;
  long count_ = 1;
};

}  // namespace quovara::testing
