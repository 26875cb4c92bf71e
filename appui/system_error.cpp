/*
 * Maps errno values to failure HRESULTs; EACCES and EPERM share one code, and a value without a
 * case, 0 included, becomes ERROR_GEN_FAILURE.
 */
#include "appui/system_error.h"

#include <cerrno>

namespace corvella {

HRESULT hresult_from_errno(int err) {
  uint32_t e;
  switch (err) {
    case ENOENT: e = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: e = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM: e = ERROR_ACCESS_DENIED; break;
    case ENOMEM: e = ERROR_OUTOFMEMORY; break;
    case ENAMETOOLONG: e = ERROR_FILENAME_EXCED_RANGE; break;
    case EEXIST: e = ERROR_ALREADY_EXISTS; break;
    default: e = ERROR_GEN_FAILURE; break;
  }
  return ZK_HRESULT_FROM_WIN32(e);
}

}  // namespace corvella
