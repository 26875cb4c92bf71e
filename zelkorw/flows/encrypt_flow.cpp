// Not built yet: each entry refuses until its flow lands.
#include "zelkorw/zelkorw_flows.h"

namespace { constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001); }

extern "C" {
HRESULT zelkorw_zgpencrypt(zelkorw_handle *, void *, const target_filelist *, stringlist *, stringlist *, stringlist *, int, int, const format_entry *) { return kNotImplemented; }
}
