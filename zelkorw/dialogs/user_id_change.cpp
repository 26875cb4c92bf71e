// The user-ID change: dialog 102 prefilled from the current user ID, and
// its C entry zelkorw_changeUserId.
#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "dialogs/key_info_dialog.h"
#include "zelkorw/zelkor_edit.h"
#include "zelkorw/zelkorw_dialogs.h"

static constexpr char kTraceSource[] = "zelkorw/changeUserid";

extern "C" {

ZK_API HRESULT zelkorw_changeUserId(zelkorw_handle *h, void *owner, const char *current_uid, const char *keyid,
                                    void *, void *) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  const std::string key = keyid ? keyid : "";
  auto change = [h, &key](const zk::dialogs::UserIdParts &parts) -> HRESULT {
    const char *cached = zelkorw_getPassphrase(h);
    // A failure is traced by the key edit; the dialog stays open.
    return zelkor_changeuserid(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), nullptr, nullptr, key.c_str(),
                               parts.name.c_str(), parts.email.c_str(), parts.comment.c_str(),
                               cached && *cached ? cached : nullptr);
  };
  int value;
  {
    zk::dialogs::KeyInfoDialog dialog(change, true, kTraceSource, static_cast<QWidget *>(owner));
    dialog.prefill(current_uid);
    value = dialog.exec();
  }
  return value == 0 ? 0 : ZK_E_CANCELLED;
}

}  // extern "C"
