// Classification of gpg status lines by their keyword.
#include <cstring>
#include <iterator>

#include "zelkorw/util.h"
#include "zelkorw/zelkor_status.h"

namespace {

// Turns a gpg status line into a number and a number back into its keyword, both from one sorted
// table. Codes run from 1 in table order, so the entry for a code sits at index code - 1, while
// the way from keyword to code is a binary search. Both depend on the table's order and numbering,
// which a compile-time check enforces. A new keyword therefore needs its sorted place, matching
// codes for the entries after it, and a new count in the check.
struct StatusKeyword {
  const char *keyword;
  int32_t code;
};

// In code order: alphabetical, an underscore sorting before every letter.
// Closed by the entry for every other line.
constexpr StatusKeyword kStatusTable[] = {
    {"ALREADY_SIGNED", ZELKOR_STATUS_ALREADY_SIGNED},
    {"ATTRIBUTE", ZELKOR_STATUS_ATTRIBUTE},
    {"BACKUP_KEY_CREATED", ZELKOR_STATUS_BACKUP_KEY_CREATED},
    {"BAD_PASSPHRASE", ZELKOR_STATUS_BAD_PASSPHRASE},
    {"BADARMOR", ZELKOR_STATUS_BADARMOR},
    {"BADSIG", ZELKOR_STATUS_BADSIG},
    {"BEGIN_DECRYPTION", ZELKOR_STATUS_BEGIN_DECRYPTION},
    {"BEGIN_ENCRYPTION", ZELKOR_STATUS_BEGIN_ENCRYPTION},
    {"BEGIN_STREAM", ZELKOR_STATUS_BEGIN_STREAM},
    {"CARDCTRL", ZELKOR_STATUS_CARDCTRL},
    {"DECRYPTION_FAILED", ZELKOR_STATUS_DECRYPTION_FAILED},
    {"DECRYPTION_OKAY", ZELKOR_STATUS_DECRYPTION_OKAY},
    {"DELETE_PROBLEM", ZELKOR_STATUS_DELETE_PROBLEM},
    {"ENC_TO", ZELKOR_STATUS_ENC_TO},
    {"END_DECRYPTION", ZELKOR_STATUS_END_DECRYPTION},
    {"END_ENCRYPTION", ZELKOR_STATUS_END_ENCRYPTION},
    {"END_STREAM", ZELKOR_STATUS_END_STREAM},
    {"ERROR", ZELKOR_STATUS_ERROR},
    {"ERRSIG", ZELKOR_STATUS_ERRSIG},
    {"EXPKEYSIG", ZELKOR_STATUS_EXPKEYSIG},
    {"EXPSIG", ZELKOR_STATUS_EXPSIG},
    {"FILE_DONE", ZELKOR_STATUS_FILE_DONE},
    {"FILE_START", ZELKOR_STATUS_FILE_START},
    {"GET_BOOL", ZELKOR_STATUS_GET_BOOL},
    {"GET_HIDDEN", ZELKOR_STATUS_GET_HIDDEN},
    {"GET_LINE", ZELKOR_STATUS_GET_LINE},
    {"GOOD_PASSPHRASE", ZELKOR_STATUS_GOOD_PASSPHRASE},
    {"GOODSIG", ZELKOR_STATUS_GOODSIG},
    {"GOT_IT", ZELKOR_STATUS_GOT_IT},
    {"IMPORT_CHECK", ZELKOR_STATUS_IMPORT_CHECK},
    {"IMPORT_OK", ZELKOR_STATUS_IMPORT_OK},
    {"IMPORT_PROBLEM", ZELKOR_STATUS_IMPORT_PROBLEM},
    {"IMPORT_RES", ZELKOR_STATUS_IMPORT_RES},
    {"IMPORTED", ZELKOR_STATUS_IMPORTED},
    {"INV_RECP", ZELKOR_STATUS_INV_RECP},
    {"KEY_CREATED", ZELKOR_STATUS_KEY_CREATED},
    {"KEY_NOT_CREATED", ZELKOR_STATUS_KEY_NOT_CREATED},
    {"KEYEXPIRED", ZELKOR_STATUS_KEYEXPIRED},
    {"KEYREVOKED", ZELKOR_STATUS_KEYREVOKED},
    {"MISSING_PASSPHRASE", ZELKOR_STATUS_MISSING_PASSPHRASE},
    {"NEED_PASSPHRASE", ZELKOR_STATUS_NEED_PASSPHRASE},
    {"NEED_PASSPHRASE_PIN", ZELKOR_STATUS_NEED_PASSPHRASE_PIN},
    {"NEED_PASSPHRASE_SYM", ZELKOR_STATUS_NEED_PASSPHRASE_SYM},
    {"NEWSIG", ZELKOR_STATUS_NEWSIG},
    {"NO_PUBKEY", ZELKOR_STATUS_NO_PUBKEY},
    {"NO_RECP", ZELKOR_STATUS_NO_RECP},
    {"NO_SECKEY", ZELKOR_STATUS_NO_SECKEY},
    {"NODATA", ZELKOR_STATUS_NODATA},
    {"NOTATION_DATA", ZELKOR_STATUS_NOTATION_DATA},
    {"NOTATION_NAME", ZELKOR_STATUS_NOTATION_NAME},
    {"PLAINTEXT", ZELKOR_STATUS_PLAINTEXT},
    {"PLAINTEXT_LENGTH", ZELKOR_STATUS_PLAINTEXT_LENGTH},
    {"POLICY_URL", ZELKOR_STATUS_POLICY_URL},
    {"PROGRESS", ZELKOR_STATUS_PROGRESS},
    {"REVKEYSIG", ZELKOR_STATUS_REVKEYSIG},
    {"RSA_OR_IDEA", ZELKOR_STATUS_RSA_OR_IDEA},
    {"SC_OP_FAILURE", ZELKOR_STATUS_SC_OP_FAILURE},
    {"SC_OP_SUCCESS", ZELKOR_STATUS_SC_OP_SUCCESS},
    {"SESSION_KEY", ZELKOR_STATUS_SESSION_KEY},
    {"SHM_GET", ZELKOR_STATUS_SHM_GET},
    {"SHM_GET_BOOL", ZELKOR_STATUS_SHM_GET_BOOL},
    {"SHM_GET_HIDDEN", ZELKOR_STATUS_SHM_GET_HIDDEN},
    {"SHM_INFO", ZELKOR_STATUS_SHM_INFO},
    {"SIG_CREATED", ZELKOR_STATUS_SIG_CREATED},
    {"SIG_ID", ZELKOR_STATUS_SIG_ID},
    {"SIG_SUBPACKET", ZELKOR_STATUS_SIG_SUBPACKET},
    {"SIGEXPIRED", ZELKOR_STATUS_SIGEXPIRED},
    {"TRUNCATED", ZELKOR_STATUS_TRUNCATED},
    {"TRUST_FULLY", ZELKOR_STATUS_TRUST_FULLY},
    {"TRUST_MARGINAL", ZELKOR_STATUS_TRUST_MARGINAL},
    {"TRUST_NEVER", ZELKOR_STATUS_TRUST_NEVER},
    {"TRUST_ULTIMATE", ZELKOR_STATUS_TRUST_ULTIMATE},
    {"TRUST_UNDEFINED", ZELKOR_STATUS_TRUST_UNDEFINED},
    {"UNEXPECTED", ZELKOR_STATUS_UNEXPECTED},
    {"USERID_HINT", ZELKOR_STATUS_USERID_HINT},
    {"VALIDSIG", ZELKOR_STATUS_VALIDSIG},
    {nullptr, ZELKOR_STATUS_UNKNOWN},
};

// Leaves out the closing entry, whose keyword is null and must not reach compare_keyword.
constexpr size_t kKeywordCount = std::size(kStatusTable) - 1;

// The table's order on bytes: an underscore sorts right before 'A' and
// every other byte keeps its value; the weights stay distinct, so equal
// weights mean equal texts.
constexpr int weight(unsigned char c) { return c == '_' ? 2 * 'A' - 1 : 2 * c; }

// Returns -1, 0 or 1 by the first differing weight. BAD_PASSPHRASE comes before BADARMOR because
// at the fourth character '_' weighs 129 and 'A' 130; plain byte values (95 and 65) would put them
// the other way round.
constexpr int compare_keyword(const char *a, const char *b) {
  for (;; ++a, ++b) {
    int wa = weight(static_cast<unsigned char>(*a));
    int wb = weight(static_cast<unsigned char>(*b));
    if (wa != wb) return wa < wb ? -1 : 1;
    // Equal weights mean both texts end here. A text that ends first differs at its terminator,
    // which weighs 0, so NEED_PASSPHRASE sorts before NEED_PASSPHRASE_PIN and neither is read past
    // its end.
    if (*a == '\0') return 0;
  }
}

constexpr bool table_in_order() {
  for (size_t i = 0; i < kKeywordCount; ++i) {
    if (kStatusTable[i].code != static_cast<int32_t>(i + 1)) return false;
    // Using >= also refuses a duplicate keyword, which would make the search result depend on
    // where the probes fall.
    if (i > 0 && compare_keyword(kStatusTable[i - 1].keyword, kStatusTable[i].keyword) >= 0) return false;
  }
  return kStatusTable[kKeywordCount].code == ZELKOR_STATUS_UNKNOWN && kKeywordCount == 76;
}
static_assert(table_in_order(), "status keywords must be numbered 1..76 in table order");

constexpr char kMarker[] = "[GNUPG:]";
// Far more than the longest keyword in the table, which has 19 characters.
constexpr int32_t kKeywordCap = 260;

}  // namespace

