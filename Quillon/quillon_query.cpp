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
  bool filled = InsertMenuA(sub, 0, MF_BYPOSITION, idCmdFirst, kEncryptText) &&
                (!offer_decrypt || (InsertMenuA(sub, 1, MF_BYPOSITION, idCmdFirst + kVerbDecrypt, kDecryptText) &&
                                    InsertMenuA(sub, 2, MF_BYPOSITION, idCmdFirst + kVerbSign, kSignText) &&
                                    InsertMenuA(sub, 3, MF_BYPOSITION, idCmdFirst + kVerbVerify, kVerifyText)));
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
