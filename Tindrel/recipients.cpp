/*
 * Turns the engine's key listing into a list of bare fingerprints, and lets their number choose
 * the formats and the preset recipients. look_up() must succeed before the other methods are used,
 * since a failure halfway can leave a partial list behind. The returned lists stay owned by the
 * object.
 */
#include "Tindrel/recipients.h"

#include "Tindrel/formats.h"
#include "Tindrel/trace.h"

namespace tindrel {

Recipients::~Recipients() {
  stringlist_release(&keys_);
  stringlist_release(&recipients_);
}

HRESULT Recipients::look_up(zelkorw_handle *engine) {
  stringlist_release(&keys_);
  stringlist_release(&recipients_);
  if (HRESULT hr = stringlist_create(&keys_); hr != 0) return TD_TRACE(hr);
  if (HRESULT hr = stringlist_create(&recipients_); hr != 0) return TD_TRACE(hr);
  // One entry per public key: its fingerprint, a colon, its user ID.
  if (HRESULT hr = zelkorw_listkeys(engine, nullptr, nullptr, 0, 0, keys_); hr != 0) return TD_TRACE(hr);
  for (stringlist_node *node = stringlist_get_head(keys_); node; node = stringlist_get_next(node)) {
    char entry[1024];
    // Works on a copy because the colon is overwritten: "ABCD:user" becomes "ABCD" here, while
    // keys_ keeps the whole entry.
    if (HRESULT hr = util_strcpy(entry, sizeof entry, stringlist_get_string(node)); hr != 0) return TD_TRACE(hr);
    char *colon = util_strchr(entry, ':');
    if (!colon) return TD_TRACE(ZK_E_INVALID_DATA);
    *colon = '\0';
    if (HRESULT hr = stringlist_add_node(recipients_, entry); hr != 0) return TD_TRACE(hr);
  }
  return 0;
}

int32_t Recipients::keys() const { return recipients_ ? stringlist_get_len(recipients_) : 0; }

const format_entry *Recipients::formats() const {
  return keys() > 0 ? companion_formats() : companion_symmetric_formats();
}

// Before any lookup the count is 0 as well, but recipients_ is then null instead of an empty list.
stringlist *Recipients::preset() const { return keys() == 1 || keys() == 0 ? recipients_ : nullptr; }

}  // namespace tindrel
