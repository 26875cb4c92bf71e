// Failures of the main program go into the engine's error trace under the
// source path Corvella/Corvella with the line of the call site.
#ifndef CORVELLA_TRACE_H
#define CORVELLA_TRACE_H

#include <string>

#include "zelkorw/base.h"

namespace corvella {

// Traces code at line and returns it.
HRESULT trace(HRESULT code, int line);
// Traces code at line with the sentence the user reads, and returns it.
HRESULT trace_say(HRESULT code, const std::string &sentence, int line);

}  // namespace corvella

#define CV_TRACE(code) ::corvella::trace((code), __LINE__)
#define CV_TRACE_SAY(code, sentence) ::corvella::trace_say((code), (sentence), __LINE__)

#endif
