// The objects of libQuillon.so and the module state they share; inside
// the library only.
#ifndef QUILLON_QUILLON_INTERNAL_H
#define QUILLON_QUILLON_INTERNAL_H

#include <string>
#include <vector>

#include "Quillon/quillon_com.h"

namespace quillon {

// ---- module state ----------------------------------------------------------

// The count of live objects (class factories and extension objects); the
// objects raise it when constructed and lower it when destroyed.
void object_created();
void object_destroyed();
long live_objects();

// The folder this library was loaded from (no trailing "/"); empty when
// the loader does not tell.
std::string module_folder();

// ---- the objects ------------------------------------------------------------

class ContextMenuClassFactory final : public IClassFactory {
 public:
  ContextMenuClassFactory();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
  HRESULT LockServer(int lock) override;
  virtual ~ContextMenuClassFactory();

 private:
  ULONG refs_ = 0;
};

// IContextMenu first, IShellExtInit directly after it; the IUnknown calls
// of both faces are the object's own.
class ContextMenuExtension final : public IContextMenu, public IShellExtInit {
 public:
  ContextMenuExtension();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                           UINT uFlags) override;
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO *pici) override;
  HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT *pReserved, LPSTR pszName,
                           UINT cchMax) override;
  HRESULT Initialize(const void *pidlFolder, IDataObject *data, void *hkeyProgID) override;
  virtual ~ContextMenuExtension();

 private:
  ULONG refs_ = 0;
  IDataObject *data_ = nullptr;  // kept by Initialize, with a reference
};

// ---- the selection -----------------------------------------------------------

// The longest path the selection holds, with its terminator.
constexpr UINT kPathBuffer = 260;

// The paths of the data object's drop list, in selection order.  E_INVALIDARG
// when there is no data object or it holds no drop list;
// ERROR_FILENAME_EXCED_RANGE when a path does not fit the path buffer
// (never cut).  With first_only, only the count and the first path are
// read (paths holds the first alone; *count the number of items).
HRESULT read_selection(IDataObject *data, bool first_only, std::vector<std::string> &paths,
                       UINT *count);

// ---- the command line and the start ------------------------------------------

// The menu texts: the submenu's, and each verb's (kVerbEncrypt ...) in the
// locale's language (Japanese when LC_ALL, LC_MESSAGES or LANG, the first
// one set, starts with "ja"; English otherwise), read at each call.
extern const char kSubmenuText[64];
const char *verb_text(UINT verb);

// The command line of a verb: the program in double quotes, then "-d",
// "-s" or "-v" and the file, or "-e", the base folder and the names.  Each text is quoted
// so that the Windows split gives it back exactly; a plain text is just
// enclosed in double quotes.  E_INVALIDARG when the selection does not fit
// the verb or the program path cannot be quoted.
HRESULT build_command_line(const std::string &program, UINT verb,
                           const std::vector<std::string> &paths, std::string &line);

// Splits the command line by the Windows rules and executes argv[0]
// directly, detached: a child of its own session whose end is reaped by
// the system.  Returns once the program has started (S_OK) or could not
// be (the system error as HRESULT).  The child keeps the caller's
// standard handles and working folder and gets no other descriptor.
HRESULT launch_detached(const std::string &line);

// HRESULT_FROM_WIN32 of the Win32 number closest to an errno value.
HRESULT hresult_from_errno(int err);

}  // namespace quillon

#endif
