// Not built yet: each entry refuses until its flow lands.
#include "zelkorw/zelkorw_flows.h"

namespace { constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001); }

extern "C" {
HRESULT zelkorw_encrypt_fyeo(zelkorw_handle *, void *, stringlist *, stringlist *, stringlist *, int, int, const format_entry *) { return kNotImplemented; }
HRESULT zelkorw_decrypt_fyeo(zelkorw_handle *, void *, stringlist *, stringlist *, const char *, const char *) { return kNotImplemented; }
}
