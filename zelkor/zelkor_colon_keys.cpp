// One walk over the records of gpg's colon listing.
#include "zelkor/zelkor_colon_keys.h"

#include <cstdlib>

#include "zelkor/zelkor_fields.h"

namespace zk::query {

std::vector<ListedKey> listed_keys(const std::vector<std::string> &lines) {
  std::vector<ListedKey> out;
  ListedKey *key = nullptr;
  bool want_fpr = false;
  for (const std::string &line : lines) {
    const std::string type = job::field(line, ':', 0);
    if (type == "pub") {
      key = &out.emplace_back();
      const std::string validity = job::field(line, ':', 1);
      key->validity = validity.empty() ? 0 : validity[0];
      key->capabilities = job::field(line, ':', 11);
      key->expires = std::strtoll(job::field(line, ':', 6).c_str(), nullptr, 10);
      key->key_ids.push_back(job::field(line, ':', 4));
      want_fpr = true;
    } else if (type == "sub" && key) {
      key->key_ids.push_back(job::field(line, ':', 4));
      want_fpr = true;
    } else if (type == "fpr" && key && want_fpr) {
      std::string fpr = job::field(line, ':', 9);
      if (key->fingerprint.empty()) key->fingerprint = fpr;
      key->key_ids.push_back(std::move(fpr));
      want_fpr = false;
    } else if (type == "uid" && key && key->user_id.empty()) {
      key->user_id = job::field(line, ':', 9);
    } else if (type != "rvk" && type != "grp") {
      want_fpr = false;
    }
  }
  return out;
}

}  // namespace zk::query
