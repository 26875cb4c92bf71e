// The library's exports and the state every object shares: the count of
// live objects and the library's own folder.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <new>
#include <string>

#include "Quillon/quillon_internal.h"

namespace quillon {
namespace {
// The file manager may use the library from several threads.
std::atomic<long> g_live_objects{0};
}  // namespace

void object_created() { g_live_objects.fetch_add(1, std::memory_order_relaxed); }
void object_destroyed() { g_live_objects.fetch_sub(1, std::memory_order_acq_rel); }
long live_objects() { return g_live_objects.load(std::memory_order_acquire); }

std::string module_folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&module_folder), &info) || !info.dli_fname) return {};
  // The loader names the file as it was opened; links are followed so that
  // a library linked into a plug-in folder still finds its program folder.
  std::string path = info.dli_fname;
  if (char *real = realpath(info.dli_fname, nullptr)) {
    path = real;
    free(real);
  }
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return {};
  return path.substr(0, cut);
}

}  // namespace quillon

using namespace quillon;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid,
                                                                             REFIID riid, void **ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!(rclsid == CLSID_CorvellaContextMenu)) return CLASS_E_CLASSNOTAVAILABLE;
  auto *factory = new (std::nothrow) ContextMenuClassFactory;
  if (!factory) return E_OUTOFMEMORY;
  // A factory nobody takes (a wrong interface) ends here at once.
  factory->AddRef();
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return live_objects() == 0 ? S_OK : S_FALSE;
}
