/*
 * Hands a status and its call-site line to the engine's error trace and passes the status through
 * unchanged.
 */
#include "Corvella/trace.h"

#include "zelkorw/util.h"

namespace corvella {

HRESULT trace(HRESULT code, int line) {
  DebugError(nullptr, code, "Corvella/Corvella", line);
  return code;
}

}  // namespace corvella
