/*
 * The engine's small dialogs: the text-entry box used for every
 * passphrase the engine asks for, the prompt for the passphrase of the
 * user's own secret key, the choice between public-key and symmetric
 * encryption, the choice of a file type, the output-format table with
 * its save dialog, the public key file dialog and the file list of a
 * drop; with the engine's string table they take their texts from.  The
 * file dialogs are Qt's non-native ones on every desktop.
 *
 * Every dialog is modal and runs on the user-interface thread of a
 * QApplication; called anywhere else it is not shown and the call fails
 * (traced).  owner is the QWidget the dialog belongs to, or null.  Texts
 * are in the engine's code page (zelkorw_codepage); lengths count bytes.
 * Every message box goes through zelkorw_message_box.  A passphrase
 * typed into a dialog is wiped from its fields and from the dialog's own
 * copies when the dialog closes; what the caller receives is the
 * caller's to wipe.  A user's cancel is ZK_E_CANCELLED (0x800704C7).
 * Failures are traced with source path zelkorw/zelkorw, those of the
 * encryption-type dialog with zelkorw/selectEncType.
 */
#ifndef ZELKORW_ZELKORW_DIALOGS_H
#define ZELKORW_ZELKORW_DIALOGS_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"

ZK_BEGIN_DECLS

/* ---- the string table ---------------------------------------------------- */

/* Copies the engine's string id into buffer (size bytes, terminator
 * included) in the engine's code page and returns its length in bytes;
 * 0 and an empty buffer (when size allows) when it cannot be loaded: no
 * such string, a buffer too small for it, or the test hook below.
 * Callers then use the English text given with the id. */
ZK_API int32_t zelkorw_LoadString(uint32_t id, char *buffer, int32_t size);
/* Test hook: with fail non-zero every load of the string table fails, so
 * that the dialogs show their English texts; 0 restores the table. */
ZK_API void zelkorw_strings_fail_lookups(int fail);

/* ---- the input box (dialogs 112 and 114) ---------------------------------- */

#define IB_CANCEL 1  /* the Cancel button is shown (else only OK and the close box) */
#define IB_MASK 2    /* the entry fields hide what is typed */
#define IB_CONFIRM 4 /* a second field asks for the text again (dialog 114) */

/* The longest text the input box takes, in bytes. */
#define ZK_INPUTBOX_LIMIT 256

/* Asks for one line of text under title with prompt (null: none).
 * buffer (size bytes) holds the initial text and receives the result.
 * The text may have at most min(size - 1, ZK_INPUTBOX_LIMIT) bytes in the
 * engine's code page: longer input is refused with a message and the box
 * stays open, never cut.  With IB_CONFIRM both fields must match and hold
 * at least min_len bytes, else a message and the box stays open.  The
 * buffer is written on every accepted OK press of a text that fits
 * (also when a mismatch keeps the box open).  0 for OK; ZK_E_CANCELLED
 * for Cancel, Escape or the close box; ZK_E_INVALIDARG for no buffer or
 * a size below 1; negative when the box cannot be shown. */
ZK_API HRESULT zelkorw_InputBoxEx(void *owner, const char *prompt, const char *title, char *buffer,
                                  int32_t min_len, int32_t size, int flags);

/* ---- the passphrase of the own key ---------------------------------------- */

/* 1 when the handle's own passphrase is usable, 0 otherwise.  A handle
 * that does not need one (no own key, a key without passphrase, or one
 * confirmed before) gives 1 at once and shows nothing.  Otherwise the
 * passphrase is asked (Cancel and the close box give 0) and proven by a
 * detached test signature of empty data with the own fingerprint as the
 * local user, after gpg-agent forgot its cached passphrases; the
 * passphrase reaches gpg on a pipe.  A good one is kept in the handle
 * and need_passphrase cleared; a wrong one is asked again, retries more
 * times (callers pass 2: three attempts), then 0 with the handle's
 * passphrase null and need_passphrase still 1.  A test signature that
 * cannot be run is traced and gives 0 with the entry kept unconfirmed.
 * The caller tells the user about a 0 ("Incorrect Passphrase"). */
ZK_API int zelkorw_getPassphrseForPublicKeyEncryption(zelkorw_handle *h, void *owner, int retries);
/* The prompt as the commands use it, with two retries: 1 when the own
 * key's passphrase is usable; 0 otherwise, after "Incorrect Passphrase"
 * (caption "Error") when the attempts ran out, and silently when the user
 * cancelled. */
