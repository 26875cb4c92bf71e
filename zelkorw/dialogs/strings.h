// The engine's string table: the user-visible texts of the engine by id,
// in the engine's code page, with the English text used when a string
// cannot be loaded.
#ifndef ZK_ZELKORW_DIALOGS_STRINGS_H
#define ZK_ZELKORW_DIALOGS_STRINGS_H

#include <string>

namespace zk::strings {

// The ids of the engine's strings.
enum Id : unsigned {
  kInvalidName = 1,
  kInvalidEmail = 2,
  kInvalidComment = 3,
  kNoKeySelected = 5,
  kExportOneKey = 6,
  kInputTooShort = 7,
  kInputMismatch = 8,
  kOwnPassphrasePrompt = 9,
  kOverwriteFiles = 12,
  kDeleteOneKey = 13,
  kNoRecipientsAbort = 14,
  kIncorrectPassphrase = 20,
  kOutputInsideFolder = 44,
  kNewPassphrasePrompt = 45,
  kEncryptPassphrasePrompt = 46,
  kDecryptPassphrasePrompt = 47,
  kSignaturesNotVerified = 48,
  kSignaturesVerified = 49,
  kSelectKeyToDelete = 51,
  kUntarAfterExtract = 52,
  kCannotOverwriteSource = 53,
  kContinue = 68,
  kInputTooLong = 101,
  kSaveAs = 140,
  kReplaceFile = 141,
  kFileNameTooLong = 142,
  kFileNameNotValid = 143,
  kFileNotFound = 144,
  kPassphraseNotChanged = 145,
  kPassphraseNotChangedUnprotected = 146,
  kPassphraseChangeUnfinished = 147,
  kNoRecipients = 148,
  kNotEncrypted = 149,
  kCharsetConversionFailed = 150,
  kNoClipboardText = 151,
  // The progress bar's text with the time left; "%p%" is the percentage,
  // %1 the time ("1:05").
  kTimeLeft = 152,
  // The compression decision of an encryption, a line of the progress
  // window: %1 the sample's size in KB, %2 what zlib saved in per cent.
  kCompressionOn = 153,
  kCompressionOff = 154,
  kCompressionSetOn = 155,
  kCompressionSetOff = 156,
  kPlaintextNotStaged = 170,
  kSelectSignedFile = 180,
  kSaveSignedContent = 181,
  kSignedContentSaved = 182,
  kSignedContentFailed = 183,
  // Failures said as sentences.
  kFailForOtherKeys = 300,
  kFailKeyNotInKeyring = 301,
  kFailNotOpenPgp = 302,
  kFailDamaged = 303,
  kFailNoIntegrity = 304,
  kFailWrongPassphrase = 305,
  kFailRecipientKey = 306,
  kReasonExpired = 307,
  kReasonRevoked = 308,
  kReasonNoEncryptionKey = 309,
  kReasonNotFound = 310,
  kReasonNotTrusted = 311,
  kReasonDisabled = 312,
  kReasonRefused = 313,
  kFailDiskFull = 314,
  kFailNoPermission = 315,
  kFailNoPermissionAt = 316,
  kFailNotFound = 317,
  kFailNotFoundAt = 318,
  kFailToolMissing = 319,
  kFailIsFolder = 320,
  kFailNotFolder = 321,
  kFailUnexpected = 322,
  kFailOneFileOnly = 323,
  // Passphrase prompts.
  kPassphraseOfKey = 330,
  kPassphraseOfThisFile = 331,
  kWrongPassphraseAttempt = 332,
  // The signature question.
  kSigNone = 340,
  kSigGood = 341,
  kSigUnknownKey = 342,
  kSigBad = 343,
  kSigExpiredKey = 344,
  kSigRevokedKey = 345,
  kSigExpired = 346,
  kSigBadWarning = 347,
  kSigFingerprint = 348,
  kValidityUltimate = 350,
  kValidityFull = 351,
  kValidityMarginal = 352,
  kValidityUnknown = 353,
  kValidityNever = 354,
  kSigKeyId = 355,
  kNewKeyPassphrasePrompt = 420,
  kKeyCreatedRevocation = 421,
  kDeleteKeyQuestion = 422,
  kDeleteSecretKeyRefused = 423,
  kDeleteOwnKeyRefused = 424,
  kRecipientsWithOwnKey = 425,
  kRecipientsChooseSeveral = 426,
  // Screen readers' names.
  kProgressLogName = 440,
  kProgressBarName = 441,
  // The use of a key in the key lists, and a recipient refused for it.
  kKeyUseColumn = 460,
  kKeyUsable = 461,
  kKeyRevoked = 462,
  kKeyExpired = 463,
  kKeyDisabled = 464,
  kKeyNoEncryption = 465,
  kRecipientUnusable = 466,
  // The own key's expiry.
  kOwnKeyExpiresLabel = 470,
  kOwnKeyNeverExpires = 471,
  kOwnKeyExpiredOn = 472,
  kOwnKeyExtend = 473,
  kOwnKeyYearsSuffix = 474,
  kExpiryExtended = 475,
  kExpiryNotExtended = 476,
  kExpiryNeedsGpg2 = 477,
  // The own key's backup.
  kOwnKeyBackup = 480,
  kBackupType = 481,
  kBackupWritten = 482,
  kBackupNotWritten = 483,
  kOwnKeyRevocationLabel = 484,
  kOwnKeyNoRevocation = 485,
  kRestoreOwnKey = 486,
  kRestored = 487,
  kRestoreNoSecretKey = 488,
  kRevokeReasonLabel = 490,
  kOwnKeyRevoke = 491,
  kRevokeNoReason = 492,
  kRevokeCompromised = 493,
  kRevokeSuperseded = 494,
  kRevokeNoLongerUsed = 495,
  kRevokeConfirm = 496,
  kRevokeDone = 497,
  kRevokeFailed = 498,
  // What screen readers say of the own key's row in the key lists.
  kOwnKeyRowName = 540,
  kOwnKeyFingerprintName = 541,
  kOwnKeyMarkDescription = 542,
  // Screen readers' names of controls without a label of their own.
  kKeyListName = 543,
  kExtendYearsName = 544,
  kFyeoTextName = 545,
  kFyeoViewerName = 546,
};

// The text of id in the engine's code page, as a load into a buffer of
// MAX_PATH bytes gives it; false when it cannot be loaded (no such id, a
// text that does not fit, no conversion to the code page, or the test
// hook).
bool load(unsigned id, std::string &out);
// The text of id, or its English fallback when it cannot be loaded (an
// id without a fallback gives "").
std::string text(unsigned id);
// The English fallback of id ("" for none).
const char *fallback(unsigned id);

}  // namespace zk::strings

#endif
