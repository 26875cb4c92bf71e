// libQuillon.so loaded from a test program folder as a file manager loads
// it, a data object that tracks its media, and a menu owner.
#ifndef ZK_TESTS_HELPER_QUILLON_LOADED_H
#define ZK_TESTS_HELPER_QUILLON_LOADED_H

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Quillon/quillon_com.h"
#include "helper/quillon_folder.h"

namespace zk::test {

using namespace quillon;

// A data object on the test's stack: GetData hands out a fresh drop list,
// lent (the medium names a releaser) or given (the receiver frees it).
// outstanding() counts media not yet given back.
class TestData final : public IDataObject {
 public:
  explicit TestData(std::vector<std::string> paths, bool lend = true) : paths_(std::move(paths)), lend_(lend) {}
  ~TestData() {
    for (void *b : lent_) GlobalFree(b);
  }
  TestData(const TestData &) = delete;
  TestData &operator=(const TestData &) = delete;

  bool fail = false;  // GetData refuses every format

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      *ppv = static_cast<IDataObject *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }

  HRESULT GetData(const FORMATETC *f, STGMEDIUM *m) override {
    ++get_data_calls;
    if (fail) return DV_E_FORMATETC;
    if (f->cfFormat != CF_HDROP || f->ptd || f->dwAspect != DVASPECT_CONTENT || f->lindex != -1 ||
        f->tymed != TYMED_HGLOBAL)
      return DV_E_FORMATETC;
    std::string list;
    for (const std::string &p : paths_) list += p + '\0';
    list += '\0';
    void *block = GlobalAlloc(list.size());
    std::memcpy(block, list.data(), list.size());
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = block;
    m->pUnkForRelease = nullptr;
    if (lend_) {
      lent_.push_back(block);
      m->pUnkForRelease = &releaser_;
    }
    ++outstanding_;
    return S_OK;
  }

  // Media handed out and not given back (the given ones count as back
  // when freed: ASan's leak check sees those).
  int outstanding() const { return lend_ ? outstanding_ : 0; }
  ULONG refs() const { return refs_; }
  int get_data_calls = 0;

 private:
  class Releaser final : public IUnknown {
   public:
    explicit Releaser(TestData *owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID, void **ppv) override {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override {
      --owner_->outstanding_;
      return 1;
    }

   private:
    TestData *owner_;
  };

  std::vector<std::string> paths_;
  bool lend_;
  std::vector<void *> lent_;
  Releaser releaser_{this};
  int outstanding_ = 0;
  ULONG refs_ = 1;
};

// A menu that destroys itself with its submenus.
struct OwnedMenu {
  HMENU m = CreateMenu();
  ~OwnedMenu() { DestroyMenu(m); }
  OwnedMenu() = default;
  OwnedMenu(const OwnedMenu &) = delete;
  OwnedMenu &operator=(const OwnedMenu &) = delete;
};

template <typename T>
struct ComRef {
  T *p = nullptr;
  ComRef() = default;
  explicit ComRef(T *q) : p(q) {}
  ~ComRef() {
    if (p) p->Release();
  }
  ComRef(const ComRef &) = delete;
  ComRef &operator=(const ComRef &) = delete;
  void **out() { return reinterpret_cast<void **>(&p); }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  T *operator->() const { return p; }
};

// The library loaded from its own test program folder.
class LoadedQuillon {
 public:
  explicit LoadedQuillon(bool with_corvella = true, const std::string &folder_name = "program")
      : folder_(folder_name, with_corvella) {
    module_ = dlopen(folder_.library().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    get_class = reinterpret_cast<DllGetClassObjectFn>(dlsym(module_, "DllGetClassObject"));
    can_unload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(module_, "DllCanUnloadNow"));
    if (!get_class || !can_unload) throw std::runtime_error("exports missing");
  }
  ~LoadedQuillon() { dlclose(module_); }
  LoadedQuillon(const LoadedQuillon &) = delete;
  LoadedQuillon &operator=(const LoadedQuillon &) = delete;

  const QuillonFolder &folder() const { return folder_; }
  void *module() const { return module_; }

  // An extension object initialised with data (none: not initialised),
  // as its IContextMenu face with one reference.
  IContextMenu *make(IDataObject *data, bool initialise = true) {
    ComRef<IClassFactory> factory;
    if (get_class(CLSID_CorvellaContextMenu, IID_IClassFactory, factory.out()) != S_OK)
      throw std::runtime_error("no factory");
    ComRef<IShellExtInit> init;
    if (factory->CreateInstance(nullptr, IID_IShellExtInit, init.out()) != S_OK)
      throw std::runtime_error("no object");
    if (initialise && init->Initialize(nullptr, data, nullptr) != S_OK) throw std::runtime_error("Initialize");
    IContextMenu *menu = nullptr;
    if (init->QueryInterface(IID_IContextMenu, reinterpret_cast<void **>(&menu)) != S_OK)
      throw std::runtime_error("no IContextMenu");
    return menu;
  }

  DllGetClassObjectFn get_class = nullptr;
  DllCanUnloadNowFn can_unload = nullptr;

 private:
  QuillonFolder folder_;
  void *module_ = nullptr;
};

// InvokeCommand with a verb offset.
inline HRESULT invoke(IContextMenu *menu, UINT offset) {
  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof info;
  info.lpVerb = MAKEINTRESOURCEA(offset);
  return menu->InvokeCommand(&info);
}

}  // namespace zk::test

#endif