ZK_API int zelkorw_askOwnPassphrase(zelkorw_handle *h, void *owner);

/* ---- the kind of encryption (dialog 134) ----------------------------------- */

/* Lets the user choose public-key encryption to keys of the keyring
 * lists (null: none; the listing names "--no-default-keyring") or
 * symmetric encryption with a passphrase.  out (required, else
 * ZK_E_INVALID_DATA) receives the chosen fingerprints and *is_public 1,
 * or one entry, the passphrase, and *is_public 0.  A handle without own
 * key asks only for the passphrase (at least 8 bytes, entered twice, no
 * Cancel button).  An empty symmetric passphrase is refused in the
 * dialog (gpg 2 cannot encrypt with one).  0 on OK; ZK_E_CANCELLED for
 * Cancel, the close box, or Yes to "no recipients, abort?"; an internal
 * failure as 0x80070000 | its low word. */
ZK_API HRESULT zelkorw_selectGpgEncType(zelkorw_handle *h, void *owner, stringlist *secring,
                                        stringlist *keyring, stringlist *out, int *is_public);

/* ---- the file type of an input (dialog 133) -------------------------------- */

/* The input types of the decrypt flows. */
enum {
  ARC_GPG = 0,
  ARC_ZIP = 1,
  ARC_7Z = 2,
  ARC_LZH = 3,
  ARC_CAB = 4,
  ARC_TGZ = 5,
  ARC_TAR_GZ = 6,
  ARC_TBZ2 = 7,
  ARC_TAR_BZ2 = 8,
  ARC_TAR = 9,
  ARC_GZ = 10,
  ARC_BZ2 = 11,
  ARC_NONE = 12 /* the end of a table; also "no type chosen" */
};

/* A row of an input-type table: a type and its extension without dot.
 * A table ends with the row whose id is ARC_NONE. */
typedef struct archive_type_entry {
  int32_t id;
  const char *extension;
} archive_type_entry;

/* Lets the user pick one of table's rows (up to the ARC_NONE row) by its
 * extension; the first row is chosen at the start.  The chosen row's id,
 * or ARC_NONE for Cancel, the close box, an empty table, or a box that
 * cannot be shown. */
ZK_API int32_t choose_archive_type(void *owner, const archive_type_entry *table);

/* ---- output formats and the file dialogs ----------------------------------- */

/* The format types of an output-format table. */
enum {
  FMT_END = 0,                 /* ends a table */
  FMT_GPG_PUBKEY = 1,          /* gpg, encrypted to public keys */
  FMT_GPG_PUBKEY_ARMOR = 2,    /* the same, ASCII armoured */
  FMT_GPG_SYMMETRIC = 3,       /* gpg, symmetric with a passphrase */
  FMT_GPG_SYMMETRIC_ARMOR = 4, /* the same, ASCII armoured */
  FMT_ZIP = 5,                 /* zip, with a password when one is given */
  FMT_ZIP_AES256 = 6,          /* zip with AES-256 */
  FMT_7Z = 7,                  /* 7z with a password */
  FMT_ZIP_NOPASS = 8,          /* zip without password */
  FMT_7Z_NOPASS = 9,           /* 7z without password */
  FMT_TAR_GZ = 10,             /* tar, gzip compressed */
  FMT_TAR_BZ2 = 11,            /* tar, bzip2 compressed */
  FMT_TAR = 12,                /* tar without compression */
  FMT_SFX = 13,                /* self-extracting 7z with a password */
  FMT_KEY = 14,                /* key export */
  FMT_KEY_ARMOR = 15           /* key export, ASCII armoured */
};

/* A row of an output-format table; a table ends with the row whose type
 * is FMT_END.  Texts are in the engine's code page.  display_label is the
 * program's localised label (filled from label_id at start-up, freed by
 * the program at exit); label is the English one used while it is null.
 * min_passphrase -1: no passphrase is asked for the row. */
typedef struct format_entry {
  int32_t type;
  const char *label;
  int32_t label_id;
  char *display_label;
  const char *extension; /* without dot; "*" for every file */
  int32_t public_key;    /* 1: encrypt to public keys */
  int32_t armor;         /* 1: ASCII-armoured output */
  int32_t min_passphrase;
} format_entry;

/* *out receives the pair list of table's rows up to FMT_END: each row's
 * label (display_label when set), NUL, "*." and its extension, NUL; the
 * list ends with a second NUL (a table of only the end row gives two NUL
 * bytes).  The caller frees *out with zelkorw_free.  ZK_E_INVALIDARG for
 * a null table or out, ZK_E_OUTOFMEMORY; *out is null on failure. */
