// The drop object of the programs.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "appcommon/drop.h"
#include "appcommon/message_box.h"
#include "support/qt_main.h"
#include "support/temp_dir.h"

namespace {

// Checks how Drop::from turns MIME data into a list of local paths, and when it refuses. Each test
// builds the data, either from QUrl objects through this helper or as raw bytes, and compares the
// resulting paths. The tests that watch for messages create a MessageBoxScript before calling
// Drop::from, so that it is in place when a box would be shown. A refused drop is an empty
// optional, whereas a drop without files is a present object with no paths.
std::unique_ptr<QMimeData> mime_of(const std::vector<QUrl> &urls) {
  auto mime = std::make_unique<QMimeData>();
  mime->setUrls(QList<QUrl>(urls.begin(), urls.end()));
  return mime;
}

TEST(Drop, GivesTheCleanedLocalPathsInOrderAndLeavesOtherUrlsOut) {
  zk::app::MessageBoxScript boxes;
  auto mime = mime_of({QUrl::fromLocalFile(QStringLiteral("/tmp/b//c/./d.txt")),
                       QUrl(QStringLiteral("https://example.invalid/x.gpg")),
                       QUrl::fromLocalFile(QStringLiteral("/tmp/a/folder/")),
                       QUrl::fromLocalFile(QStringLiteral("/tmp/a/x/../y.gpg")),
                       QUrl(QStringLiteral("file:///tmp/%E6%97%A5%E6%9C%AC%20name.gpg")),
                       QUrl(QStringLiteral("trash:/gone.txt")), QUrl::fromLocalFile(QStringLiteral("/"))});
  std::optional<zk::app::Drop> drop = zk::app::Drop::from(*mime);
  ASSERT_TRUE(drop);
  // Five of the seven URLs remain: the https and trash ones go, and the others keep their order.
  // The root folder stays "/" although trailing slashes are removed elsewhere.
  EXPECT_EQ(drop->paths(), (std::vector<std::string>{"/tmp/b/c/d.txt", "/tmp/a/folder", "/tmp/a/y.gpg",
                                                     "/tmp/\xE6\x97\xA5\xE6\x9C\xAC name.gpg", "/"}));
  EXPECT_EQ(drop->count(), 5u);
  EXPECT_EQ(drop->path(1), "/tmp/a/folder");
  EXPECT_TRUE(boxes.boxes().empty());
}

// The programs' drop object takes the names byte for byte too: a Latin-1
// name and a U+FFFE name as the URL's escapes give them, and a ".." after
// a link as the kernel would open it.
TEST(Drop, NamesArriveByteForByteAndDotDotAfterALinkIsTheKernels) {
  zk::test::TempDir dir("zk-drop-");
  ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("real/deep").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
  // The target is relative to sub, so the link leads to real/deep, whose parent is real. Removing
  // ".." as text would give sub/t.gpg instead of the expected real/t.gpg.
  ASSERT_EQ(::symlink("../real/deep", dir.file("sub/link").c_str()), 0);
  const std::string root = dir.path();  // letters, digits, "/", "-" and "_" alone
  QMimeData mime;
  // Set as raw bytes so that the escapes reach Drop as written; %E9 alone is not valid UTF-8. The
  // root is pasted in unescaped, which its limited characters allow.
  mime.setData(QStringLiteral("text/uri-list"),
               QByteArray::fromStdString("file://" + root + "/caf%E9.txt\r\nfile://localhost" + root +
                                         "/%EF%BF%BE.gpg\r\nfile://" + root + "/sub/link/../t.gpg\r\n"));
  zk::app::MessageBoxScript boxes;
  std::optional<zk::app::Drop> drop = zk::app::Drop::from(mime);
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->paths(), (std::vector<std::string>{root + "/caf\xE9.txt", root + "/\xEF\xBF\xBE.gpg",
                                                     root + "/real/t.gpg"}));
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST(Drop, AnEmptyDropHasNoPaths) {
  QMimeData mime;
  mime.setText(QStringLiteral("just text"));
  std::optional<zk::app::Drop> drop = zk::app::Drop::from(mime);
  // Data without URLs is no refusal, so the optional must hold a value.
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->count(), 0u);
}

TEST(Drop, APathOfMaxPathBytesRefusesTheWholeDropWithAMessageAndIsNeverCut) {
  std::string fits = "/" + std::string(258, 'a');       // 259 bytes
  std::string multibyte = "/" + std::string(255, 'a');  // + "日" (3 bytes) = 259 bytes, + one more = 260
  {
    // This script ends with the block, before the next one is made for the refused drop.
    zk::app::MessageBoxScript boxes;
    auto mime = mime_of({QUrl::fromLocalFile(QString::fromStdString(fits)),
                         QUrl::fromLocalFile(QString::fromStdString(multibyte) + QStringLiteral("\u65e5"))});
    std::optional<zk::app::Drop> drop = zk::app::Drop::from(*mime);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->path(0), fits);
    EXPECT_TRUE(boxes.boxes().empty());
  }
  zk::app::MessageBoxScript boxes;
  // 256 + 3 + 1 = 260 bytes but only 258 characters, so a limit counted in characters would let it
  // through.
  std::string too_long = multibyte + "\xE6\x97\xA5" + "b";
  auto mime = mime_of({QUrl::fromLocalFile(QStringLiteral("/tmp/ok.txt")),
                       QUrl::fromLocalFile(QString::fromUtf8(too_long.c_str()))});
  // The short first path is fine by itself, yet one path that is too long refuses both.
  EXPECT_FALSE(zk::app::Drop::from(*mime));
  std::vector<zk::app::MessageBoxScript::Box> shown = boxes.boxes();
  ASSERT_EQ(shown.size(), 1u);
  // The message must hold the full path, uncut.
  EXPECT_NE(shown[0].text.find(too_long), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].caption, "Error");
}

}  // namespace

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
