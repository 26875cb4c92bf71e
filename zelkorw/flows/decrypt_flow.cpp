// Not built yet: each entry refuses until its flow lands.
#include "zelkorw/zelkorw_flows.h"

namespace { constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001); }

extern "C" {
int32_t match_archive_type(const char *, const archive_type_entry *) { return ARC_NONE; }
HRESULT confirm_signatures(void *, const stringlist *, const stringlist *, const char *) { return kNotImplemented; }
HRESULT prepare_decryption(zelkorw_handle *, void *, stringlist *, stringlist *, int, int, const char *, char **, char *, int32_t, uint64_t *, int *) { return kNotImplemented; }
HRESULT zelkorw_zgpdecrypt(zelkorw_handle *, void *, const char *, const char *, stringlist *, stringlist *, int, int, const archive_type_entry *) { return kNotImplemented; }
HRESULT zelkorw_zgpdecryptonly(zelkorw_handle *, void *, const char *, const char *, stringlist *, stringlist *, int) { return kNotImplemented; }
}