ZK_API HRESULT build_filter(const format_entry *table, char **out);

/* The save dialog of the output formats.  Its type list shows table's
 * rows (up to FMT_END) and starts on the first; choosing a type changes
 * only the default extension (to that row's; the typed name stays as
 * typed).  default_ext (null: the first row's) is the default extension
 * until the type is changed.  On OK the default extension is appended
 * unless the name already ends with it (letter case ignored); an existing
 * file is replaced only after a yes to the engine's message box.  The
 * dialog starts in folder (null: the current folder) with name proposed
 * (null: empty); a proposed name from outside data is cut to one safe
 * name component (its last one, without control characters; "." and ".."
 * give an empty name).  title null gives "Save As".  path (size bytes)
 * receives the chosen absolute path in the engine's code page; a path of
 * size bytes or more, or one the code page cannot hold, is refused with
 * a message and the dialog stays open.  *row (may be null) receives the
 * index in table of the chosen type.  0 on OK; ZK_E_CANCELLED for Cancel
 * or the close box; ZK_E_INVALIDARG for a null table, path or a size
 * below 1; negative when the dialog cannot be shown. */
ZK_API HRESULT zelkorw_save_file_dialog(void *owner, const char *title, const format_entry *table,
                                        const char *folder, const char *proposed, const char *default_ext,
                                        char *path, int32_t size, int32_t *row);

/* Lets the user pick a public key file ("gpg key(*.gpg)", title "Select
 * Public Key File", starting in the handle's public-key folder) and
 * appends its path to keyring, so that gpg reads it as one more
 * "--keyring".  With recipients non-null, the public keys of keyring
 * (with "--no-default-keyring") are listed and the fingerprint of every
 * entry is appended to recipients.  A path of MAX_PATH bytes or more is
 * refused with a message and the dialog stays open.  0; ZK_E_CANCELLED
 * for Cancel (nothing added); ZK_E_INVALIDARG for a null handle or
 * keyring; a failed listing's status (traced). */
ZK_API HRESULT select_pubkey_file(zelkorw_handle *h, void *owner, stringlist *keyring, stringlist *recipients);

/* ---- dropped files ----------------------------------------------------------- */

/* What a drop hands over: the paths of the dropped items, in the engine's
 * code page, in drop order. */
typedef struct zelkorw_drop zelkorw_drop;

/* Creates an empty drop; *p must be null, else ZK_E_INVALID_FUNCTION. */
ZK_API HRESULT zelkorw_drop_create(zelkorw_drop **p);
/* Creates the drop of a Qt drop's data (a QMimeData): its local file URLs
 * in order; other URLs are ignored.  A local path the engine's code page
 * cannot hold gives ZK_E_INVALID_DATA (traced) and no drop. */
ZK_API HRESULT zelkorw_drop_from_mime(const void *mime_data, zelkorw_drop **p);
/* Appends a copy of path (engine's code page). */
ZK_API HRESULT zelkorw_drop_add_path(zelkorw_drop *d, const char *path);
/* Frees the drop and sets *p to null; 0 also when already null. */
ZK_API HRESULT zelkorw_drop_release(zelkorw_drop **p);
/* As DragQueryFile: index 0xFFFFFFFF gives the number of paths; else
 * the length in bytes of path index (0 when there is none), which is
 * copied into buffer (size bytes) when buffer is non-null and it fits
 * with its terminator; a path that does not fit is not copied (buffer
 * emptied) and gives 0. */
ZK_API uint32_t zelkorw_DragQueryFile(const zelkorw_drop *d, uint32_t index, char *buffer, uint32_t size);

/* *out receives a file list of the dropped items: the base folder is the
 * folder of the first item ("/" for an item directly under "/"), and
 * every item becomes its name relative to the base.  Every path is
 * cleaned first (QDir::cleanPath: a folder given with a trailing "/"
 * keeps its name).  ZK_E_INVALID_DATA (traced, no list) for a drop
 * without paths, a relative path, a path that names no item below its
 * folder ("/", a ".." left after cleaning), or an item outside the base
 * folder (its path must hold the base and a "/" right after it);
 * 0x800700CE (traced, no list) for a path of MAX_PATH bytes or more,
 * which is never cut. */
ZK_API HRESULT zelkorw_listupFilesFromDrop(const zelkorw_drop *drop, target_filelist **out);

