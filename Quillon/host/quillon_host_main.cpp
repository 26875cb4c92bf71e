// QuillonMenu: the host command the file managers start.  It plays the
// file manager's part towards libQuillon.so, loaded from its own folder:
// creates the extension object, hands it the selected paths, asks for
// the menu and invokes the chosen verb.
//
//   QuillonMenu [--verb encrypt|decrypt|sign|verify] [--] PATH...
//   QuillonMenu --register-thunar
//
// Without a verb it prints the verbs the menu offers for the paths, one
// per line ("encrypt<TAB>圧縮・暗号化").  Exit code 0 on success, 1 when the
// menu refuses, 2 for a wrong command line; the reason goes to standard
// error.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Quillon/host/host.h"
#include "Quillon/quillon_com.h"

using namespace quillon;

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr UINT kFirstId = 1;

// The verbs by name, at their menu offsets.
constexpr const char *kVerbNames[] = {"encrypt", "decrypt", "sign", "verify"};
// An index into kVerbNames is also the verb's menu offset, so the build stops when the names and
// the kVerb constants no longer line up. Only first letters are compared, which is enough while
// they differ.
static_assert(kVerbNames[kVerbEncrypt][0] == 'e' && kVerbNames[kVerbDecrypt][0] == 'd' &&
              kVerbNames[kVerbSign][0] == 's' && kVerbNames[kVerbVerify][0] == 'v');

// The offset of a verb's name; -1 for none of ours.
int verb_offset(const char *name) {
  for (UINT i = 0; i < std::size(kVerbNames); ++i)
    if (std::strcmp(name, kVerbNames[i]) == 0) return static_cast<int>(i);
  return -1;
}

int usage(const char *why) {
  std::fprintf(stderr,
               "QuillonMenu: %s\n"
               "usage: QuillonMenu [--verb encrypt|decrypt|sign|verify] [--] PATH...\n"
               "       QuillonMenu --register-thunar\n",
               why);
  return kExitUsage;
}

const char *describe(HRESULT hr) {
  // HRESULT is signed and failure codes are negative; the cast lets them match the unsigned labels
  // below.
  switch (static_cast<uint32_t>(hr)) {
    case 0x80070057u: return "the selection does not fit this verb, or an item cannot be found";
    case 0x80070002u: return "Corvella cannot be found beside libQuillon.so";
    case 0x80070005u: return "Corvella cannot be started: access denied";
    case 0x800700CEu: return "a path is too long";
    case 0x8007000Eu: return "not enough memory";
    case 0x80040111u: return "libQuillon.so does not offer the context menu";
    default: return "the context menu failed";
  }
}

int refused(const char *what, HRESULT hr) {
  std::fprintf(stderr, "QuillonMenu: %s: %s (0x%08X)\n", what, describe(hr), static_cast<uint32_t>(hr));
  return kExitRefused;
}

// Releases a COM reference when the scope ends.
template <typename T>
struct Ref {
  // Its address is passed as the out parameter of the creating calls; while it is null the
  // destructor has nothing to release.
  T *p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
};

struct MenuOwner {
  HMENU m = CreateMenu();
  ~MenuOwner() { DestroyMenu(m); }
};

// The submenu our extension added to the menu, or null.
HMENU find_submenu(HMENU menu) {
  // The first popup is taken. run_menu passes a menu it has just created, so a popup in it can
  // only come from the extension.
  for (UINT i = 0; i < menu->count; ++i)
    if (menu->items[i].flags == MF_POPUP) return menu->items[i].popup;
  return nullptr;
}

