/*
 * Passes a failure code to the engine's error trace and returns it unchanged, so callers can trace
 * and return in one expression.
 */
#include "Corvella/trace.h"

#include "zelkorw/util.h"

namespace corvella {

HRESULT trace(HRESULT code, int line) {
  DebugError(nullptr, code, "Corvella/Corvella", line);
  return code;
}

HRESULT trace_say(HRESULT code, const std::string &sentence, int line) {
  DebugErrorSay(nullptr, code, sentence.c_str(), "Corvella/Corvella", line);
  return code;
}

}  // namespace corvella
