// The character sets of the text flows: the table of the decryption
// (shown name and nkf name by row id), the names a caller may give for a
// text, and the checks that tell whether nkf kept every character.
//
// nkf answers 0 whatever it did: it accepts any name, drops bytes it
// cannot read in the input's character set and characters the output's
// cannot hold.  So a conversion counts as complete only when the input
// decodes strictly in its character set and the output holds at least as
// many characters, line ends and byte-order marks not counted (nkf
// rewrites line ends and puts a mark in front of UTF-16; the sound marks
// of half-width kana are not counted either, since a conversion into a
// set without half-width kana joins each with its kana).
#ifndef ZK_ZELKORW_FLOWS_TEXT_CHARSETS_H
#define ZK_ZELKORW_FLOWS_TEXT_CHARSETS_H

#include <string>
#include <string_view>

#include "util/secret.h"

namespace zk::flows {

struct CharsetRow {
  int id;             // ZK_CHARSET_*
  const char *shown;  // in dialog 135; null for the fallback row
  const char *nkf;    // the name nkf is given
};

// The row of id; an id that names no row gives the fallback row (UTF-8).
const CharsetRow &charset_row(int id);
// The number of rows dialog 135 shows.
int shown_charset_rows();

// The nkf name of the engine's code page: "UTF-8", "Shift_JIS",
// "EUC-JP", or the code page's own name when nkf knows it by no other.
std::string codepage_charset();

// The nkf spelling of a caller's character set: one of the table's nkf
// names (UTF-8, UTF-16, Shift_JIS, EUC-JP, ISO-2022-JP) or the code
// page's own name, letter case ignored.  False for any other name.
bool caller_charset(const char *name, std::string &nkf_name);

// True when nkf's conversion of in (in charset from) into out (in to)
// kept every character, as said above.
bool conversion_complete(const std::string &from, std::string_view in, const std::string &to,
                         std::string_view out);

// Decodes text in charset (an nkf name) strictly into UTF-8; false when
// a byte does not belong to the character set.
bool decode_to_utf8(const std::string &charset, std::string_view text, SecretBuffer &out);
// Encodes UTF-8 text strictly into charset (an nkf name); false when a
// character has no place in it.
bool encode_from_utf8(const std::string &charset, std::string_view utf8, SecretBuffer &out);

}  // namespace zk::flows

#endif
