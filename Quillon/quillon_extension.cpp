// The extension object's reference counting, its two faces and the
// selection it keeps from Initialize.
#include "Quillon/quillon_internal.h"

#include <cstring>
#include <iterator>

#include "platform/language.h"

namespace quillon {

const char kSubmenuText[64] = "Corvella";

namespace {

// The verbs' texts by offset: Japanese, English.
constexpr const char *kVerbTexts[][2] = {
    {"圧縮・暗号化", "Encrypt"},
    {"復号・展開", "Decrypt and Extract"},
    {"署名", "Sign"},
    {"署名の検証", "Verify Signature"},
};
static_assert(std::size(kVerbTexts) == kVerbVerify + 1);

}  // namespace

const char *verb_text(UINT verb) {
  if (verb >= std::size(kVerbTexts)) return "";
  const bool english = std::strcmp(zk::language_of_environment(nullptr), "en") == 0;
  return kVerbTexts[verb][english ? 1 : 0];
}

ContextMenuExtension::ContextMenuExtension() { object_created(); }

ContextMenuExtension::~ContextMenuExtension() {
  if (data_) data_->Release();
  object_destroyed();
}

HRESULT ContextMenuExtension::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_INVALIDARG;
  // IUnknown resolves to the same face on each call, so callers comparing IUnknown pointers see
  // one identity.
  if (riid == IID_IContextMenu) {
    *ppv = static_cast<IContextMenu *>(this);
  } else if (riid == IID_IShellExtInit || riid == IID_IUnknown) {
    *ppv = static_cast<IShellExtInit *>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ContextMenuExtension::AddRef() { return ++refs_; }

ULONG ContextMenuExtension::Release() {
  // The count is copied first because refs_ no longer exists after the delete.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT ContextMenuExtension::Initialize(const void *, IDataObject *data, void *) {
  if (data_) {
    data_->Release();
    data_ = nullptr;
  }
  if (data) {
    data->AddRef();
    data_ = data;
  }
  return S_OK;
}

HRESULT ContextMenuExtension::GetCommandString(UINT_PTR, UINT, UINT *, LPSTR, UINT) { return S_OK; }

}  // namespace quillon
