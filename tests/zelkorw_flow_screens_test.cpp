// Pictures of the flows' own windows on a real display, for a person to
// look at: the character-set choice (135), the For Your Eyes Only text
// window and its viewer (124), with Japanese text.  Runs only when
// ZK_DIALOGS_SCREENSHOT_DIR names a folder (scripts/screenshot-flows.sh).
#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using zk::test::GnupgHome;
using zk::test::MessageBoxes;
using zk::test::ModalWindow;
using zk::test::run_modal;
using zk::test::TempDir;

const std::string kNkf = ZK_DIST_DIR "/bin/nkf";
const format_entry kTable[] = {
    {FMT_GPG_SYMMETRIC, "gpg encrypt symmetric(*.gpg)", 56, nullptr, "gpg", 0, 0, 8},
    {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0},
};
const std::string kMessage = "秘密の伝言です。\n二行目 ｶﾀｶﾅ ①\n最後の行";

TEST(FlowScreens, Screenshot) {
  const char *dir = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "set ZK_DIALOGS_SCREENSHOT_DIR to a folder";
  auto save = [dir](ModalWindow &w, const char *file) {
    w.pause(300ms);  // let the window paint
    QString path = QDir(QString::fromUtf8(dir)).filePath(QString::fromUtf8(file));
    EXPECT_TRUE(w.dialog()->grab().save(path, "PNG")) << path.toStdString();
    std::printf("saved %s (%dx%d)\n", path.toStdString().c_str(), w.dialog()->width(), w.dialog()->height());
  };
  GnupgHome home;
  zelkorw_handle *h = nullptr;
  ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h, home));
  ASSERT_EQ(zelkorw_initialize_nkf(h, kNkf.c_str()), 0);
  MessageBoxes boxes;

  // 135: shown first by a text decryption; the close box, then the
  // passphrase box closed, end the call.
  const char data[] = "not encrypted";
  char *out = nullptr;
  size_t len = 0;
  run_modal(
      [&] {
        return zelkorw_zgpdecrypt_textbuff_from_buff(h, nullptr, nullptr, data, sizeof data - 1, nullptr, 0,
                                                     "UTF-8", &out, &len);
      },
      {[&](ModalWindow &w) {
         save(w, "dialog135.png");
         w.close_box();
       },
       [](ModalWindow &w) { w.close_box(); }});
  zelkorw_free(out);

  // The text window with a message typed, then cancelled.
  run_modal([&] { return zelkorw_encrypt_fyeo(h, nullptr, nullptr, nullptr, nullptr, 0, 0, kTable); },
            {[&](ModalWindow &w) {
              w.type("edit1000", kMessage);
              save(w, "fyeo_text.png");
              w.press("button2");
            }});

  // 124: a message encrypted by gpg under the name "_CONSOLE".
  TempDir work("zk-flow-screens-");
  const std::string plain = work.write("message.txt", kMessage + "\n");
  const std::string enc = work.file("message.gpg");
  auto r = home.gpg({"--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase", "screens-pass",
                     "--set-filename", "_CONSOLE", "-c", "-o", enc, plain});
  ASSERT_TRUE(r.ok()) << r.describe();
  run_modal([&] { return zelkorw_decrypt_fyeo(h, nullptr, nullptr, nullptr, "screens-pass", enc.c_str()); },
            {[&](ModalWindow &w) {
              save(w, "dialog124.png");
              w.press("button1");
            }});
  zk::test::close_engine(&h, home);
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
