// The engine's string table: the Japanese texts by id, converted to the
// engine's code page when loaded, and the English fallbacks.
#include "dialogs/strings.h"

#include "dialogs/language.h"
#include "dialogs/translation.h"

#include <strings.h>

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "zelkorw/zelkorw_dialogs.h"

namespace zk::strings {
namespace {

// The context of the table's texts in the translations.
constexpr const char *kContext = "zk::strings";

// A Japanese text and, where two rows share it with different English
// forms, what tells them apart for the translation
// (QT_TRANSLATE_NOOP3).
struct Source {
  // Left implicit because QT_TRANSLATE_NOOP expands to the bare literal: a row passes a const char
  // * where Entry wants a Source, and with an explicit constructor those rows would not compile.
  // constexpr lets the table be built at compile time, which the static_assert after it needs.
  constexpr Source(const char *t) : text(t) {}
  // QT_TRANSLATE_NOOP3 expands to a braced pair, {text, comment}, which picks this constructor.
  // kReasonExpired and kKeyExpired share one Japanese text; their comments "reason" and "key use"
  // let one become "it has expired" and the other "expired".
  constexpr Source(const char *t, const char *c) : text(t), comment(c) {}
  // Points at a string literal, so it lives as long as the program and is never freed. load() also
  // hands it to translated() as the source text, so an edit here needs the same edit in the
  // translation file.
  const char *text;
  const char *comment = nullptr;
};

// One row of kTable, an aggregate filled in declaration order, so the members cannot be reordered
// without rewriting the rows. load() starts from the Japanese text, while fallback() reads only
// the last member.
struct Entry {
  // The binary search key. Gaps between ids do no harm, but an id should stand in one row only:
  // with two, find() returns the first.
  unsigned id;
  Source text;           // UTF-8
  // text() may return this or another form of the row, and its caller cannot tell which, so the
  // forms need the same placeholders in the same order: kWrongPassphraseAttempt has %d twice in
  // both, kReplaceFile one %s.
  const char *fallback;  // English, ASCII
};

// Sorted by id.  Each Japanese text is marked for the translation tools
// (QT_TRANSLATE_NOOP in the context "zk::strings", QT_TRANSLATE_NOOP3 for
// a text two rows share); its English form in
// translations/zelkorw_en.ts is the row's fallback, or a clearer wording
// of it.  The fallback is what a load that fails gives.
constexpr Entry kTable[] = {
    {kInvalidName, QT_TRANSLATE_NOOP("zk::strings", "名前の形式が不正です"), "Invalid User Name"},
    {kInvalidEmail, QT_TRANSLATE_NOOP("zk::strings", "メールアドレスの形式が不正です"), "Invalid User Email Address Format"},
    {kInvalidComment, QT_TRANSLATE_NOOP("zk::strings", "コメントの形式が不正です"), "Invalid User Comment"},
    {kNoKeySelected, QT_TRANSLATE_NOOP("zk::strings", "鍵が選択されていません"), "No Key Selected"},
    {kExportOneKey, QT_TRANSLATE_NOOP("zk::strings", "一度にエクスポートできる鍵は一つだけです"), "Please select one key to export"},
    {kInputTooShort, QT_TRANSLATE_NOOP("zk::strings", "文字数が少なすぎます"), "Input too short"},
    {kInputMismatch, QT_TRANSLATE_NOOP("zk::strings", "確認用の文字列が一致しません"), "Input Missmatch"},
    {kOwnPassphrasePrompt, QT_TRANSLATE_NOOP("zk::strings", "秘密鍵を使うためのパスフレーズを入力してください"), "Input Passphrase for Using Secret Key"},
    {kOverwriteFiles, QT_TRANSLATE_NOOP("zk::strings", "既存のファイルを上書きします"), "Overwrite Files"},
    {kDeleteOneKey, QT_TRANSLATE_NOOP("zk::strings", "一度に削除できる鍵は一つだけです"), "Please select one key to delete"},
    {kNoRecipientsAbort, QT_TRANSLATE_NOOP("zk::strings", "鍵が選択されていません\n中止しますか"), "No Recipients Selected.\nAborting"},
    {kIncorrectPassphrase, QT_TRANSLATE_NOOP("zk::strings", "パスフレーズに問題があります"), "Incorrect passphrase."},
    {kOutputInsideFolder, QT_TRANSLATE_NOOP("zk::strings", "暗号化対象のフォルダ内に、暗号化後のファイルを作ることはできません"),
     "Invalid Encrypted File Position"},
    {kNewPassphrasePrompt, QT_TRANSLATE_NOOP("zk::strings", "秘密鍵を保護するためのパスフレーズを変更します"), "Input New Passphrase"},
    {kEncryptPassphrasePrompt, QT_TRANSLATE_NOOP("zk::strings", "暗号化のためのパスフレーズを入力してください"),
     "Input passphrase for symmetric encryption"},
    {kDecryptPassphrasePrompt, QT_TRANSLATE_NOOP("zk::strings", "復号のためのパスフレーズを入力してください"),
     "Input passphrase for symmetric encryption"},
    {kSignaturesNotVerified, QT_TRANSLATE_NOOP("zk::strings", "署名が確認できませんでした。\n"), "Signatures Not Verified. \n\n"},
    {kSignaturesVerified, QT_TRANSLATE_NOOP("zk::strings", "以下の署名が確認できました。\n"), "Signatures Verified. \n\n"},
    {kSelectKeyToDelete, QT_TRANSLATE_NOOP("zk::strings", "削除する鍵を一つ選択してください"), "Please select a key to delete"},
    {kUntarAfterExtract, QT_TRANSLATE_NOOP("zk::strings", "ファイル圧縮を解除した後、untarで展開しますか？"),
     "not save one file but untar after extension ?"},
    {kCannotOverwriteSource, QT_TRANSLATE_NOOP("zk::strings", "元のファイルは上書きできません"), "Cannot overwrite source file."},
    {kContinue, QT_TRANSLATE_NOOP("zk::strings", "続行しますか ?"), "Continue ?"},
    {kInputTooLong, QT_TRANSLATE_NOOP("zk::strings", "文字数が多すぎます"), "Input too long"},
    {kSaveAs, QT_TRANSLATE_NOOP("zk::strings", "名前を付けて保存"), "Save As"},
    {kReplaceFile, QT_TRANSLATE_NOOP("zk::strings", "%s は既に存在します。\n上書きしますか?"), "%s already exists.\nDo you want to replace it?"},
    {kFileNameTooLong, QT_TRANSLATE_NOOP("zk::strings", "ファイル名が長すぎます"), "The file name is too long."},
    {kFileNameNotValid, QT_TRANSLATE_NOOP("zk::strings", "このファイル名は使用できません"), "The file name is not valid."},
    {kFileNotFound, QT_TRANSLATE_NOOP("zk::strings", "%s\nファイルが見つかりません。\nファイル名を確認してから再実行してください。"),
     "%s\nFile not found.\nCheck the file name and try again."},
    {kPassphraseNotChanged, QT_TRANSLATE_NOOP("zk::strings", "パスフレーズは変更されませんでした"), "The passphrase was not changed."},
    {kPassphraseNotChangedUnprotected,
     QT_TRANSLATE_NOOP("zk::strings", "パスフレーズは変更されませんでした。秘密鍵はパスフレーズで保護されていません"),
     "The passphrase was not changed: the secret key is not protected by a passphrase."},
    {kPassphraseChangeUnfinished,
     QT_TRANSLATE_NOOP("zk::strings", "パスフレーズの変更が終わりませんでした。秘密鍵は古いパスフレーズと新しいパスフレーズの"
     "どちらで保護されているか分かりません。パスフレーズはもう一度尋ねられます"),
     "The passphrase change did not finish: the secret keys may now be protected by the old or the new "
     "passphrase. It will be asked for again."},
    {kNoRecipients, QT_TRANSLATE_NOOP("zk::strings", "暗号化の相手の公開鍵がありません。中止します"), "No Recipients Selected.\nAborting"},
    {kNotEncrypted, QT_TRANSLATE_NOOP("zk::strings", "暗号化されたデータではありません"), "The data is not encrypted."},
    {kCharsetConversionFailed, QT_TRANSLATE_NOOP("zk::strings", "文字コードを変換できませんでした"),
     "The text could not be converted to the chosen character set."},
    {kNoClipboardText, QT_TRANSLATE_NOOP("zk::strings", "クリップボードに文字列がありません"), "The clipboard holds no text."},
    {kTimeLeft, QT_TRANSLATE_NOOP("zk::strings", "%p% (残り約 %1)"), "%p% (about %1 left)"},
    {kCompressionOn, QT_TRANSLATE_NOOP("zk::strings", "圧縮します: 見本 %1 KB が %2% 小さくなります"), "Compressing: a sample of %1 KB shrinks by %2%"},
    {kCompressionOff, QT_TRANSLATE_NOOP("zk::strings", "圧縮しません: 見本 %1 KB が %2% しか小さくなりません"),
     "Not compressing: a sample of %1 KB shrinks by only %2%"},
    {kCompressionSetOn, QT_TRANSLATE_NOOP("zk::strings", "圧縮します (設定による)"), "Compressing, as set"},
    {kCompressionSetOff, QT_TRANSLATE_NOOP("zk::strings", "圧縮しません (設定による)"), "Not compressing, as set"},
    {kPlaintextNotStaged,
     QT_TRANSLATE_NOOP("zk::strings", "復号したデータを書き込めませんでした。ディスクの空き容量を増やしてから、もう一度お試しください"),
     "The decrypted data could not be written: there is not enough room on the disk. Free some space and try "
     "again."},
    {kSelectSignedFile, QT_TRANSLATE_NOOP("zk::strings", "署名されたファイルを選択してください"), "Select the signed file"},
    {kSaveSignedContent, QT_TRANSLATE_NOOP("zk::strings", "署名は正しく検証されました。署名されたデータの中身を保存しますか"),
     "The signature was verified. Save the signed content?"},
    {kSignedContentSaved, QT_TRANSLATE_NOOP("zk::strings", "署名されたデータの中身を保存しました"), "The signed content was saved."},
    {kSignedContentFailed, QT_TRANSLATE_NOOP("zk::strings", "署名されたデータの中身を取り出せませんでした。何も保存していません"),
     "The signed content could not be taken out. Nothing was saved."},
    {kFailForOtherKeys, QT_TRANSLATE_NOOP("zk::strings", "このファイルは、お持ちでない鍵あてに暗号化されています。送り手に、あなたの鍵あてに暗号化し直してもらってください。あて先:"),
     "This file is encrypted for keys you do not have. Ask the sender to encrypt it for your key. It is for:"},
    {kFailKeyNotInKeyring, QT_TRANSLATE_NOOP("zk::strings", "(鍵束にない鍵)"), "(a key not in your keyring)"},
    {kFailNotOpenPgp, QT_TRANSLATE_NOOP("zk::strings", "このファイルは OpenPGP のデータではありません。暗号化されたファイル (.gpg, .asc) を選んでください。"),
     "This file is not OpenPGP data. Choose an encrypted file (.gpg or .asc)."},
    {kFailDamaged, QT_TRANSLATE_NOOP("zk::strings", "データが壊れているか、暗号化の後に変更されています。送り手にもう一度送ってもらってください。"),
     "The data is damaged or was changed after it was encrypted. Ask the sender to send it again."},
    {kFailNoIntegrity, QT_TRANSLATE_NOOP("zk::strings", "データに改ざん検出がないため、復号しませんでした。送り手に新しいプログラムで暗号化し直してもらってください。"),
     "The data carries no integrity protection, so it was not decrypted. Ask the sender to encrypt it again with a current program."},
    {kFailWrongPassphrase, QT_TRANSLATE_NOOP("zk::strings", "パスフレーズが違います。"), "The passphrase is wrong."},
    {kFailRecipientKey, QT_TRANSLATE_NOOP("zk::strings", "次の鍵は暗号化に使えません (%s):"), "This key cannot be used for encryption (%s):"},
    {kReasonExpired, QT_TRANSLATE_NOOP3("zk::strings", "有効期限切れ", "reason"), "it has expired"},
    {kReasonRevoked, QT_TRANSLATE_NOOP3("zk::strings", "失効済み", "reason"), "it has been revoked"},
    {kReasonNoEncryptionKey, QT_TRANSLATE_NOOP("zk::strings", "暗号化用の副鍵がありません"), "it has no encryption subkey"},
    {kReasonNotFound, QT_TRANSLATE_NOOP("zk::strings", "鍵束にありません"), "it is not in the keyring"},
    {kReasonNotTrusted, QT_TRANSLATE_NOOP("zk::strings", "信用されていません"), "it is not trusted"},
    {kReasonDisabled, QT_TRANSLATE_NOOP3("zk::strings", "使用停止中", "reason"), "it is disabled"},
    {kReasonRefused, QT_TRANSLATE_NOOP("zk::strings", "gpg が使用を拒否しました"), "gpg refused it"},
    {kFailDiskFull, QT_TRANSLATE_NOOP("zk::strings", "ディスクの空きが足りません。空きを作るか、別の場所を選んでください。"),
     "The disk is full. Make room on it or choose another place."},
    {kFailNoPermission, QT_TRANSLATE_NOOP("zk::strings", "このファイルかフォルダを使う権限がありません。別の場所を選ぶか、権限を変えてください。"),
     "You have no permission to use this file or folder. Choose another place or change its permissions."},
    {kFailNoPermissionAt, QT_TRANSLATE_NOOP("zk::strings", "次の場所を使う権限がありません。別の場所を選ぶか、権限を変えてください:"),
     "You have no permission to use this place. Choose another one or change its permissions:"},
    {kFailNotFound, QT_TRANSLATE_NOOP("zk::strings", "ファイルかプログラムが見つかりません。"), "A file or program was not found."},
    {kFailNotFoundAt, QT_TRANSLATE_NOOP("zk::strings", "次のファイルかフォルダが見つかりません:"), "This file or folder was not found:"},
    {kFailToolMissing, QT_TRANSLATE_NOOP("zk::strings", "次のプログラムを起動できませんでした。インストールされているか、設定のパスを確かめてください:"),
     "This program could not be started. Check that it is installed and the path in the settings:"},
    {kFailIsFolder, QT_TRANSLATE_NOOP("zk::strings", "フォルダは復号できません。暗号化されたファイルを一つ選んでください:"),
     "A folder cannot be decrypted. Choose one encrypted file instead of:"},
    {kFailNotFolder, QT_TRANSLATE_NOOP("zk::strings", "次の場所はフォルダではありません。フォルダを選んでください:"), "This is not a folder. Choose a folder:"},
    {kFailUnexpected, QT_TRANSLATE_NOOP("zk::strings", "予期しない理由で処理が止まりました。詳細に記録があります。"),
     "This step stopped for an unexpected reason. The details tell where."},
    {kFailOneFileOnly, QT_TRANSLATE_NOOP("zk::strings", "復号できるのは一度に一つのファイルです。ファイルを一つだけ置いてください。"),
     "Only one file can be decrypted at a time. Drop one file."},
    {kPassphraseOfKey, QT_TRANSLATE_NOOP("zk::strings", "使う秘密鍵:"), "The secret key:"},
    {kPassphraseOfThisFile, QT_TRANSLATE_NOOP("zk::strings", "(このファイルのパスフレーズ)"), "(the passphrase of this file)"},
    {kWrongPassphraseAttempt, QT_TRANSLATE_NOOP("zk::strings", "パスフレーズが違います。%d 回目 / 全 %d 回"), "Wrong passphrase, attempt %d of %d."},
    {kSigNone, QT_TRANSLATE_NOOP("zk::strings", "このデータには署名がありません。"), "This data is not signed."},
    {kSigGood, QT_TRANSLATE_NOOP("zk::strings", "正しい署名:"), "Good signature by:"},
    {kSigUnknownKey, QT_TRANSLATE_NOOP("zk::strings", "鍵束にない鍵による署名 (確認できません):"), "Signed by a key not in your keyring (cannot be checked):"},
    {kSigBad, QT_TRANSLATE_NOOP("zk::strings", "不正な署名: 署名の後にデータが変更されています:"), "BAD signature: the data was changed after it was signed:"},
    {kSigExpiredKey, QT_TRANSLATE_NOOP("zk::strings", "有効期限切れの鍵による署名:"), "Signature by an expired key:"},
    {kSigRevokedKey, QT_TRANSLATE_NOOP("zk::strings", "失効した鍵による署名:"), "Signature by a revoked key:"},
    {kSigExpired, QT_TRANSLATE_NOOP("zk::strings", "有効期限切れの署名:"), "Expired signature by:"},
    {kSigBadWarning, QT_TRANSLATE_NOOP("zk::strings", "警告: このデータは信用できません。"), "Warning: do not trust this data."},
    {kSigFingerprint, QT_TRANSLATE_NOOP("zk::strings", "指紋"), "fingerprint"},
    {kValidityUltimate, QT_TRANSLATE_NOOP("zk::strings", "究極的に信用"), "ultimate validity"},
    {kValidityFull, QT_TRANSLATE_NOOP("zk::strings", "完全に有効"), "full validity"},
    {kValidityMarginal, QT_TRANSLATE_NOOP("zk::strings", "ある程度有効"), "marginal validity"},
    {kValidityUnknown, QT_TRANSLATE_NOOP("zk::strings", "有効性不明"), "unknown validity"},
    {kValidityNever, QT_TRANSLATE_NOOP("zk::strings", "無効"), "not valid"},
    {kSigKeyId, QT_TRANSLATE_NOOP("zk::strings", "鍵 ID"), "key ID"},
    {kNewKeyPassphrasePrompt, QT_TRANSLATE_NOOP("zk::strings", "新しい秘密鍵を保護するためのパスフレーズを入力してください（8文字以上）"),
     "Enter the passphrase that will protect the new secret key (8 characters or more)"},
    {kKeyCreatedRevocation,
     QT_TRANSLATE_NOOP("zk::strings", "鍵ペアを作成しました。\n失効証明書は次の場所に保存されました:\n%s\n"
     "鍵をなくしたときや盗まれたときに鍵を無効にするためのものです。安全な場所に控えを保管してください"),
     "The key pair has been created.\nIts revocation certificate was saved in:\n%s\n"
     "It revokes the key if the key is lost or stolen: keep a copy in a safe place."},
    {kDeleteKeyQuestion, QT_TRANSLATE_NOOP("zk::strings", "次の公開鍵を削除しますか?\n\n%s"), "Delete this public key?\n\n%s"},
    {kDeleteSecretKeyRefused,
     QT_TRANSLATE_NOOP("zk::strings", "この鍵には秘密鍵があります。削除すると秘密鍵も一緒に消え、この鍵あてに暗号化されたものは二度と"
     "復号できなくなるため、ここでは削除しません。\n\n%s"),
     "This key has a secret key. Deleting it would delete the secret key too, and nothing encrypted to it "
     "could ever be decrypted again, so it is not deleted here.\n\n%s"},
    {kDeleteOwnKeyRefused,
     QT_TRANSLATE_NOOP("zk::strings", "これは自分の鍵です。削除すると秘密鍵も一緒に消え、自分あてに暗号化されたものは二度と復号できず、"
     "署名もできなくなるため、ここでは削除しません。\n\n%s"),
     "This is your own key. Deleting it would delete its secret key too: nothing encrypted to you could "
     "ever be decrypted again and you could no longer sign, so it is not deleted here.\n\n%s"},
    {kRecipientsWithOwnKey,
     QT_TRANSLATE_NOOP("zk::strings", "自分の鍵（*印）は常に宛先に加わるので、暗号化したものは自分でも復号できます。"
     "複数の鍵を選ぶにはCtrlキーを押しながらクリックします（Shiftキーで範囲）"),
     "Your own key (marked *) is always added, so you can decrypt what you encrypt. "
     "To choose several keys, hold Ctrl while clicking (Shift for a range)."},
    {kRecipientsChooseSeveral, QT_TRANSLATE_NOOP("zk::strings", "複数の鍵を選ぶにはCtrlキーを押しながらクリックします（Shiftキーで範囲）"),
     "To choose several keys, hold Ctrl while clicking (Shift for a range)."},
    {kProgressLogName, QT_TRANSLATE_NOOP("zk::strings", "処理の経過"), "Progress log"},
    {kProgressBarName, QT_TRANSLATE_NOOP("zk::strings", "進行状況"), "Progress"},
    {kKeyUseColumn, QT_TRANSLATE_NOOP("zk::strings", "状態"), "Use"},
    {kKeyUsable, QT_TRANSLATE_NOOP("zk::strings", "使用可"), "usable"},
    {kKeyRevoked, QT_TRANSLATE_NOOP3("zk::strings", "失効済み", "key use"), "revoked"},
    {kKeyExpired, QT_TRANSLATE_NOOP3("zk::strings", "有効期限切れ", "key use"), "expired"},
    {kKeyDisabled, QT_TRANSLATE_NOOP3("zk::strings", "使用停止中", "key use"), "disabled"},
    {kKeyNoEncryption, QT_TRANSLATE_NOOP("zk::strings", "暗号化用の鍵なし"), "no encryption key"},
    {kRecipientUnusable,
     QT_TRANSLATE_NOOP("zk::strings", "次の鍵は暗号化に使えないため、何も暗号化していません。別の宛先を選ぶか、鍵の持ち主に新しい鍵を頼んでください:\n%s"),
     "Nothing was encrypted: this key cannot be used for encryption. Choose another recipient, or ask its owner for "
     "a new key:\n%s"},
    {kOwnKeyExpiresLabel, QT_TRANSLATE_NOOP("zk::strings", "有効期限 : "), "&Expires: "},
    {kOwnKeyNeverExpires, QT_TRANSLATE_NOOP("zk::strings", "無期限"), "never"},
    {kOwnKeyExpiredOn, QT_TRANSLATE_NOOP("zk::strings", "%s (期限切れ)"), "%s (expired)"},
    {kOwnKeyExtend, QT_TRANSLATE_NOOP("zk::strings", "期限の延長"), "Extend"},
    {kOwnKeyYearsSuffix, QT_TRANSLATE_NOOP("zk::strings", " 年"), " years"},
    {kExpiryExtended, QT_TRANSLATE_NOOP("zk::strings", "鍵の有効期限を %s まで延長しました。相手にも新しい期限が伝わるよう、公開鍵をエクスポートして渡してください。"),
     "Your key now expires on %s. Export your public key and give it to your correspondents so that they see it too."},
    {kExpiryNotExtended, QT_TRANSLATE_NOOP("zk::strings", "有効期限を延長できませんでした。パスフレーズを確かめて、もう一度試してください。"),
     "The expiry was not extended. Check the passphrase and try again."},
    {kExpiryNeedsGpg2, QT_TRANSLATE_NOOP("zk::strings", "この gpg (1.4) では有効期限をここで延長できません。gpg 2 を使うか、gpg --edit-key の expire で延長してください。"),
     "This gpg (1.4) cannot extend the expiry here. Use gpg 2, or extend it with the expire command of gpg --edit-key."},
    {kOwnKeyBackup, QT_TRANSLATE_NOOP("zk::strings", "鍵のバックアップ"), "Back up my key"},
    {kBackupType, QT_TRANSLATE_NOOP("zk::strings", "秘密鍵のバックアップ(*.asc)"), "Secret key backup(*.asc)"},
    {kBackupWritten,
     QT_TRANSLATE_NOOP("zk::strings", "秘密鍵のバックアップを書きました。パスフレーズで保護された秘密鍵の写しで、これがあれば別のコンピューターでも鍵を使えます。"
     "他人に渡さず、安全な場所に保管してください:\n%s"),
     "Your secret key was backed up. The file is a copy of your secret key, protected by its passphrase; with it "
     "your key can be used on another computer. Keep it safe and give it to no one:\n%s"},
    {kBackupNotWritten, QT_TRANSLATE_NOOP("zk::strings", "バックアップを書けませんでした。何も書いていません。パスフレーズと保存先を確かめてください。"),
     "The backup was not written; nothing was saved. Check the passphrase and the place chosen."},
    {kOwnKeyRevocationLabel, QT_TRANSLATE_NOOP("zk::strings", "失効証明書 : "), "&Revocation certificate: "},
    {kOwnKeyNoRevocation, QT_TRANSLATE_NOOP("zk::strings", "(この gpg のフォルダにはありません)"), "(none in this gpg folder)"},
    {kRestoreOwnKey, QT_TRANSLATE_NOOP("zk::strings", "鍵の復元"), "Restore my key"},
    {kRestored, QT_TRANSLATE_NOOP("zk::strings", "バックアップから自分の鍵を復元しました。パスフレーズで開けることを確かめました。"), "Your key was restored from the backup and its passphrase opens it."},
    {kRestoreNoSecretKey, QT_TRANSLATE_NOOP("zk::strings", "このファイルには秘密鍵がありません。鍵のバックアップのファイルを選んでください。"),
     "This file holds no secret key. Choose the backup file of your key."},
    {kRevokeReasonLabel, QT_TRANSLATE_NOOP("zk::strings", "失効の理由 : "), "Rea&son to revoke: "},
    {kOwnKeyRevoke, QT_TRANSLATE_NOOP("zk::strings", "鍵の失効"), "Revoke my key"},
    {kRevokeNoReason, QT_TRANSLATE_NOOP("zk::strings", "理由なし"), "No reason given"},
    {kRevokeCompromised, QT_TRANSLATE_NOOP("zk::strings", "鍵が漏洩した"), "The key was compromised"},
    {kRevokeSuperseded, QT_TRANSLATE_NOOP("zk::strings", "別の鍵に置き換えた"), "The key was superseded"},
    {kRevokeNoLongerUsed, QT_TRANSLATE_NOOP("zk::strings", "もう使わない"), "The key is no longer used"},
    {kRevokeConfirm,
     QT_TRANSLATE_NOOP("zk::strings", "次の鍵を失効させます。取り消すことはできず、この鍵への暗号化も、この鍵での署名もできなくなります:\n%s\n失効させますか?"),
     "This key will be revoked. This cannot be undone: nothing can be encrypted to it or signed with it "
     "afterwards:\n%s\nRevoke it?"},
    {kRevokeDone,
     QT_TRANSLATE_NOOP("zk::strings", "鍵を失効させました。相手に失効を知らせるため、失効した公開鍵をエクスポートして渡してください。今エクスポートしますか?"),
     "Your key was revoked. Give the revoked public key to your correspondents so that they know. Export it now?"},
    {kRevokeFailed, QT_TRANSLATE_NOOP("zk::strings", "鍵を失効させられませんでした。何も変わっていません。パスフレーズを確かめてください。"),
     "The key was not revoked; nothing changed. Check the passphrase."},
    {kOwnKeyRowName, QT_TRANSLATE_NOOP("zk::strings", "%s（自分の鍵）"), "%s (your own key)"},
    {kOwnKeyFingerprintName, QT_TRANSLATE_NOOP("zk::strings", "自分の鍵 %s"), "Your own key %s"},
    {kOwnKeyMarkDescription, QT_TRANSLATE_NOOP("zk::strings", "*印は自分の鍵です"), "The * marks your own key"},
    {kKeyListName, QT_TRANSLATE_NOOP("zk::strings", "鍵の一覧"), "Keys"},
    {kExtendYearsName, QT_TRANSLATE_NOOP("zk::strings", "延長する年数"), "Years to extend"},
    {kFyeoTextName, QT_TRANSLATE_NOOP("zk::strings", "暗号化する文"), "Text to encrypt"},
    {kFyeoViewerName, QT_TRANSLATE_NOOP("zk::strings", "復号した文"), "Decrypted text"},
};

// find() halves the table at each step and would silently miss rows that are out of order, so a
// row in the wrong place stops the build here. The order is that of the id values, not of their
// names. Two neighbours with the same id pass, since neither is less than the other; whoever adds
// a row has to keep ids distinct.
static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Entry &a, const Entry &b) { return a.id < b.id; }));

