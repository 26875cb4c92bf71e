// The program's string table: Japanese texts by id, loaded in the engine's
// code page, with the English text of each id.  Under the English
// interface (the engine's language) a text is its translation through
// Qt's translators (translations/appui_en.ts, context "corvella::strings",
// which holds the English texts); the English text shows when a load
// fails or the translators are not in place.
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
  // The tools menu's commands on text and signatures.
  kMenuTextEncryptClipboard = 300,
  kMenuTextDecryptClipboard = 301,
  kMenuTextSign = 302,
  kMenuTextVerify = 303,
  kMenuTextArmor = 304,
  kMenuTextDearmor = 305,
  kLabelSignature = 310,     // the display labels of the signature rows
  kLabelSignatureArmor = 311,
  kTitleSign = 320,          // the titles of their open dialogs
  kTitleVerify = 321,
  kTitleArmor = 322,
  kTitleDearmor = 323,
  kChooseFolder = 330,       // the open dialog's button that takes folders
  kCompanionMissing = 420,   // tool tips of greyed items: why they are grey
  kCompanionNoHome = 421,
  kPublicKeysNeedOwnKey = 422,
  kFirstKeyText = 430,       // the first start without an own key
  kFirstKeyCreate = 431,
  kFirstKeyImport = 432,
  kFirstKeyLater = 433,
  kDecryptOneFile = 500,     // the decrypt zone given several items
  kDecryptNoFolder = 501,    // the decrypt zone given a folder
  kToolMissing = 502,        // a program of the settings that is not there
  kKeyExpiresSoon = 520,     // the start-up reminder of the own key's expiry
  kKeyExpired = 521,
  // The menus of the windowed programs.
  kMenuTextFile = 700,
  kMenuTextEncryptArchive = 701,
  kMenuTextDecryptExtract = 702,
  kMenuTextDecryptOnly = 703,
  kMenuTextExit = 704,
  kMenuTextTools = 705,
  kMenuTextMyKey = 706,
  kMenuTextPublicKeys = 707,
  kMenuTextCompanion = 708,
  kMenuTextHelp = 709,
  kMenuTextContents = 710,
  kMenuTextAbout = 711,
  kMenuTextEncrypt = 712,
  kMenuTextKeys = 713,
  // What the drop zones are and do, for screen readers.
  kZoneEncryptName = 720,
  kZoneEncryptDescription = 721,
  kZoneDecryptName = 722,
  kZoneDecryptDescription = 723,
  // What screen readers call the help window's page.
  kHelpPageName = 540,
  // The titles of the help windows.
  kHelpTitleCorvella = 730,
  kHelpTitleTindrel = 731,
};

// Copies string id into buffer (size bytes with the terminator) and
// returns its length in bytes; 0 and an empty buffer when there is no
// such string, it does not fit, or lookups are made to fail.
int32_t load_string(uint32_t id, char *buffer, int32_t size);
// String id, or its English text when it cannot be loaded.
std::string load_string(uint32_t id);
// String id as UTF-8 for a widget (a menu item's text), or its English
// text when it cannot be loaded; "" for no such id.  The text lives as
// long as the program.
const char *ui_text(uint32_t id);
// Test hook: with fail every load fails, so the English texts show.
void strings_fail_lookups(bool fail);

}  // namespace corvella

#endif
