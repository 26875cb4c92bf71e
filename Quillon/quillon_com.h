// The COM-style interfaces of the context menu, shared by libQuillon.so
// and the programs that load it (the host command, the tests).
//
// libQuillon.so exports two functions and nothing else:
//
//   1. DllGetClassObject(CLSID_CorvellaContextMenu, IID_IClassFactory, &f)
//      gives the class factory;
//   2. f->CreateInstance(nullptr, IID_IShellExtInit, &init) one extension
//      object, init->Initialize(nullptr, data, nullptr) hands it the
//      selection (a data object whose drop list holds the paths);
//   3. QueryInterface for IID_IContextMenu; QueryContextMenu fills a menu;
//      InvokeCommand with a verb offset starts the main program beside the
//      library and returns at once;
//   4. Release every reference; DllCanUnloadNow answers S_OK once no
//      object of the library is alive.
//
// The interfaces are abstract classes whose virtual functions sit in the
// slots a COM caller expects (IUnknown's three first).  They carry no
// virtual destructor: an object is destroyed by its last Release.
#ifndef QUILLON_QUILLON_COM_H
#define QUILLON_QUILLON_COM_H

#include <cstdint>
#include <cstring>

namespace quillon {

using HRESULT = int32_t;
using ULONG = uint32_t;
using UINT = unsigned int;
using UINT_PTR = uintptr_t;
using LPCSTR = const char *;
using LPSTR = char *;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

// HRESULT_FROM_WIN32: e > 0 gives 0x80070000 | (e & 0xFFFF), else e.
constexpr HRESULT hresult_from_win32(uint32_t e) {
  return static_cast<HRESULT>(e) <= 0 ? static_cast<HRESULT>(e)
                                      : static_cast<HRESULT>((e & 0xFFFFu) | 0x80070000u);
}

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID &;
using REFCLSID = const GUID &;

inline bool operator==(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// {CEF495EE-C00A-4699-9736-F07985B773A7}
constexpr CLSID CLSID_CorvellaContextMenu = {
    0xCEF495EE, 0xC00A, 0x4699, {0x97, 0x36, 0xF0, 0x79, 0x85, 0xB7, 0x73, 0xA7}};
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void **ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) = 0;
  virtual HRESULT LockServer(int lock) = 0;
};

// ---- the data object and its drop list ------------------------------------

// The clipboard format of a drop list, and the medium that carries one.
constexpr uint16_t CF_HDROP = 15;
constexpr uint32_t DVASPECT_CONTENT = 1;
constexpr uint32_t TYMED_HGLOBAL = 1;

struct FORMATETC {
  uint16_t cfFormat;
  void *ptd;  // the target device; always none here
  uint32_t dwAspect;
  int32_t lindex;
  uint32_t tymed;
};

// A drop list: one block holding the paths one after another, each ended
// by a NUL byte, the list ended by one more NUL.  Paths are bytes, passed
// unchanged whatever their encoding.
using HDROP = void *;
using HGLOBAL = void *;

struct STGMEDIUM {
  uint32_t tymed;
  HGLOBAL hGlobal;
  // Released instead of freeing hGlobal when set: the data object keeps
  // the block and lends it.
  IUnknown *pUnkForRelease;
};

class IDataObject : public IUnknown {
 public:
  // Fills *medium for the format asked for; DV_E_FORMATETC for a format
  // the object does not hold.  The caller releases the medium with
  // ReleaseStgMedium.
  virtual HRESULT GetData(const FORMATETC *format, STGMEDIUM *medium) = 0;
};

// A block of n bytes for a medium (zero-filled); null when out of memory.
HGLOBAL GlobalAlloc(size_t n);
// The block behind a global handle, and its release.
inline void *GlobalLock(HGLOBAL h) { return h; }
inline int GlobalUnlock(HGLOBAL) { return 0; }
void GlobalFree(HGLOBAL h);
// Gives the medium back: Release of pUnkForRelease when set, otherwise
// GlobalFree of the block.  Clears the medium.
void ReleaseStgMedium(STGMEDIUM *medium);

// With index 0xFFFFFFFF the number of paths in the drop list.  Otherwise
// the length of path index (without its NUL), copied into buf of size
// bytes when buf is not null: a path that does not fit is cut there, as
// the system's function does, and the caller sees that the length is not
// below size.  0 for an index past the end.
UINT DragQueryFileA(HDROP drop, UINT index, char *buf, UINT size);

// ---- the menu --------------------------------------------------------------

// A menu, which HMENU stands for: items in position order, each a text
// with a command id, a separator, or a submenu that the menu owns.
struct Menu;
using HMENU = Menu *;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_POPUP = 0x0010;

struct MenuItem {
  UINT flags;    // MF_STRING, MF_SEPARATOR or MF_POPUP
  UINT id;       // the command id of a text item
  char text[64];
  HMENU popup;   // the submenu of an MF_POPUP item, owned by the menu
};

struct Menu {
  MenuItem *items;
  UINT count;
  UINT capacity;
};

// A new empty menu; null when out of memory.
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every submenu it holds.
int DestroyMenu(HMENU menu);
// Inserts an item before position (MF_BYPOSITION; a position past the end
// appends).  For MF_POPUP, id is the submenu (an HMENU), which the menu
// then owns.  The text is cut to 63 bytes.  0 when out of memory.
int InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
// The number of items, -1 for no menu.
int GetMenuItemCount(HMENU menu);

// ---- the shell extension ----------------------------------------------------

class IShellExtInit : public IUnknown {
 public:
  virtual HRESULT Initialize(const void *pidlFolder, IDataObject *data, void *hkeyProgID) = 0;
};

constexpr UINT CMF_NORMAL = 0x0000;
constexpr UINT CMF_DEFAULTONLY = 0x0001;
constexpr UINT CMF_VERBSONLY = 0x0002;
constexpr UINT CMF_EXPLORE = 0x0004;

struct CMINVOKECOMMANDINFO {
  uint32_t cbSize;
  uint32_t fMask;
  void *hwnd;
  LPCSTR lpVerb;  // a verb offset (MAKEINTRESOURCEA) or a verb string
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  uint32_t dwHotKey;
  void *hIcon;
};

// A verb offset in the form InvokeCommand expects it.
inline LPCSTR MAKEINTRESOURCEA(UINT offset) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(offset & 0xFFFFu));
}

class IContextMenu : public IUnknown {
 public:
  virtual HRESULT QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                   UINT uFlags) = 0;
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO *pici) = 0;
  virtual HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT *pReserved, LPSTR pszName,
                                   UINT cchMax) = 0;
};

// The verb offsets of the menu.
constexpr UINT kVerbEncrypt = 0;
constexpr UINT kVerbDecrypt = 1;
constexpr UINT kVerbSign = 2;
constexpr UINT kVerbVerify = 3;

}  // namespace quillon

// The library's exports, looked up with dlsym by these names.
extern "C" {
// *ppv = the class factory's interface riid; CLASS_E_CLASSNOTAVAILABLE for
// any class but CLSID_CorvellaContextMenu, E_OUTOFMEMORY, E_NOINTERFACE.
typedef quillon::HRESULT (*DllGetClassObjectFn)(quillon::REFCLSID rclsid, quillon::REFIID riid,
                                                void **ppv);
// S_OK when no object of the library is alive, else S_FALSE.
typedef quillon::HRESULT (*DllCanUnloadNowFn)();
}

#endif
