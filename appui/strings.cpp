/*
 * Looks up the program's texts by id in one constant table and hands them out in two encodings.
 * Both paths go through find and, where a translation is needed, text_of; load_string then
 * converts to the engine's code page for a caller's buffer or a std::string, while ui_text stays
 * in UTF-8 and returns a pointer that remains valid. The language is asked for on each lookup, so
 * a change shows in the next text fetched, not in those already handed out. The failure flag is
 * shared by both paths and turns their results into the English fallbacks, or into 0 for the
 * buffer form.
 */
#include "appui/strings.h"

#include <QtGlobal>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "appcommon/translations.h"
#include "appui/text.h"
#include "zelkorw/base.h"
#include "zelkorw/text.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkorw_dialogs.h"

namespace corvella {
namespace {

// The context of the table's texts in the translations
// (translations/appui_en.ts).
constexpr const char *kContext = "corvella::strings";

// One row of the table. text is both what the Japanese interface shows and the source string under
// which Qt's translators find the English, so rewording it here without the same change in
// translations/appui_en.ts loses the match. fallback should read the same as that translation,
// since either may be shown. Where a text holds a %s, as kPathTooLong does for refuse_long_path,
// both forms need it. Ids must be unique, because find stops at the first match and a second row
// with the same id would never be reached.
struct Entry {
  uint32_t id;
  const char *text;      // UTF-8, Japanese
  const char *fallback;  // English: the row's form in translations/appui_en.ts
};

// Each row's Japanese text is marked for the translation tools in the
// context "corvella::strings".
constexpr Entry kTable[] = {
    {kCreateKeyPair, QT_TRANSLATE_NOOP("corvella::strings", "公開鍵暗号を使用するための鍵ペアを作成しますか"),
     "Create a GPG Key Pair"},
    {kLabelGpg, QT_TRANSLATE_NOOP("corvella::strings", "GnuPGの公開鍵暗号(*.gpg)"), "gpg encrypt(*.gpg)"},
    {kLabelGpgArmor, QT_TRANSLATE_NOOP("corvella::strings", "GnuPGの公開鍵暗号テキスト形式(*.txt)"),
     "gpg encrypt ascii armored(*.txt)"},
    {kLabelSymmetric, QT_TRANSLATE_NOOP("corvella::strings", "GnuPGの対称暗号(*.gpg)"), "gpg encrypt symmetric(*.gpg)"},
    {kLabelSymmetricArmor, QT_TRANSLATE_NOOP("corvella::strings", "GnuPGの対称暗号テキスト形式(*.txt)"),
     "gpg encrypt symmetric ascii armored(*.txt)"},
    {kLabelZip, QT_TRANSLATE_NOOP("corvella::strings", "ZIP - Windowsの圧縮フォルダ形式互換 - (*.zip)"), "zip(*.zip)"},
    {kLabelSfx, QT_TRANSLATE_NOOP("corvella::strings", "自己展開型圧縮暗号ファイル - Linuxのプログラム - (*.run)"),
     "self extract, a Linux program(*.run)"},
    {kPathTooLong, QT_TRANSLATE_NOOP("corvella::strings", "パスが長すぎるため使えません:\n%s"),
     "The path is too long to be used:\n%s"},
    {kMenuTextEncryptClipboard, QT_TRANSLATE_NOOP("corvella::strings", "クリップボードを暗号化(&C)"),
     "Encrypt the &Clipboard"},
    {kMenuTextDecryptClipboard, QT_TRANSLATE_NOOP("corvella::strings", "クリップボードを復号(&L)"),
     "Decrypt the C&lipboard"},
    {kMenuTextSign, QT_TRANSLATE_NOOP("corvella::strings", "ファイルに署名(&S)"), "&Sign a File"},
    {kMenuTextVerify, QT_TRANSLATE_NOOP("corvella::strings", "署名を検証(&V)"), "&Verify a Signature"},
    {kMenuTextArmor, QT_TRANSLATE_NOOP("corvella::strings", "ASCII形式に変換(&A)"), "ASCII &Armour a File"},
    {kMenuTextDearmor, QT_TRANSLATE_NOOP("corvella::strings", "ASCII形式を解除(&R)"),
     "&Remove the ASCII Armour of a File"},
    {kLabelSignature, QT_TRANSLATE_NOOP("corvella::strings", "署名ファイル(*.sig)"), "sig(*.sig)"},
    {kLabelSignatureArmor, QT_TRANSLATE_NOOP("corvella::strings", "ASCII形式の署名ファイル(*.asc)"),
     "ascii armored(*.asc)"},
    {kTitleSign, QT_TRANSLATE_NOOP("corvella::strings", "署名するファイルを選択"), "Select the file to sign"},
    {kTitleVerify, QT_TRANSLATE_NOOP("corvella::strings", "署名ファイルか署名されたファイルを選択"),
     "Select a signature or a signed file"},
    {kTitleArmor, QT_TRANSLATE_NOOP("corvella::strings", "ASCII形式に変換するファイルを選択"),
     "Select the file to armour"},
    {kTitleDearmor, QT_TRANSLATE_NOOP("corvella::strings", "ASCII形式を解除するファイルを選択"),
     "Select the armoured file"},
    {kChooseFolder, QT_TRANSLATE_NOOP("corvella::strings", "フォルダを選択(&F)"), "Choose &Folder"},
    {kCompanionMissing,
     QT_TRANSLATE_NOOP("corvella::strings",
                       "Tindrelの部品（Tindrel、bin/7za、bin/gpg）がプログラムフォルダにないため作成できません"),
     "Tindrel cannot be made: its files (Tindrel, bin/7za, bin/gpg) are not in the program folder"},
    {kCompanionNoHome,
     QT_TRANSLATE_NOOP("corvella::strings", "Tindrelの鍵束を置くフォルダを作成できないため作成できません:\n%s"),
     "Tindrel cannot be made: the folder for its keyring cannot be created:\n%s"},
    {kKeyExpiresSoon,
     QT_TRANSLATE_NOOP(
         "corvella::strings",
         "自分の鍵の有効期限は %s です。期限が切れると暗号化と署名に使えなくなります。今すぐ延長しますか？"),
     "Your key expires on %s. After that it can no longer be used to encrypt or sign. Extend it now?"},
    {kKeyExpired,
     QT_TRANSLATE_NOOP(
         "corvella::strings",
         "自分の鍵の有効期限は %s に切れました。延長するまで暗号化と署名に使えません。今すぐ延長しますか？"),
     "Your key expired on %s. It cannot be used to encrypt or sign until you extend it. Extend it now?"},
    {kPublicKeysNeedOwnKey,
     QT_TRANSLATE_NOOP("corvella::strings", "自分の鍵を作成するかインポートすると使えます（ツール→自分の鍵）"),
     "Available once you have an own key (Tools, My key)"},
    {kFirstKeyText,
     QT_TRANSLATE_NOOP(
         "corvella::strings",
         "自分の鍵ペアがまだありません。\n\n鍵ペアがなくても、パスフレーズによる暗号化と復号（対称暗号）、"
         "ZIP形式での圧縮はできます。\n\n公開鍵で暗号化されたものを受け取ったり、署名したりするには、"
         "鍵ペアを作成するか、お持ちの鍵ペアをインポートしてください。"
         "鍵ペアはあとからでも「ツール」メニューの「自分の鍵」から作成できます。"),
     "You have no key pair of your own yet.\n\nWithout one you can encrypt and decrypt with a passphrase "
     "(symmetric encryption) and make zip archives.\n\nTo receive what others encrypt to you, or to sign, "
     "create a key pair or import the one you have. You can also create one later from the Tools menu "
     "(My key)."},
    {kFirstKeyCreate, QT_TRANSLATE_NOOP("corvella::strings", "鍵ペアを作成(&C)"), "&Create a key pair"},
    {kFirstKeyImport, QT_TRANSLATE_NOOP("corvella::strings", "鍵ペアをインポート(&I)"), "&Import a key pair"},
    {kFirstKeyLater, QT_TRANSLATE_NOOP("corvella::strings", "後で(&L)"), "&Later"},
    {kDecryptOneFile,
     QT_TRANSLATE_NOOP("corvella::strings",
                       "復号できるのは一度に一つのファイルです。ファイルを一つだけ置いてください。"),
     "Only one file can be decrypted at a time. Drop one file."},
    {kDecryptNoFolder,
     QT_TRANSLATE_NOOP("corvella::strings", "フォルダは復号できません。暗号化されたファイルを一つ置いてください。"),
     "A folder cannot be decrypted. Drop one encrypted file."},
    {kMenuTextFile, QT_TRANSLATE_NOOP("corvella::strings", "ファイル(&F)"), "&File"},
    {kMenuTextEncryptArchive, QT_TRANSLATE_NOOP("corvella::strings", "圧縮・暗号化(&E)"), "&Encrypt"},
    {kMenuTextDecryptExtract, QT_TRANSLATE_NOOP("corvella::strings", "復号・展開(&X)"), "Decrypt and E&xtract"},
    {kMenuTextDecryptOnly, QT_TRANSLATE_NOOP("corvella::strings", "復号のみ(&D)"), "&Decrypt Only"},
    {kMenuTextExit, QT_TRANSLATE_NOOP("corvella::strings", "終了(&Q)"), "&Quit"},
    {kMenuTextTools, QT_TRANSLATE_NOOP("corvella::strings", "ツール(&T)"), "&Tools"},
    {kMenuTextMyKey, QT_TRANSLATE_NOOP("corvella::strings", "自分の鍵(&M)"), "&My Key"},
    {kMenuTextPublicKeys, QT_TRANSLATE_NOOP("corvella::strings", "公開鍵(&E)"), "Public K&eys"},
    {kMenuTextCompanion, QT_TRANSLATE_NOOP("corvella::strings", "Tindrel作成"), "Make Tindrel"},
    {kMenuTextHelp, QT_TRANSLATE_NOOP("corvella::strings", "ヘルプ(&H)"), "&Help"},
    {kMenuTextContents, QT_TRANSLATE_NOOP("corvella::strings", "目次(&C)"), "&Contents"},
    {kMenuTextAbout, QT_TRANSLATE_NOOP("corvella::strings", "バージョン情報(&A)"), "&About"},
    {kMenuTextEncrypt, QT_TRANSLATE_NOOP("corvella::strings", "暗号化(&E)"), "&Encrypt"},
    {kMenuTextKeys, QT_TRANSLATE_NOOP("corvella::strings", "鍵情報(&K)"), "&Keys"},
    {kZoneEncryptName, QT_TRANSLATE_NOOP("corvella::strings", "暗号化"), "Encrypt"},
    {kZoneEncryptDescription,
     QT_TRANSLATE_NOOP("corvella::strings",
                       "暗号化: ここにファイルをドロップするか、Enterキーを押してファイルを選択します"),
     "Encrypt: drop files here, or press Enter to choose files"},
    {kZoneDecryptName, QT_TRANSLATE_NOOP("corvella::strings", "復号"), "Decrypt"},
    {kZoneDecryptDescription,
     QT_TRANSLATE_NOOP("corvella::strings",
                       "復号: ここに暗号化されたファイルをドロップするか、Enterキーを押してファイルを選択します"),
     "Decrypt: drop an encrypted file here, or press Enter to choose it"},
    {kHelpPageName, QT_TRANSLATE_NOOP("corvella::strings", "ヘルプの本文"), "Help page"},
    {kHelpTitleCorvella, QT_TRANSLATE_NOOP("corvella::strings", "Corvella ヘルプ"), "Corvella Help"},
    {kHelpTitleTindrel, QT_TRANSLATE_NOOP("corvella::strings", "Tindrel ヘルプ"), "Tindrel Help"},
    {kToolMissing,
     QT_TRANSLATE_NOOP("corvella::strings",
                       "次のプログラムが見つかりません。インストールするか、設定ファイルのパスを直してください:"),
     "This program was not found. Install it or correct its path in the settings file:"},
};

// Set by strings_fail_lookups and read on every load; atomic, so the flag can be flipped while
// another thread is looking up a text.
std::atomic<bool> g_fail{false};

// The engine chooses the language of every text.
bool english() { return std::strcmp(zelkorw_language(), "en") == 0; }

// A linear scan, so the rows may stand in any order. The pointer returned goes into the constant
// table and stays valid for the program's life; an id without a row gives null, which both
// load_string forms and ui_text check before use.
const Entry *find(uint32_t id) {
  for (const Entry &e : kTable)
    if (e.id == id) return &e;
  return nullptr;
}

// The text of e in the language in use, UTF-8: the Japanese text, or
// under English its translation (the fallback until the translators are
// in place).
std::string text_of(const Entry &e) {
  // Japanese needs no translator: the source text is itself the text to show. Under any language
  // other than "en" this branch is taken too.
  if (!english()) return e.text;
  return zk::app::translated_or(kContext, e.text, e.fallback).toStdString();
}

}  // namespace

// The buffer is emptied before anything else can fail, so a caller that ignores the return value
// still finds a terminated string. A null buffer or a size of 0 or less is accepted and gives 0.
// On success the result counts the bytes in the engine's code page, not characters and not the
// UTF-8 length.
int32_t load_string(uint32_t id, char *buffer, int32_t size) {
  if (buffer && size > 0) buffer[0] = '\0';
  const Entry *e = find(id);
  if (!e || g_fail.load() || !buffer || size <= 0) return 0;
  char *text = nullptr;
  // The conversion allocates text, which has to go back through util_free on both ways out below.
  if (util_utf8tosjis(text_of(*e).c_str(), &text) != 0 || !text) return 0;
  size_t n = std::strlen(text);
  // The terminator counts: a text of 7 bytes needs size 8, and with size 7 the test 8 > 7 refuses
  // it. A text is refused whole rather than cut, since a cut could fall inside a two-byte
  // character.
  if (n + 1 > static_cast<size_t>(size)) {
    util_free(text);
    return 0;
  }
  // Copies n + 1 bytes to take the terminator along.
  std::memcpy(buffer, text, n + 1);
  util_free(text);
  return static_cast<int32_t>(n);
}

std::string load_string(uint32_t id) {
  // The fixed buffer sets a limit that ui_text does not have: a text of MAX_PATH bytes or more in
  // the engine's code page counts as not loaded, and the English fallback is returned even under
  // the Japanese interface. The fallbacks are plain ASCII, so they need no conversion.
  char buffer[MAX_PATH];
  if (load_string(id, buffer, sizeof buffer) > 0) return buffer;
  const Entry *e = find(id);
  return e ? e->fallback : "";
}

// The order of the tests decides who owns the text. The unknown id, the forced failure and the
// Japanese case return constants, which need neither a copy nor the lock; only a translation is
// built at run time and has to be stored before a pointer to it can be given out.
const char *ui_text(uint32_t id) {
  const Entry *e = find(id);
  if (!e) return "";
  if (g_fail.load()) return e->fallback;
  if (!english()) return e->text;
  // The translations shown so far, kept for the program's life.
  static std::mutex mutex;
  // A std::set never moves its elements, so pointers returned earlier survive later insertions.
  // Inserting a text that is already there yields the existing element, so repeated calls for one
  // id return the same pointer and the set grows only with distinct texts.
  static std::set<std::string> shown;
  // Held until the pointer has been taken, since widgets' texts may be asked for from more than
  // one thread and the set is changed by insert.
  std::lock_guard<std::mutex> lock(mutex);
  return shown.insert(text_of(*e)).first->c_str();
}

// Takes effect from the next lookup; pointers that ui_text has already returned keep their text.
// The flag stays set until a call with false.
void strings_fail_lookups(bool fail) { g_fail.store(fail); }

}  // namespace corvella
