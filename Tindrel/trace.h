// Failures of the companion go into the engine's error trace under the
// source path Tindrel/Tindrel with the line of the call site.
#ifndef TINDREL_TRACE_H
#define TINDREL_TRACE_H

#include "zelkorw/base.h"

namespace tindrel {

// Traces code at line and returns it.
HRESULT trace(HRESULT code, int line);

}  // namespace tindrel

#define TD_TRACE(code) ::tindrel::trace((code), __LINE__)

#endif
