/*
 * Records a status in the engine's trace and passes it through.
 */
#include "Tindrel/trace.h"

#include "zelkorw/util.h"

namespace tindrel {

HRESULT trace(HRESULT code, int line) {
  DebugError(nullptr, code, "Tindrel/Tindrel", line);
  return code;
}

}  // namespace tindrel
