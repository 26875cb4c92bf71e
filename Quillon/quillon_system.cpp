// The few system services the COM-style objects rely on: global blocks,
// the drop list reader and the menu.  Built into the library and into
// every program that loads it, so that both sides agree on the layouts;
// blocks are plain malloc blocks, so either side may free them.
#include <cstdlib>
#include <cstring>
#include <new>

#include "Quillon/quillon_com.h"

namespace quillon {

// A request for 0 bytes still asks for 1, so a null result means that the allocation failed; the
// block comes back zero-filled.
HGLOBAL GlobalAlloc(size_t n) { return std::calloc(n ? n : 1, 1); }

void GlobalFree(HGLOBAL h) { std::free(h); }

// An owner in pUnkForRelease wins: it is released and the global block is left to it. The cleared
// fields make a second call on the same medium do nothing.
void ReleaseStgMedium(STGMEDIUM *medium) {
  if (!medium) return;
  if (medium->pUnkForRelease)
    medium->pUnkForRelease->Release();
  else if (medium->tymed == TYMED_HGLOBAL)
    GlobalFree(medium->hGlobal);
  medium->tymed = 0;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

// Walks NUL-terminated paths up to an empty one. The result is the full length even when buf is
// too small: a 6-byte path with size 4 stores three bytes and a NUL, and returns 6.
UINT DragQueryFileA(HDROP drop, UINT index, char *buf, UINT size) {
  if (!drop) return 0;
  const char *p = static_cast<const char *>(drop);
  UINT k = 0;
  while (*p) {
    size_t n = std::strlen(p);
    if (k == index) {
      if (buf && size > 0) {
        size_t take = n < size ? n : size - 1;
        std::memcpy(buf, p, take);
        buf[take] = '\0';
      }
      return static_cast<UINT>(n);
    }
    p += n + 1;
    ++k;
  }
  // Index 0xFFFFFFFF asks for the number of paths; another index that gets here lies past the end.
  return index == 0xFFFFFFFFu ? k : 0;
}

HMENU CreateMenu() {
  auto *m = static_cast<Menu *>(std::calloc(1, sizeof(Menu)));
  return m;
}

HMENU CreatePopupMenu() { return CreateMenu(); }

// Submenus are freed with their parent, so a popup handle may sit in one menu only and must not be
// destroyed on its own afterwards.
int DestroyMenu(HMENU menu) {
  if (!menu) return 0;
  for (UINT i = 0; i < menu->count; ++i)
    if (menu->items[i].popup) DestroyMenu(menu->items[i].popup);
  std::free(menu->items);
  std::free(menu);
  return 1;
}

int InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  if (!menu) return 0;
  // Capacity runs 0, 4, 8, 16. Growing comes before any other change, so a failed realloc leaves
  // the menu intact.
  if (menu->count == menu->capacity) {
    UINT grown = menu->capacity ? menu->capacity * 2 : 4;
    void *p = std::realloc(menu->items, grown * sizeof(MenuItem));
    if (!p) return 0;
    menu->items = static_cast<MenuItem *>(p);
    menu->capacity = grown;
  }
  if (position > menu->count || !(flags & MF_BYPOSITION)) position = menu->count;
  // With 3 items and position 1, items 1 and 2 move to 2 and 3.
  std::memmove(menu->items + position + 1, menu->items + position,
               (menu->count - position) * sizeof(MenuItem));
  MenuItem &item = menu->items[position];
  std::memset(&item, 0, sizeof item);
  if (flags & MF_SEPARATOR) {
    item.flags = MF_SEPARATOR;
  } else if (flags & MF_POPUP) {
    item.flags = MF_POPUP;
    item.popup = reinterpret_cast<HMENU>(id);
  } else {
    item.flags = MF_STRING;
    item.id = static_cast<UINT>(id);
  }
  if (text && !(flags & MF_SEPARATOR)) {
    size_t n = std::strlen(text);
    // Longer text is cut; the memset above supplies the closing NUL.
    if (n > sizeof item.text - 1) n = sizeof item.text - 1;
    std::memcpy(item.text, text, n);
  }
  ++menu->count;
  return 1;
}

int GetMenuItemCount(HMENU menu) { return menu ? static_cast<int>(menu->count) : -1; }

}  // namespace quillon