/* ---- the key dialogs ----------------------------------------------------- */

/* The key dialogs list public keys with their user ID (plain text) and
 * fingerprint in groups of four, "*" in front of the user's own.  secring
 * and keyring are lists of extra keyring files (null: none).  export_table
 * is the key export format table (the rows FMT_KEY and FMT_KEY_ARMOR); the
 * chosen row's armor flag decides the export's armour.  Key files are
 * chosen in non-native Qt file dialogs; a name proposed from a key's
 * e-mail address is cut to one safe name component; a path of MAX_PATH
 * bytes or more is refused with a message, never cut.  Imports, exports,
 * deletions and the key generation run in the progress window.  Failures
 * are traced with the source paths zelkorw/editKeyRing,
 * zelkorw/editMyKeyRing, zelkorw/changeUserid, zelkorw/generateKey and
 * zelkorw/selectKey. */

/* Dialog 103, the public-key manager: the keys of the handle's home and
 * the keyring lists (with gpg's default keyring); import a key file,
 * export the selected key, delete it (a successful deletion refills the
 * list).  reserved goes to the import and delete unchanged.  0 when the
 * dialog was closed, -1 when it cannot be shown. */
ZK_API HRESULT zelkorw_editGpgKey(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                  int reserved, const format_entry *export_table);

/* Dialog 122, the user's own key: its user ID and fingerprint, with the
 * user-ID change, the passphrase change and the export of its public
 * key.  0 when the user ID was changed while it was open, ZK_E_CANCELLED
 * otherwise, negative when it cannot be shown. */
ZK_API HRESULT zelkorw_editMyGpgKey(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                    int reserved, const format_entry *export_table);

/* Dialog 102 as the user-ID change of key keyid: prefilled from
 * current_uid (null: empty); OK checks name, address and comment (a
 * rejected field shows its message and ends the dialog with 0, nothing
 * changed; a field of 260 bytes or more is refused with a message and
 * the dialog stays open) and replaces the key's first user ID, with the
 * handle's passphrase.  0 after OK, ZK_E_CANCELLED for Cancel and the
 * close box, -1 when it cannot be shown.  reserved1 and reserved2 are
 * not used. */
ZK_API HRESULT zelkorw_changeUserId(zelkorw_handle *h, void *owner, const char *current_uid, const char *keyid,
                                    void *reserved1, void *reserved2);

/* Asks for the new passphrase of key keyid (at least 8 bytes, entered
 * twice) and changes it from the handle's passphrase; on success the
 * handle keeps the new one.  The handle's passphrase again changes
 * nothing and starts no gpg.  A change that failed part way asks gpg
 * again how the keys are protected, tells the user, and leaves the handle
 * without a passphrase it cannot prove.  The input box's status (Cancel:
 * ZK_E_CANCELLED), 0, or the change's failure. */
ZK_API HRESULT zelkorw_changeGpgPassphrase(zelkorw_handle *h, void *owner, stringlist *secring,
                                           stringlist *keyring, const char *keyid);

/* Dialog 102 as the key generation: name, address and comment checked,
 * then the key pair made without passphrase in the progress window.
 * When a fingerprint came back it becomes the handle's own key (with no
 * passphrase); otherwise the handle is unchanged.  0 after a finished
 * run, ZK_E_CANCELLED for Cancel and the close box, -1 when it cannot be
 * shown.  The keyring lists are not used. */
ZK_API HRESULT zelkorw_generateGpgKey(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring);

/* Makes sure the handle's GnuPG home folder exists (created with mode
 * 0700; a file there gives ZK_E_INVALID_DATA, traced, and no dialog), then
 * shows the key generation dialog and returns its status. */
ZK_API HRESULT zelkorw_prepareKeypair(zelkorw_handle *h, void *owner);

/* Dialog 111, the key selection: the keys of the keyring lists (with
 * "--no-default-keyring"); OK (or a double click) appends the selected
 * fingerprints to recipients in list order; the key-management button
 * opens dialog 103 and lists the keys again.  0 after OK with at least
 * one key; ZK_E_CANCELLED for Cancel, the close box, or Yes to "no key
 * selected, abort?"; ZK_E_INVALID_DATA for no recipients list; -1 when
 * it cannot be shown. */
ZK_API HRESULT zelkorw_selectGpgKey(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                    stringlist *recipients, const format_entry *export_table);

ZK_END_DECLS

#endif
