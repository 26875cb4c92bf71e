// The keys of gpg's colon listing ("--with-colons --fixed-list-mode
// --with-fingerprint --with-fingerprint"), one record walk for every
// reader of a listing.  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_COLON_KEYS_H
#define ZK_ZELKOR_ZELKOR_COLON_KEYS_H

#include <cstdint>
#include <string>
#include <vector>

namespace zk::query {

struct ListedKey {
  char validity = 0;                 // field 2 of the "pub" record
  std::string capabilities;          // field 12 of the "pub" record
  int64_t expires = 0;               // field 7 of the "pub" record, 0 for never
  std::string fingerprint;           // the primary key's
  std::string user_id;               // the first "uid" record's field 10, escapes kept
  std::vector<std::string> key_ids;  // the primary's and every subkey's fingerprint and 16-digit ID
};

// The keys of lines, in the listing's order.  A fingerprint record
// belongs to the key or subkey record before it, with only designated
// revokers ("rvk") and keygrips ("grp") between them.
std::vector<ListedKey> listed_keys(const std::vector<std::string> &lines);

}  // namespace zk::query

#endif
