// QueryContextMenu: a separator and the submenu "Corvella" with the verbs
// that fit the selection: encrypt for any, decrypt, sign and verify for
// one file.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Quillon/quillon_internal.h"

namespace quillon {

HRESULT ContextMenuExtension::QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst,
                                               UINT /*idCmdLast*/, UINT uFlags) {
  UINT kind = uFlags & 0x000Fu;
  if (kind != CMF_NORMAL && kind != CMF_VERBSONLY && kind != CMF_EXPLORE) return 0;

  std::vector<std::string> first;
  UINT count = 0;
  HRESULT hr = read_selection(data_, true, first, &count);
  if (hr < 0) return hr;

  bool offer_decrypt = false;
  if (count == 1) {
    struct stat st{};
    if (::stat(first[0].c_str(), &st) != 0) return E_INVALIDARG;
    offer_decrypt = !S_ISDIR(st.st_mode);
  }

  HMENU sub = CreatePopupMenu();
  if (!sub) return hresult_from_errno(ENOMEM);
  auto add = [&](UINT position, UINT verb) {
    return InsertMenuA(sub, position, MF_BYPOSITION, idCmdFirst + verb, verb_text(verb));
  };
  bool filled = add(0, kVerbEncrypt) &&
                (!offer_decrypt || (add(1, kVerbDecrypt) && add(2, kVerbSign) && add(3, kVerbVerify)));
  if (!filled || !InsertMenuA(menu, indexMenu, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr)) {
    DestroyMenu(sub);
    return menu ? hresult_from_errno(ENOMEM) : E_INVALIDARG;
  }
  // From here the menu owns the submenu.
  if (!InsertMenuA(menu, indexMenu + 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                   kSubmenuText)) {
    DestroyMenu(sub);
    return hresult_from_errno(ENOMEM);
  }
  return offer_decrypt ? kVerbVerify + 1 : 1;
}

}  // namespace quillon
