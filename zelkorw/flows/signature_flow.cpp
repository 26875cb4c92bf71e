// zelkorw_zgpverify_signed: a file that holds a signature rather than
// encrypted data is verified, not decrypted.  A detached signature is
// checked against the file it signs (the file beside it without ".sig" or
// ".asc", else one the user picks); a signed message or clear-signed text
// is checked as it stands, and once its signature is good its content is
// offered for saving.  The progress window tells the outcome of the check.
#include <strings.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "dialogs/file_names.h"
#include "dialogs/open_dialog.h"
#include "dialogs/save_dialog.h"
#include "dialogs/strings.h"
#include "flows/same_file.h"
#include "ops/outcome.h"
#include "ops/part_file.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/flows/signature_flow";

namespace {

namespace strings = zk::strings;
using zk::dialogs::message_box;

const format_entry kAllFiles[] = {
    {FMT_GPG_PUBKEY, "All files(*.*)", 0, nullptr, "*", 0, 0, -1},
    {FMT_END, "", 0, nullptr, "", 0, 0, -1},
};

// The signature extensions after which the signed file's name is left.
constexpr const char *kSignatureExtensions[] = {".sig", ".asc", ".gpg"};

// path without a final signature extension (letter case ignored); "" when
// it has none.
std::string without_signature_extension(const std::string &path) {
  for (const char *ext : kSignatureExtensions) {
    const size_t n = std::strlen(ext);
    if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, ext) == 0) {
      std::string rest = path.substr(0, path.size() - n);
      // A bare ".sig" in a folder names no file.
      if (!rest.empty() && rest.back() != '/') return rest;
    }
  }
  return std::string();
}

bool is_regular_file(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

QString folder_of(const char *path) { return QFileInfo(zk::ui::from_engine(path)).absolutePath(); }

// The file a detached signature signs: beside it, else chosen by the user.
// 0 with the path; ZK_E_CANCELLED when the user cancelled.
HRESULT signed_file_of(void *owner, const char *signature, std::string &out) {
  std::string beside = without_signature_extension(signature);
  if (!beside.empty() && is_regular_file(beside)) {
    out = beside;
    return 0;
  }
  zk::dialogs::OpenDialog::Request request;
  request.table = kAllFiles;
  request.title = zk::ui::from_engine(strings::text(strings::kSelectSignedFile));
  request.folder = folder_of(signature);
  return zk::dialogs::run_open_dialog(request, static_cast<QWidget *>(owner), out);
}

// Saves the content of the signed data at input into a file the user
// names, through a part file that becomes the file only when gpg wrote
// all of it.
HRESULT save_content(zelkorw_handle *h, void *owner, const char *input, const char *folder) {
  zk::dialogs::SaveDialog::Request request;
  request.table = kAllFiles;
  request.title = zk::ui::from_engine(strings::text(strings::kSaveAs));
  request.folder = folder && *folder ? zk::ui::from_engine(folder) : folder_of(input);
  std::string proposal = without_signature_extension(input);
  if (proposal.empty()) proposal = input;
  request.name = zk::dialogs::safe_file_name(QFileInfo(zk::ui::from_engine(proposal)).fileName());
  std::string path;
  int row = -1;
  HRESULT hr = zk::dialogs::run_save_dialog(request, static_cast<QWidget *>(owner), path, row);
  if (hr == ZK_E_CANCELLED) return 0;
  if (hr != 0) return ZK_TRACE(hr);
  if (zk::flows::same_file(path.c_str(), input)) {
    message_box(strings::text(strings::kCannotOverwriteSource), "ERROR", ZK_MB_OK | ZK_MB_ICONERROR);
    return 0;
  }
  zk::staging::PartFile part;
  if ((hr = part.create(path.c_str())) != 0) return ZK_TRACE(hr);
  int written = 0;
  hr = zelkor_signed_content(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), input, part.fd(), &written);
  if (hr != 0) return ZK_TRACE(hr);
  if (!written) {
    part.discard();
    message_box(strings::text(strings::kSignedContentFailed), "Error", ZK_MB_OK | ZK_MB_ICONERROR);
    return 0;
  }
  if ((hr = part.commit()) != 0) return ZK_TRACE(hr);
  message_box(strings::text(strings::kSignedContentSaved), "Information", ZK_MB_OK | ZK_MB_ICONINFORMATION);
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_zgpverify_signed(zelkorw_handle *h, void *owner, const char *input, stringlist *secring,
                                        stringlist *keyring, int *handled) {
  return zelkorw_zgpverify_signed_in(h, owner, input, nullptr, secring, keyring, handled);
}

ZK_API HRESULT zelkorw_zgpverify_signed_in(zelkorw_handle *h, void *owner, const char *input, const char *folder,
                                           stringlist *secring, stringlist *keyring, int *handled) {
  if (handled) *handled = 0;
  if (!h || !input || !handled) return ZK_TRACE(ZK_E_INVALIDARG);
  int kind = ZK_SIGNED_NONE;
  HRESULT hr = zelkor_signature_kind(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), input, &kind);
  if (hr != 0) return ZK_TRACE(hr);
  if (kind == ZK_SIGNED_NONE) return 0;
  *handled = 1;
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);

  if (kind == ZK_SIGNED_DETACHED) {
    std::string signed_path;
    hr = signed_file_of(owner, input, signed_path);
    if (hr == ZK_E_CANCELLED) return 0;
    if (hr != 0) return ZK_TRACE(hr);
    const zk::ops::Outcome o =
        zk::ops::verify(h, owner, secring, keyring, signed_path.c_str(), input, zelkorw_getPassphrase(h));
    if (o.status < 0 && o.status != ZK_E_CANCELLED) return ZK_TRACE(o.status);
    return 0;
  }

  // A signed message or clear-signed text: checked alone.
  const zk::ops::Outcome o = zk::ops::verify(h, owner, secring, keyring, nullptr, input, zelkorw_getPassphrase(h));
  if (o.status < 0 && o.status != ZK_E_CANCELLED) return ZK_TRACE(o.status);
  // Content whose signature is not good is not offered: the window said why.
  if (o.status != 0 || !o.succeeded) return 0;
  if (message_box(strings::text(strings::kSaveSignedContent), "Confirmation", ZK_MB_YESNO | ZK_MB_ICONQUESTION) !=
      ZK_IDYES)
    return 0;
  return save_content(h, owner, input, folder);
}

}  // extern "C"
