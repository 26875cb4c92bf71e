// The data object the host hands to the extension: the selected paths as
// a drop list, given out as a fresh block that the receiver frees.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Quillon/host/host.h"

namespace quillon::host {
namespace {

// Lives on the heap and is owned by its reference count. The private destructor keeps other code
// from deleting it or placing it on the stack, so Release() is the one way it ends.
class DropDataObject final : public IDataObject {
 public:
  explicit DropDataObject(std::string list) : list_(std::move(list)) {}

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_INVALIDARG;
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      *ppv = static_cast<IDataObject *>(this);
      // The pointer handed out carries its own reference, which the receiver must release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetData(const FORMATETC *format, STGMEDIUM *medium) override {
    if (!format || !medium) return E_INVALIDARG;
    // tymed is a bit mask: a caller may accept several media as long as global memory is among
    // them.
    if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    HGLOBAL block = GlobalAlloc(list_.size());
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(block), list_.data(), list_.size());
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // Null tells the receiver to free the block itself; list_ stays untouched, so GetData can be
    // called again.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }

 private:
  ~DropDataObject() = default;
  std::string list_;
  ULONG refs_ = 1;
};

}  // namespace

// Each path ends in a null byte and one more closes the list: "/a" and "/b" become the 7 bytes
// /a\0/b\0\0.
IDataObject *create_drop_data_object(const std::vector<std::string> &paths) {
  std::string list;
  for (const std::string &p : paths) {
    list += p;
    list += '\0';
  }
  list += '\0';
  return new (std::nothrow) DropDataObject(std::move(list));
}

}  // namespace quillon::host