int run_menu(const std::string &folder, const char *verb, const std::vector<std::string> &paths) {
  std::string library = folder + "/libQuillon.so";
  // RTLD_NOW resolves the library's functions at once, so a missing symbol fails here, with
  // dlerror to explain it, and not in the middle of a later call.
  void *module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "QuillonMenu: cannot load %s: %s\n", library.c_str(), dlerror());
    return kExitRefused;
  }
  auto get_class = reinterpret_cast<DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
  if (!get_class || !can_unload) {
    std::fprintf(stderr, "QuillonMenu: %s lacks its exports\n", library.c_str());
    dlclose(module);
    return kExitRefused;
  }

  int rc = 0;
  {
    // These references release into the library's own code, so this scope has to end before
    // can_unload is asked and the module closed. An early return releases them as well, but leaves
    // the module loaded until the process ends.
    Ref<IClassFactory> factory;
    Ref<IShellExtInit> init;
    Ref<IContextMenu> menu_ext;
    Ref<IDataObject> data;
    MenuOwner menu;
    HRESULT hr = get_class(CLSID_CorvellaContextMenu, IID_IClassFactory, reinterpret_cast<void **>(&factory.p));
    if (hr < 0) return refused("no class factory", hr);
    hr = factory.p->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void **>(&init.p));
    if (hr < 0) return refused("no extension object", hr);
    data.p = host::create_drop_data_object(paths);
    if (!data.p || !menu.m) return refused("no selection", E_OUTOFMEMORY);
    // The selection has to be handed over before the menu is asked for, because the extension
    // decides from it what to offer.
    hr = init.p->Initialize(nullptr, data.p, nullptr);
    if (hr < 0) return refused("the selection was not taken", hr);
    // This asks the same object for its second interface; a newly created one would know nothing
    // of the selection.
    hr = init.p->QueryInterface(IID_IContextMenu, reinterpret_cast<void **>(&menu_ext.p));
    if (hr < 0) return refused("no context menu", hr);
    // Ids may run from 1 to 0x8000, and an id less kFirstId is the verb's offset: id 3 is offset
    // 2, "sign".
    hr = menu_ext.p->QueryContextMenu(menu.m, 0, kFirstId, kFirstId + 0x7FFF, CMF_NORMAL);
    if (hr < 0) return refused("no menu for this selection", hr);
    HMENU sub = find_submenu(menu.m);
    // A successful call may still have added no submenu, which counts as a refusal too.
    if (!sub) return refused("no menu for this selection", E_INVALIDARG);

    if (!verb) {
      for (UINT i = 0; i < sub->count; ++i) {
        // The offset is unsigned, so an id of 0 wraps to a huge value and the single bound below
        // catches it along with ids that are too high; both print "?".
        UINT offset = sub->items[i].id - kFirstId;
        std::printf("%s\t%s\n", offset < std::size(kVerbNames) ? kVerbNames[offset] : "?", sub->items[i].text);
      }
    } else {
      // main has already turned away unknown names, so the -1 of verb_offset does not reach this
      // cast.
      UINT offset = static_cast<UINT>(verb_offset(verb));
      bool offered = false;
      // A known verb may still be missing from the menu for this selection, so it is looked up
      // among the items before it is invoked.
      for (UINT i = 0; i < sub->count; ++i) offered = offered || sub->items[i].id == kFirstId + offset;
      if (!offered) {
        std::fprintf(stderr, "QuillonMenu: the menu offers no %s for this selection\n", verb);
        rc = kExitRefused;
      } else {
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof info;
        // The verb travels as a number in the pointer field, and as the offset without kFirstId:
        // "verify" is sent as 3 although its menu id is 4.
        info.lpVerb = MAKEINTRESOURCEA(offset);
        info.nShow = 1;
        hr = menu_ext.p->InvokeCommand(&info);
        if (hr < 0) rc = refused("the verb failed", hr);
      }
    }
  }
  // Anything but S_OK means the library is still in use, and closing it would take away code that
  // may yet run.
  if (can_unload() == S_OK) dlclose(module);
  return rc;
}

}  // namespace

int main(int argc, char **argv) {
  const char *verb = nullptr;
  bool thunar = false;
  int i = 1;
  // Options end at the first path or after "--", and i is left on the first path. In "a.txt --verb
  // sign" all three words are therefore paths.
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--verb") {
      if (i + 1 >= argc) return usage("--verb needs encrypt, decrypt, sign or verify");
      verb = argv[++i];
      if (verb_offset(verb) < 0) return usage("--verb takes encrypt, decrypt, sign or verify");
    } else if (a == "--register-thunar") {
      thunar = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      // A lone "-" counts as a path and ends up here, as does an empty argument, which the path
      // loop below refuses.
      break;
    }
  }

  std::string folder = host::own_folder();
  if (folder.empty()) {
    std::fprintf(stderr, "QuillonMenu: cannot find its own folder\n");
    return kExitRefused;
  }
  if (thunar) {
    // This waits until all options are read, so a --verb is refused whether it stands before or
    // after --register-thunar.
    if (i < argc || verb) return usage("--register-thunar takes nothing else");
    return host::register_thunar(folder + "/QuillonMenu");
  }

  std::vector<std::string> paths;
  for (; i < argc; ++i) {
    // absolute_clean would turn an empty argument into the working folder itself, and the verb
    // would then act on that whole folder.
    if (!argv[i][0]) return usage("an empty path");
    std::string p = host::absolute_clean(argv[i]);
    if (p.empty()) {
      std::fprintf(stderr, "QuillonMenu: cannot read the working folder\n");
      return kExitRefused;
    }
    paths.push_back(std::move(p));
  }
  if (paths.empty()) return usage("no path given");
  return run_menu(folder, verb, paths);
}
