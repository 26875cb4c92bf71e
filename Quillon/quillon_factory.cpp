// The class factory: makes one extension object per menu.
#include <new>

#include "Quillon/quillon_internal.h"

namespace quillon {

// Creates extension objects and returns them through the interface the caller asks for. A factory
// starts with zero references and counts as a live object until destroyed, which keeps
// DllCanUnloadNow at S_FALSE.
ContextMenuClassFactory::ContextMenuClassFactory() { object_created(); }
ContextMenuClassFactory::~ContextMenuClassFactory() { object_destroyed(); }

HRESULT ContextMenuClassFactory::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_INVALIDARG;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ContextMenuClassFactory::AddRef() { return ++refs_; }

ULONG ContextMenuClassFactory::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT ContextMenuClassFactory::CreateInstance(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto *object = new (std::nothrow) ContextMenuExtension;
  if (!object) return E_OUTOFMEMORY;
  // This reference holds the object during QueryInterface. On success the count runs 1, 2, 1 and
  // the caller keeps the last; an unknown riid gives 1, 0, and Release deletes the object.
  object->AddRef();
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

HRESULT ContextMenuClassFactory::LockServer(int) { return S_OK; }

}  // namespace quillon
