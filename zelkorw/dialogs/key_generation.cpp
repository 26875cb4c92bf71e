// The key generation: dialog 102 running the generation in the progress
// window, its C entry zelkorw_generateGpgKey, and zelkorw_prepareKeypair.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/key_info_dialog.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/text.h"
#include "zelkorw/zelkorw_dialogs.h"
#include "zelkorw/zelkorw_genkey.h"

static constexpr char kTraceSource[] = "zelkorw/generateKey";

namespace {

// gpg 2 saves a revocation certificate of every key it makes in the
// home's openpgp-revocs.d; the user is told where (gpg 1.4 makes none).
void tell_revocation_certificate(const char *home, const char *fpr) {
  if (!home || !fpr) return;
  const std::string path = std::string(home) + "/openpgp-revocs.d/" + fpr + ".rev";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string text = zk::strings::text(zk::strings::kKeyCreatedRevocation);
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
  zk::dialogs::message_box(text, "Information", ZK_MB_OK | ZK_MB_ICONINFORMATION);
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_generateGpgKey(zelkorw_handle *h, void *owner, stringlist *, stringlist *) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  zk::UtilBlock fpr;
  int value;
  {
    zk::dialogs::KeyInfoDialog *self = nullptr;
    auto generate = [h, &fpr, &self](const zk::dialogs::UserIdParts &parts) -> HRESULT {
      // The new secret key is protected from its first moment: the
      // passphrase is asked (twice, the passphrase change's rule) first.
      // Cancel here keeps the dialog open with its fields.
      // The passphrase of the new key.
      zk::SecretField entry;
      const std::string prompt = zk::strings::text(zk::strings::kNewKeyPassphrasePrompt);
      HRESULT hr = zelkorw_InputBoxEx(self, prompt.c_str(), "New Passphrase(more than 8 chars)", entry.text(), 8,
                                      entry.size(), IB_CANCEL | IB_MASK | IB_CONFIRM);
      if (hr != 0) return hr;
      char *made = nullptr;
      fpr.reset();
      hr = zelkorw_genkey(h, self, nullptr, nullptr, parts.name.c_str(), parts.email.c_str(), parts.comment.c_str(),
                          entry.text(), &made);
      fpr.reset(made);
      return hr;
    };
    zk::dialogs::KeyInfoDialog dialog(generate, false, kTraceSource, static_cast<QWidget *>(owner));
    self = &dialog;
    value = dialog.exec();
  }
  if (value != 0) return ZK_E_CANCELLED;
  // Only a fingerprint that came back makes a new own key; a run that
  // made none leaves the handle as it was.
  // The key is protected and its passphrase not yet confirmed in this
  // run: the first use asks for it.
  if (fpr) {
    HRESULT hr = zelkorw_setMyFpr(h, fpr.get());
    if (hr == 0) hr = zelkorw_setPassphrase(h, nullptr);
    if (hr == 0) hr = zelkorw_setNeedPassphrase(h, 1);
    if (hr != 0) return ZK_TRACE(hr);
    tell_revocation_certificate(zelkorw_getConfDir(h), fpr.get());
  }
  return 0;
}

ZK_API HRESULT zelkorw_prepareKeypair(zelkorw_handle *h, void *owner) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  const char *home = zelkorw_getConfDir(h);
  struct stat st {};
  if (::stat(home, &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return ZK_TRACE(ZK_E_INVALID_DATA);
    // A home that others may read is tightened before a secret goes in.
    if (HRESULT hr = util_createprivatefolder(home); hr != 0) return ZK_TRACE(hr);
  } else if (::mkdir(home, 0700) != 0) {
    return ZK_TRACE(zk::hresult_from_errno(errno));
  }
  return zelkorw_generateGpgKey(h, owner, nullptr, nullptr);
}

}  // extern "C"
