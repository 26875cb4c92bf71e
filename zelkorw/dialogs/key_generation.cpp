// The key generation: dialog 102 running the generation in the progress
// window, its C entry zelkorw_generateGpgKey, and zelkorw_prepareKeypair.
#include <sys/stat.h>

#include <cerrno>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/dialogs/dialog_support.h"
#include "zelkorw/dialogs/key_info_dialog.h"
#include "zelkorw/text.h"
#include "zelkorw/zelkorw_dialogs.h"
#include "zelkorw/zelkorw_genkey.h"

static constexpr char kTraceSource[] = "zelkorw/generateKey";

extern "C" {

ZK_API HRESULT zelkorw_generateGpgKey(zelkorw_handle *h, void *owner, stringlist *, stringlist *) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  zk::UtilBlock fpr;
  int value;
  {
    zk::dialogs::KeyInfoDialog *self = nullptr;
    auto generate = [h, &fpr, &self](const zk::dialogs::UserIdParts &parts) -> HRESULT {
      char *made = nullptr;
      fpr.reset();
      HRESULT hr = zelkorw_genkey(h, self, nullptr, nullptr, parts.name.c_str(), parts.email.c_str(),
                                  parts.comment.c_str(), nullptr, &made);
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
  if (fpr) {
    HRESULT hr = zelkorw_setMyFpr(h, fpr.get());
    if (hr == 0) hr = zelkorw_setPassphrase(h, nullptr);
    if (hr == 0) hr = zelkorw_setNeedPassphrase(h, 0);
    if (hr != 0) return ZK_TRACE(hr);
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
