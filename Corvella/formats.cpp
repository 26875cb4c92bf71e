/*
 * Keeps the format lists as static tables that can be changed and hands out pointers to their
 * first rows. A reader walks a list until it meets the row of type FMT_END, or ARC_NONE in the
 * extension list. Most rows come from one function, so a format has the same text, extension and
 * flags in each list that names it that way. Display labels start null: load_display_labels fills
 * them from the string table and free_display_labels takes them back, both over the same five
 * lists.
 */
#include "Corvella/formats.h"

#include "appui/strings.h"
#include "zelkorw/util.h"

namespace corvella {
namespace {

// A type without a case here becomes the end row, which is how kEnd is made. Putting such a type
// into a list would therefore cut the list off at that place.
constexpr format_entry row(int32_t type) {
  switch (type) {
    case FMT_GPG_PUBKEY: return {type, "gpg encrypt(*.gpg)", kLabelGpg, nullptr, "gpg", 1, 0, -1};
    case FMT_GPG_PUBKEY_ARMOR:
      return {type, "gpg encrypt ascii armored(*.txt)", kLabelGpgArmor, nullptr, "txt", 1, 1, -1};
    case FMT_GPG_SYMMETRIC:
      return {type, "gpg encrypt symmetric(*.gpg)", kLabelSymmetric, nullptr, "gpg", 0, 0, 8};
    case FMT_GPG_SYMMETRIC_ARMOR:
      return {type, "gpg encrypt symmetric ascii armored(*.txt)", kLabelSymmetricArmor, nullptr, "txt", 0, 1, 8};
    case FMT_ZIP: return {type, "zip(*.zip)", kLabelZip, nullptr, "zip", 0, 0, 0};
    // A Linux program that unpacks itself: ".run", as such programs are named here.
    case FMT_SFX: return {type, "self extract, a Linux program(*.run)", kLabelSfx, nullptr, "run", 0, 0, 0};
    case FMT_KEY: return {type, "gpg key(*.gpg)", 69, nullptr, "gpg", 0, 0, -1};
    case FMT_KEY_ARMOR: return {type, "gpg key ascii armored(*.txt)", 70, nullptr, "txt", 0, 1, -1};
    default: return {FMT_END, "", 0, nullptr, "", 0, 0, -1};
  }
}
constexpr format_entry kEnd = row(FMT_END);

format_entry g_full[] = {row(FMT_GPG_PUBKEY),    row(FMT_GPG_PUBKEY_ARMOR), row(FMT_GPG_SYMMETRIC),
                         row(FMT_GPG_SYMMETRIC_ARMOR), row(FMT_ZIP), row(FMT_SFX), kEnd};
format_entry g_symmetric[] = {row(FMT_GPG_SYMMETRIC), row(FMT_GPG_SYMMETRIC_ARMOR), row(FMT_ZIP), row(FMT_SFX),
                              kEnd};
format_entry g_text[] = {row(FMT_GPG_PUBKEY), row(FMT_GPG_PUBKEY_ARMOR), row(FMT_GPG_SYMMETRIC),
                         row(FMT_GPG_SYMMETRIC_ARMOR), kEnd};
format_entry g_symmetric_text[] = {row(FMT_GPG_SYMMETRIC), row(FMT_GPG_SYMMETRIC_ARMOR), kEnd};
// each_labelled_row leaves this list out, so these rows keep a null display label.
format_entry g_keyfile[] = {row(FMT_KEY), row(FMT_KEY_ARMOR), kEnd};
// Written out by hand because row() would give these two types the key texts and the extensions
// gpg and txt instead of sig and asc.
format_entry g_signature[] = {{FMT_KEY, "sig(*.sig)", kLabelSignature, nullptr, "sig", 0, 0, -1},
                              {FMT_KEY_ARMOR, "ascii armored(*.asc)", kLabelSignatureArmor, nullptr, "asc", 0, 1, -1},
                              kEnd};

constexpr archive_type_entry kExtensions[] = {
    {ARC_GPG, "gpg"},     {ARC_ZIP, "zip"},  {ARC_7Z, "7z"},         {ARC_LZH, "lzh"},
    {ARC_CAB, "cab"},     {ARC_TGZ, "tgz"},  {ARC_TAR_GZ, "tar.gz"}, {ARC_TBZ2, "tbz2"},
    {ARC_TAR_BZ2, "tar.bz2"}, {ARC_TAR, "tar"}, {ARC_GZ, "gz"},      {ARC_BZ2, "bz2"},
    {ARC_NONE, ""}};

// The lists hold copies of their rows, not shared ones: the zip row stands in both g_full and
// g_symmetric, and each copy owns its own label string, so freeing list by list frees no string
// twice.
template <typename F>
void each_labelled_row(F f) {
  for (format_entry *list : {g_full, g_symmetric, g_text, g_symmetric_text, g_signature})
    for (format_entry *r = list; r->type != FMT_END; ++r) f(*r);
}

}  // namespace

const format_entry *full_formats() { return g_full; }
const format_entry *symmetric_formats() { return g_symmetric; }
const format_entry *text_formats() { return g_text; }
const format_entry *symmetric_text_formats() { return g_symmetric_text; }
const format_entry *keyfile_formats() { return g_keyfile; }
const format_entry *signature_formats() { return g_signature; }
const archive_type_entry *extension_list() { return kExtensions; }

void load_display_labels() {
  each_labelled_row([](format_entry &r) {
    // The old label goes first, so loading again does not leak it. The null then stays if the
    // string cannot be loaded.
    util_free(r.display_label);
    r.display_label = nullptr;
    char buffer[260];
    // The text is duplicated because the buffer ends with this call.
    if (load_string(static_cast<uint32_t>(r.label_id), buffer, sizeof buffer) > 0) r.display_label = util_strdup(buffer);
  });
}

void free_display_labels() {
  each_labelled_row([](format_entry &r) {
    util_free(r.display_label);
    // Null again, so that a later load or a second free does not meet a freed pointer.
    r.display_label = nullptr;
  });
}

}  // namespace corvella
