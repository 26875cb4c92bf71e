// Not built yet: each entry refuses until its flow lands.
#include "zelkorw/zelkorw_flows.h"

namespace { constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001); }

extern "C" {
HRESULT zelkorw_zgpencrypt_textbuff_to_buff(zelkorw_handle *, stringlist *, stringlist *, void *, const char *, size_t, const char *, int, int, char **, size_t *) { return kNotImplemented; }
HRESULT zelkorw_zgpencrypt_textbuff_to_clipboard(zelkorw_handle *, stringlist *, stringlist *, void *, const char *, size_t, const char *, int) { return kNotImplemented; }
HRESULT zelkorw_zgpencrypt_textbuff_to_file(zelkorw_handle *, stringlist *, stringlist *, void *, const char *, size_t, const char *, int, const format_entry *) { return kNotImplemented; }
HRESULT zelkorw_zgpencrypt_clipboard_text(zelkorw_handle *, stringlist *, stringlist *, void *, int) { return kNotImplemented; }
HRESULT zelkorw_zgpdecrypt_textbuff_from_buff(zelkorw_handle *, stringlist *, stringlist *, const void *, size_t, void *, int, const char *, char **, size_t *) { return kNotImplemented; }
HRESULT zelkorw_zgpdecrypt_textbuff_from_clipboard(zelkorw_handle *, stringlist *, stringlist *, void *, int, const char *, char **, size_t *) { return kNotImplemented; }
HRESULT zelkorw_zgpdecrypt_textbuff_from_file(zelkorw_handle *, stringlist *, stringlist *, void *, int, const char *, char **, size_t *) { return kNotImplemented; }
HRESULT zelkorw_zgpdecrypt_clipboard_text(zelkorw_handle *, stringlist *, stringlist *, void *, const char *, int) { return kNotImplemented; }
}
