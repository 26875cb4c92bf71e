// Not built yet: each entry refuses until its flow lands.
#include "zelkorw/zelkorw_flows.h"

namespace { constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001); }

extern "C" {
HRESULT zelkorw_zgpsign(zelkorw_handle *, void *, const char *, const char *, stringlist *, stringlist *, const format_entry *) { return kNotImplemented; }
HRESULT zelkorw_zgpverify(zelkorw_handle *, void *, const char *, stringlist *, stringlist *, int) { return kNotImplemented; }
HRESULT zelkorw_zgparmor(zelkorw_handle *, void *, const char *, int) { return kNotImplemented; }
}
