/*
 * Builds three static format lists from constant rows and attaches display labels to two of them
 * at run time. The lists hold copies of the rows, so a symmetric row in both lists has a separate
 * label string in each. The accessors return the lists themselves, so labels must be loaded before
 * the lists are used and freed only once nobody reads them.
 */
#include "Tindrel/formats.h"

#include "appui/strings.h"
#include "zelkorw/util.h"

namespace tindrel {
namespace {

using corvella::kLabelGpg;
using corvella::kLabelGpgArmor;
using corvella::kLabelSymmetric;
using corvella::kLabelSymmetricArmor;

constexpr format_entry kGpg = {FMT_GPG_PUBKEY, "gpg encrypt(*.gpg)", kLabelGpg, nullptr, "gpg", 1, 0, -1};
constexpr format_entry kGpgArmor = {
    FMT_GPG_PUBKEY_ARMOR, "gpg encrypt ascii armored(*.txt)", kLabelGpgArmor, nullptr, "txt", 1, 1, -1};
constexpr format_entry kSymmetric = {
    FMT_GPG_SYMMETRIC, "gpg encrypt symmetric(*.gpg)", kLabelSymmetric, nullptr, "gpg", 0, 0, 8};
constexpr format_entry kSymmetricArmor = {FMT_GPG_SYMMETRIC_ARMOR, "gpg encrypt symmetric ascii armored(*.txt)",
                                          kLabelSymmetricArmor, nullptr, "txt", 0, 1, 8};
constexpr format_entry kKey = {FMT_KEY, "gpg key(*.gpg)", 69, nullptr, "gpg", 0, 0, -1};
constexpr format_entry kKeyArmor = {FMT_KEY_ARMOR, "gpg key ascii armored(*.txt)", 70, nullptr, "txt", 0, 1, -1};
constexpr format_entry kEnd = {FMT_END, "", 0, nullptr, "", 0, 0, -1};

format_entry g_companion[] = {kGpg, kGpgArmor, kSymmetric, kSymmetricArmor, kEnd};
format_entry g_symmetric[] = {kSymmetric, kSymmetricArmor, kEnd};
format_entry g_keyfile[] = {kKey, kKeyArmor, kEnd};

// Calls f on 4 rows of g_companion and 2 of g_symmetric, six in all. The FMT_END row stops each
// walk and is not passed on; g_keyfile is left out.
template <typename F>
void each_labelled_row(F f) {
  for (format_entry *list : {g_companion, g_symmetric})
    for (format_entry *r = list; r->type != FMT_END; ++r) f(*r);
}

}  // namespace

const format_entry *companion_formats() { return g_companion; }
const format_entry *companion_symmetric_formats() { return g_symmetric; }
const format_entry *keyfile_formats() { return g_keyfile; }

void load_display_labels() {
  each_labelled_row([](format_entry &r) {
    // The old label goes first, so loading again does not leak it, and the null stays if the
    // string cannot be loaded.
    util_free(r.display_label);
    r.display_label = nullptr;
    char buffer[260];
    if (corvella::load_string(static_cast<uint32_t>(r.label_id), buffer, sizeof buffer) > 0)
      r.display_label = util_strdup(buffer);
  });
}

void free_display_labels() {
  each_labelled_row([](format_entry &r) {
    util_free(r.display_label);
    r.display_label = nullptr;
  });
}

}  // namespace tindrel
