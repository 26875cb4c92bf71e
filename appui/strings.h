// The program's string table: Japanese texts by id, loaded in the engine's
// code page, with the English text of each id for when a load fails.
#ifndef CORVELLA_STRINGS_H
#define CORVELLA_STRINGS_H

#include <cstdint>
#include <string>

namespace corvella {

enum StringId : uint32_t {
  kCreateKeyPair = 4,        // the question of My key without an own key
  kLabelGpg = 54,            // the display labels of the format rows
  kLabelGpgArmor = 55,
  kLabelSymmetric = 56,
  kLabelSymmetricArmor = 57,
  kLabelZip = 58,
  kLabelSfx = 66,
  kPathTooLong = 200,        // a dropped or handed-over path that does not fit
  kCompanionMissing = 420,   // tool tips of greyed items: why they are grey
  kCompanionNoHome = 421,
  kPublicKeysNeedOwnKey = 422,
};

// Copies string id into buffer (size bytes with the terminator) and
// returns its length in bytes; 0 and an empty buffer when there is no
// such string, it does not fit, or lookups are made to fail.
int32_t load_string(uint32_t id, char *buffer, int32_t size);
// String id, or its English text when it cannot be loaded.
std::string load_string(uint32_t id);
// Test hook: with fail every load fails, so the English texts show.
void strings_fail_lookups(bool fail);

}  // namespace corvella

#endif
