// match_archive_type: an input's type by its extension.
#include <cstring>

#include "zelkorw/util.h"
#include "zelkorw/zelkorw_flows.h"

extern "C" ZK_API int32_t match_archive_type(const char *name, const archive_type_entry *table) {
  if (!name || !table) return ARC_NONE;
  const size_t n = std::strlen(name);
  // Table order decides: ".tar.gz" meets "tar.gz" before "gz".
  for (const archive_type_entry *row = table; row->id != ARC_NONE; ++row) {
    const size_t k = row->extension ? std::strlen(row->extension) : 0;
    if (k == 0 || k >= n) continue;
    if (name[n - k - 1] != '.') continue;
    if (util_stricmp(name + n - k, row->extension) == 0) return row->id;
  }
  return ARC_NONE;
}
