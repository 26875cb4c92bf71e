// The engine's string table: the Japanese texts by id, converted to the
// engine's code page when loaded, and the English fallbacks.
#include "zelkorw/dialogs/strings.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "zelkorw/zelkorw_dialogs.h"

namespace zk::strings {
namespace {

struct Entry {
  unsigned id;
  const char *text;      // UTF-8
  const char *fallback;  // English, ASCII
};

// Sorted by id.
constexpr Entry kTable[] = {
    {kInvalidName, "名前の形式が不正です", "Invalid User Name"},
    {kInvalidEmail, "メールアドレスの形式が不正です", "Invalid User Email Address Format"},
    {kInvalidComment, "コメントの形式が不正です", "Invalid User Comment"},
    {kNoKeySelected, "鍵が選択されていません", "No Key Selected"},
    {kExportOneKey, "一度にエクスポートできる鍵は一つだけです", "Please select one key to export"},
    {kInputTooShort, "文字数が少なすぎます", "Input too short"},
    {kInputMismatch, "確認用の文字列が一致しません", "Input Missmatch"},
    {kOwnPassphrasePrompt, "秘密鍵を使うためのパスフレーズを入力してください", "Input Passphrase for Using Secret Key"},
    {kOverwriteFiles, "既存のファイルを上書きします", "Overwrite Files"},
    {kDeleteOneKey, "一度に削除できる鍵は一つだけです", "Please select one key to delete"},
    {kNoRecipientsAbort, "鍵が選択されていません\n中止しますか", "No Recipients Selected.\nAborting"},
    {kIncorrectPassphrase, "パスフレーズに問題があります", "Incorrect passphrase."},
    {kOutputInsideFolder, "暗号化対象のフォルダ内に、暗号化後のファイルを作ることはできません",
     "Invalid Encrypted File Position"},
    {kNewPassphrasePrompt, "秘密鍵を保護するためのパスフレーズを変更します", "Input New Passphrase"},
    {kEncryptPassphrasePrompt, "暗号化のためのパスフレーズを入力してください",
     "Input passphrase for symmetric encryption"},
    {kDecryptPassphrasePrompt, "復号のためのパスフレーズを入力してください",
     "Input passphrase for symmetric encryption"},
    {kSignaturesNotVerified, "署名が確認できませんでした。\n", "Signatures Not Verified. \n\n"},
    {kSignaturesVerified, "以下の署名が確認できました。\n", "Signatures Verified. \n\n"},
    {kSelectKeyToDelete, "削除する鍵を一つ選択してください", "Please select a key to delete"},
    {kUntarAfterExtract, "ファイル圧縮を解除した後、untarで展開しますか？",
     "not save one file but untar after extension ?"},
    {kCannotOverwriteSource, "元のファイルは上書きできません", "Cannot overwrite source file."},
    {kContinue, "続行しますか ?", "Continue ?"},
    {kInputTooLong, "文字数が多すぎます", "Input too long"},
    {kSaveAs, "名前を付けて保存", "Save As"},
    {kReplaceFile, "%s は既に存在します。\n上書きしますか?", "%s already exists.\nDo you want to replace it?"},
    {kFileNameTooLong, "ファイル名が長すぎます", "The file name is too long."},
    {kFileNameNotValid, "このファイル名は使用できません", "The file name is not valid."},
    {kFileNotFound, "%s\nファイルが見つかりません。\nファイル名を確認してから再実行してください。",
     "%s\nFile not found.\nCheck the file name and try again."},
    {kPassphraseNotChanged, "パスフレーズは変更されませんでした", "The passphrase was not changed."},
    {kPassphraseNotChangedUnprotected,
     "パスフレーズは変更されませんでした。秘密鍵はパスフレーズで保護されていません",
     "The passphrase was not changed: the secret key is not protected by a passphrase."},
    {kPassphraseChangeUnfinished,
     "パスフレーズの変更が終わりませんでした。秘密鍵は古いパスフレーズと新しいパスフレーズの"
     "どちらで保護されているか分かりません。パスフレーズはもう一度尋ねられます",
     "The passphrase change did not finish: the secret keys may now be protected by the old or the new "
     "passphrase. It will be asked for again."},
    {kNoRecipients, "暗号化の相手の公開鍵がありません。中止します", "No Recipients Selected.\nAborting"},
    {kNotEncrypted, "暗号化されたデータではありません", "The data is not encrypted."},
    {kCharsetConversionFailed, "文字コードを変換できませんでした",
     "The text could not be converted to the chosen character set."},
    {kNoClipboardText, "クリップボードに文字列がありません", "The clipboard holds no text."},
    {kTimeLeft, "%p% (残り約 %1)", "%p% (about %1 left)"},
    {kCompressionOn, "圧縮します: 見本 %1 KB が %2% 小さくなります", "Compressing: a sample of %1 KB shrinks by %2%"},
    {kCompressionOff, "圧縮しません: 見本 %1 KB が %2% しか小さくなりません",
     "Not compressing: a sample of %1 KB shrinks by only %2%"},
    {kCompressionSetOn, "圧縮します (設定による)", "Compressing, as set"},
    {kCompressionSetOff, "圧縮しません (設定による)", "Not compressing, as set"},
    {kPlaintextNotStaged,
     "復号したデータを書き込めませんでした。ディスクの空き容量を増やしてから、もう一度お試しください",
     "The decrypted data could not be written: there is not enough room on the disk. Free some space and try "
     "again."},
};

static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Entry &a, const Entry &b) { return a.id < b.id; }));

std::atomic<bool> g_fail{false};

const Entry *find(unsigned id) {
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                             [](const Entry &e, unsigned v) { return e.id < v; });
  return it != std::end(kTable) && it->id == id ? it : nullptr;
}

bool is_utf8(const std::string &cs) { return !strcasecmp(cs.c_str(), "UTF-8") || !strcasecmp(cs.c_str(), "UTF8"); }

}  // namespace

bool load(unsigned id, std::string &out) {
  out.clear();
  if (g_fail.load()) return false;
  const Entry *e = find(id);
  if (!e) return false;
  std::string cs = codepage();
  if (is_utf8(cs)) {
    out = e->text;
  } else if (!convert("UTF-8", cs.c_str(), e->text, out)) {
    out.clear();
    return false;
  }
  // A load fills a MAX_PATH buffer, terminator included.
  if (out.size() >= MAX_PATH) {
    out.clear();
    return false;
  }
  return true;
}

std::string text(unsigned id) {
  std::string s;
  if (load(id, s)) return s;
  return fallback(id);
}

const char *fallback(unsigned id) {
  const Entry *e = find(id);
  return e ? e->fallback : "";
}

}  // namespace zk::strings

extern "C" {

ZK_API int32_t zelkorw_LoadString(uint32_t id, char *buffer, int32_t size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  std::string s;
  if (!zk::strings::load(id, s) || s.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<int32_t>(s.size());
}

ZK_API void zelkorw_strings_fail_lookups(int fail) { zk::strings::g_fail.store(fail != 0); }

}  // extern "C"