// While set, load() fails for every id, though find() and fallback() go on working, so text()
// returns the English fallbacks. The table is constant and this flag is the only thing declared
// here that changes at run time; being atomic, it may be set on one thread while another loads
// texts.
std::atomic<bool> g_fail{false};

// Gives the row for an id, or null when the table has none. The pointer leads into the constant
// table, so it stays valid and must not be freed. load() and fallback() both look up here, so they
// agree on which ids exist.
const Entry *find(unsigned id) {
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                             [](const Entry &e, unsigned v) { return e.id < v; });
  // lower_bound gives a place, not a match: with ids 10, 20 and 30, a search for 15 stops at 20
  // and one for 40 at the end. The end test comes first because the end must not be dereferenced;
  // the id test then turns the search for 15 into null.
  return it != std::end(kTable) && it->id == id ? it : nullptr;
}

// Ignores case and accepts both spellings, so "utf-8" and "utf8" count as well. Any other name
// makes load() go through convert() for text that is not ASCII.
bool is_utf8(const std::string &cs) { return !strcasecmp(cs.c_str(), "UTF-8") || !strcasecmp(cs.c_str(), "UTF8"); }

}  // namespace

// Puts the text of an id into out in the engine's code page and tells whether that worked. It
// looks up the row, chooses the language, converts, then checks the length; a failure at any step
// ends the call with out empty, never with half a text. No result is kept here: each load that
// gets that far asks english() again. False does not tell an unknown id from a failed conversion
// or a text that is too long; callers that need words regardless use text().
bool load(unsigned id, std::string &out) {
  // Cleared before the first exit, so a caller that reuses its string cannot take the previous
  // text for this one.
  out.clear();
  if (g_fail.load()) return false;
  const Entry *e = find(id);
  if (!e) return false;
  // A box or window is about to show the text.
  ensure_translations();
  // Under English the translation of the text (the fallback until the
  // engine's translator is in place).
  std::string utf8 = e->text.text;
  if (english()) {
    // The comment goes along with the source text, since for a text that two rows share it is all
    // that tells them apart; for the other rows it is null.
    QString t = translated(kContext, e->text.text, e->text.comment);
    // Only a null result brings in the fallback here; an empty one that is not null stays and
    // fails the next test. toStdString() gives UTF-8 and the fallback is ASCII, so utf8 keeps one
    // encoding whichever source it came from.
    utf8 = t.isNull() ? std::string(e->fallback) : t.toStdString();
  }
  // An empty text would otherwise count as a successful load of nothing. With false, text() turns
  // to the fallback and zelkorw_LoadString() returns 0.
  if (utf8.empty()) return false;
  // ASCII is the same in every code page.
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // codepage() is asked only when some byte is 0x80 or above. For ASCII the name stays empty, and
  // the next condition never examines it because ascii is tested first. "Continue ?" therefore
  // needs no conversion, while its Japanese form does unless the code page is UTF-8.
  std::string cs = ascii ? std::string() : codepage();
  if (ascii || is_utf8(cs)) {
    out = utf8;
  } else if (!convert("UTF-8", cs.c_str(), utf8.c_str(), out)) {
    // Drops anything convert() wrote before it failed, so false goes with an empty out here too.
    out.clear();
    return false;
  }
  // A load fills a MAX_PATH buffer, terminator included.
  if (out.size() >= MAX_PATH) {
    // The limit counts bytes after conversion, not characters: if MAX_PATH is 260, 259 bytes pass
    // and 260 do not. The kana and kanji of the table take three bytes each in UTF-8 but usually
    // two in Shift_JIS, so a text can pass in one code page and be refused in the other. It is
    // refused whole, as a cut could split a character.
    out.clear();
    return false;
  }
  return true;
}