extern "C" {

ZK_API int32_t zelkor_interpret_status(const char *line) {
  // Only a line whose first field is the marker counts; in "[GNUPG:] GOODSIG ..." field 0 is the
  // marker and field 1 the keyword. Other text that gpg writes gives the unknown code, not an
  // error.
  if (!line || !sv_cmp(line, ' ', 0, kMarker)) return ZELKOR_STATUS_UNKNOWN;
  char keyword[kKeywordCap];
  if (sv_get(line, ' ', 1, keyword, kKeywordCap) != 0) return ZELKOR_STATUS_UNKNOWN;
  if (keyword[0] == '\0') return ZELKOR_STATUS_UNKNOWN;
  // The table is sorted, so a binary search in its own order finds the
  // one entry that is byte for byte equal, as a full scan would.
  size_t lo = 0;
  size_t hi = kKeywordCount;
  // A match, if there is one, lies in [lo, hi). GOODSIG probes the indexes 38, 19, 29, 24 and 27
  // and returns code 28. Both branches drop mid, so the range shrinks each time and an unlisted
  // keyword ends with lo == hi.
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = compare_keyword(keyword, kStatusTable[mid].keyword);
    if (c == 0) return kStatusTable[mid].code;
    if (c < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return ZELKOR_STATUS_UNKNOWN;
}

ZK_API const char *zelkor_status_keyword(int32_t code) {
  // The check comes before the subtraction, so code 0 cannot index before the table and 77 cannot
  // reach the closing entry. The returned text is static and must not be freed.
  if (code < 1 || code > static_cast<int32_t>(kKeywordCount)) return nullptr;
  return kStatusTable[code - 1].keyword;
}

}  // extern "C"
