// The fields of gpg's records: the colon listing, the agent's answers
// and the status lines.  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_FIELDS_H
#define ZK_ZELKOR_ZELKOR_FIELDS_H

#include <string>

namespace zk::job {

// Field k (0-based) of a record split by sep; "" when it has none.
std::string field(const std::string &record, char sep, int k);

// The text of a record split by sep from field k to its end; "" when it
// has no field k.
std::string field_rest(const std::string &record, char sep, int k);

// A status line's text with each "%XX" (two hexadecimal digits) turned
// into its byte, as gpg writes control characters and the percent sign;
// any other '%' stays.
std::string percent_decoded(const std::string &text);

}  // namespace zk::job

#endif