// For callers that want words and have no use for an error: block() in the signature question
// joins the results unchecked. An id that the table lacks gives an empty string. The length limit
// of load() is not applied to the fallback, so a caller with a fixed buffer must measure the
// result itself.
std::string text(unsigned id) {
  std::string s;
  if (load(id, s)) return s;
  // A text that fails to load thus appears in English, possibly among Japanese ones, instead of
  // leaving a gap in the message.
  return fallback(id);
}

// Reads the table directly, without regard to g_fail, language or code page, so a known id always
// has an answer. The pointer leads to a literal and is never null: an unknown id gives "", which
// text() needs, as a std::string must not be built from null.
const char *fallback(unsigned id) {
  const Entry *e = find(id);
  return e ? e->fallback : "";
}

}  // namespace zk::strings

extern "C" {

// The C entry to load(). It returns the length in bytes of the text in the engine's code page,
// terminator not counted, or 0 on failure. Unlike text() it does not put the English fallback in
// place, so 0 leaves the choice of words to the caller. Unlike the Windows LoadString, it refuses
// a text that does not fit instead of cutting it short.
ZK_API int32_t zelkorw_LoadString(uint32_t id, char *buffer, int32_t size) {
  // size includes the terminator, so 1 is the least that can hold even an empty string. With a
  // null buffer or a smaller size nothing is written.
  if (!buffer || size < 1) return 0;
  // From here on each return leaves a terminated string, so a caller that ignores the 0 reads an
  // empty text and not old bytes.
  buffer[0] = '\0';
  std::string s;
  // The comparison is >= because the terminator needs a byte: with size 10, a text of 9 bytes just
  // fits and one of 10 is refused. The cast cannot turn a negative size into a huge one, since
  // sizes below 1 have already returned.
  if (!zk::strings::load(id, s) || s.size() >= static_cast<size_t>(size)) return 0;
  // The extra byte is the terminator, which c_str() guarantees at index size().
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<int32_t>(s.size());
}

// Nonzero makes later loads fail and 0 lets them work again, for the whole process and until the
// next call. Both zelkorw_LoadString() and the C++ callers of load() are affected, so the paths
// that run without a loaded text can be exercised without a real conversion error.
ZK_API void zelkorw_strings_fail_lookups(int fail) { zk::strings::g_fail.store(fail != 0); }

}  // extern "C"
