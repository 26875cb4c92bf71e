// The output-format lists the program hands to the engine and the
// input-type list of the decrypt operations, held once per process.
#ifndef CORVELLA_FORMATS_H
#define CORVELLA_FORMATS_H

#include "zelkorw/zelkorw_dialogs.h"

namespace corvella {

// Every file format: public-key and symmetric gpg, zip, self-extracting.
const format_entry *full_formats();
// The formats without public keys (no own key yet).
const format_entry *symmetric_formats();
// The gpg rows for For your eyes only, and those without public keys.
const format_entry *text_formats();
const format_entry *symmetric_text_formats();
// The key export rows of the two key dialogs (English labels only).
const format_entry *keyfile_formats();
// The detached signature rows of Sign a file: binary, armoured.
const format_entry *signature_formats();
// The input types of the decrypt operations, ended by ARC_NONE.
const archive_type_entry *extension_list();

// Gives every row of the first four lists and of the signature rows its
// display label from the
// string table (a row whose string cannot be loaded keeps none).
void load_display_labels();
// Frees the display labels.
void free_display_labels();

}  // namespace corvella

#endif
