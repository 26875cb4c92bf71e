// Files dropped on the zones.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "Corvella/main_window.h"
#include "appui/drop.h"
#include "appui/selection.h"
#include "appui/strings.h"
#include "appui/system_error.h"
#include "appui/text.h"
#include "Corvella/trace.h"
#include "appui/zone.h"

namespace corvella {
void MainWindow::drop_on_encrypt(const zelkorw_drop *drop) {
  // A drop during a running command is ignored rather than kept for later.
  if (queue_->busy()) return;
  CommandQueue::Hold hold(*queue_);
  encrypt_drop(encrypt_zone_, drop, [this](const target_filelist *list) { encrypt_list(list); });
}

void MainWindow::drop_on_decrypt(const zelkorw_drop *drop) {
  if (queue_->busy()) return;
  CommandQueue::Hold hold(*queue_);
  flash(decrypt_zone_);
  // The index 0xFFFFFFFF asks for the number of dropped files instead of a name. Zero or several
  // files get the one-file message.
  if (zelkorw_DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0) != 1) {
    CV_TRACE_SAY(ZK_E_INVALID_DATA, load_string(kDecryptOneFile));
  } else if (std::string path = dropped_path(drop, 0); !fits_path(path)) {
    refuse_long_path(path);
  } else {
    struct stat st;
    // stat follows symbolic links, so a link to a folder is refused as a folder, and a dangling
    // link is traced as an error.
    if (::stat(path.c_str(), &st) != 0)
      CV_TRACE(hresult_from_errno(errno));
    else if (S_ISDIR(st.st_mode))
      CV_TRACE_SAY(ZK_E_INVALID_DATA, load_string(kDecryptNoFolder));
    else
      decrypt_file(path, nullptr);
  }
  decrypt_zone_->show_normal();
  // Runs after success and failure alike, so the next command's first failure is shown again.
  ResetDebugError();
}

}  // namespace corvella
