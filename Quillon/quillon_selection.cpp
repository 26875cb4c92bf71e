// Reads the selection from the data object's drop list.  The medium is
// given back on every way out.
#include <string>
#include <vector>

#include "Quillon/quillon_internal.h"

namespace quillon {
namespace {

constexpr uint32_t kFileNameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE

// Gives the medium back when the reading ends, whichever way.
class HeldMedium {
 public:
  HeldMedium() = default;
  ~HeldMedium() {
    if (locked_) GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
  }
  HeldMedium(const HeldMedium &) = delete;
  HeldMedium &operator=(const HeldMedium &) = delete;
  HDROP lock() {
    locked_ = true;
    return GlobalLock(medium.hGlobal);
  }

  STGMEDIUM medium{};

 private:
  bool locked_ = false;
};

}  // namespace

HRESULT read_selection(IDataObject *data, bool first_only, std::vector<std::string> &paths,
                       UINT *count) {
  paths.clear();
  if (count) *count = 0;
  if (!data) return E_INVALIDARG;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  HeldMedium held;
  if (data->GetData(&format, &held.medium) < 0) return E_INVALIDARG;
  HDROP drop = held.lock();
  if (!drop) return E_INVALIDARG;
  UINT n = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  if (count) *count = n;
  if (n == 0) return E_INVALIDARG;
  UINT wanted = first_only ? 1 : n;
  for (UINT i = 0; i < wanted; ++i) {
    char buf[kPathBuffer];
    UINT len = DragQueryFileA(drop, i, buf, sizeof buf);
    // A path the buffer cannot hold would come back cut: another file.
    if (len >= sizeof buf) return hresult_from_win32(kFileNameTooLong);
    if (len == 0) return E_INVALIDARG;
    paths.emplace_back(buf, len);
  }
  return S_OK;
}

}  // namespace quillon
