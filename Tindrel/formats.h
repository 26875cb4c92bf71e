// The output-format lists the companion hands to the engine: public-key
// and symmetric gpg (each plain and armoured) when its keyring holds a
// key, the symmetric rows alone when it holds none, and the key files of
// the public-key manager.  Held once per process.
#ifndef TINDREL_FORMATS_H
#define TINDREL_FORMATS_H

#include "zelkorw/zelkorw_dialogs.h"

namespace tindrel {

// Rows 1, 2, 3, 4: public-key and symmetric, each plain and armoured.
const format_entry *companion_formats();
// Rows 3, 4: symmetric, plain and armoured (an empty keyring).
const format_entry *companion_symmetric_formats();
// Rows 14, 15: the key export rows (English labels only).
const format_entry *keyfile_formats();

// Gives every row of the first two lists its display label from the
// string table (a row whose string cannot be loaded keeps none).
void load_display_labels();
// Frees the display labels.
void free_display_labels();

}  // namespace tindrel

#endif
