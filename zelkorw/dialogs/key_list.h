// What every key list view of the engine shares: its two columns "Name"
// and "Fingerprint", its filling from a key listing (the user ID as plain
// text, the fingerprint in its display form with the own-key mark) and
// the bare fingerprint of a row.
#ifndef ZK_ZELKORW_DIALOGS_KEY_LIST_H
#define ZK_ZELKORW_DIALOGS_KEY_LIST_H

#include <string>

#include "zelkor/zelkor_query_validity.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace zk::dialogs {

// The two columns, left aligned, of the given widths in pixels; with a
// use_width a third column "Use" tells whether each key can be used for
// encryption (usable, revoked, expired, disabled, no encryption key),
// shown between the other two.
void setup_key_columns(QTreeWidget *list, int name_width, int fingerprint_width, int use_width = 0);

// The word of the "Use" column for a key's use, in the engine's code page.
std::string key_use_word(zk::query::KeyUse use);

// Empties list and fills it with one row per public key of the handle's
// home and the keyring lists (no_default_keyring names
// "--no-default-keyring"), in listing order.  The keys listed before a
// failure are still shown; the failure is returned, untraced.
HRESULT fill_key_list(QTreeWidget *list, zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                      int no_default_keyring);

// The user ID a row shows, in the engine's code page.
std::string row_user_id(const QTreeWidgetItem *item);
// The bare fingerprint of a row (its display form read back, up to 1,023
// bytes); 0 or the failure, untraced.
HRESULT row_fingerprint(const QTreeWidgetItem *item, std::string &fpr);

}  // namespace zk::dialogs

#endif
