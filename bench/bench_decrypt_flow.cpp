// zelkorw_zgpdecrypt end to end on a big symmetric gpg file (the
// passphrase box, the one decryption, the save dialog and the progress
// window that puts the result in place, answered by the benchmark itself
// offscreen), against one plain "gpg -d" of the same file into the same
// folder.  The input is what the program writes: text, encrypted with
// AES-256 and gpg's default compression.  The flow decrypts the file once;
// its total time should stay within 1.10 times the plain decryption.
//
//   bench_decrypt_flow [MB] [pairs] [work-folder]
//       MB:          size of the plaintext (default 1024), base64 text
//       pairs:       flow/gpg pairs (default 5, at least 5), after one
//                    warm-up of each
//       work-folder: default a new folder in $TMPDIR (else /tmp), removed
//                    at the end
//
// The figures are medians over the pairs, which alternate in order.  Run
// it pinned (taskset) on a shared machine; the CPUs it may use are printed.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "zelkorw.h"

namespace {

using namespace zk::bench;

constexpr char kPass[] = "bench-pass";

const archive_type_entry kTable[] = {
    {ARC_GPG, "gpg"},         {ARC_ZIP, "zip"}, {ARC_7Z, "7z"},         {ARC_LZH, "lzh"},
    {ARC_CAB, "cab"},         {ARC_TGZ, "tgz"}, {ARC_TAR_GZ, "tar.gz"}, {ARC_TBZ2, "tbz2"},
    {ARC_TAR_BZ2, "tar.bz2"}, {ARC_TAR, "tar"}, {ARC_GZ, "gz"},         {ARC_BZ2, "bz2"},
    {ARC_NONE, ""},
};

int answer_yes(void *, const char *text, const char *caption, unsigned) {
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  return ZK_IDYES;
}

// Answers the flow's windows as a user would: the passphrase, the output
// path, OK once the progress window is done.
void answer_windows(const std::string &output) {
  QWidget *w = QApplication::activeModalWidget();
  if (!w) return;
  const QString name = w->objectName();
  if (name == QLatin1String("dialog112")) {
    if (auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edit1004"))) edit->setText(QString::fromLatin1(kPass));
    if (auto *ok = w->findChild<QPushButton *>(QStringLiteral("ok"))) ok->click();
  } else if (name == QLatin1String("saveFileDialog")) {
    if (auto *edit = w->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
      edit->setText(QString::fromStdString(output));
    if (auto *dialog = qobject_cast<QDialog *>(w)) dialog->accept();
  } else if (name == QLatin1String("dialog113")) {
    auto *ok = w->findChild<QPushButton *>(QStringLiteral("ok"));
    if (ok && ok->isEnabled()) ok->click();
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const long mb = argc > 1 ? std::atol(argv[1]) : 1024;
  const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
  std::string work = argc > 3 ? std::string(argv[3]) : make_work_folder("bench-decrypt-flow");
  const bool own_work = argc <= 3;
  if (work.empty()) {
    std::perror("work folder");
    return 1;
  }
  int qargc = 1;
  QApplication app(qargc, argv);
  const std::string gpg = find_program("gpg"), tar = find_program("bsdtar"), sevenzip = find_program("7za");
  const std::string home = work + "/home", plain = work + "/data.bin", input = work + "/data.bin.gpg";
  const std::string flow_out = work + "/flow.out", gpg_out = work + "/gpg.out";
  mkdir(home.c_str(), 0700);
  std::printf("bench_decrypt_flow: %ld MB of text, compressed as the program writes it, %d pairs, CPUs %s, %s\n", mb,
              pairs, cpus_allowed().c_str(), work.c_str());
  const std::string bytes = std::to_string(mb * 1024 * 1024);
  if (shell("head -c $((" + bytes + " * 3 / 4 + 4096)) /dev/urandom | base64 -w 76 > " + shell_quote(plain) +
            " && truncate -s " + bytes + " " + shell_quote(plain)) != 0 ||
      shell(shell_quote(gpg) + " --homedir " + shell_quote(home) + " --batch --yes --passphrase " + kPass +
            " --cipher-algo aes256 -o " + shell_quote(input) + " --symmetric " + shell_quote(plain)) != 0) {
    std::fprintf(stderr, "cannot make the input\n");
    return 1;
  }
  unlink(plain.c_str());

  zelkorw_handle *h = nullptr;
  if (zelkorw_initialize(&h, gpg.c_str(), home.c_str(), nullptr) != 0 || zelkorw_initialize_tar(h, tar.c_str()) != 0 ||
      zelkorw_initialize_7Zip(h, sevenzip.c_str()) != 0) {
    std::fprintf(stderr, "cannot open the engine\n");
    return 1;
  }
  zelkorw_set_message_box(answer_yes, nullptr);
  QTimer driver;
  driver.setInterval(5);
  QObject::connect(&driver, &QTimer::timeout, [&] { answer_windows(flow_out); });
  driver.start();

  HRESULT last = 0;
  bool written = true;
  auto flow = [&] {
    Usage u = measure([&] {
      last = zelkorw_zgpdecrypt(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable);
    });
    struct stat st {};
    written = written && last == 0 && stat(flow_out.c_str(), &st) == 0 && st.st_size == mb * 1024 * 1024;
    return u;
  };
  auto plain_gpg = [&] {
    return measure([&] {
      shell("printf %s " + std::string(kPass) + " | " + shell_quote(gpg) + " --homedir " + shell_quote(home) +
            " --batch --yes --pinentry-mode loopback --passphrase-fd 0 -o " + shell_quote(gpg_out) + " -d " +
            shell_quote(input) + " 2>/dev/null");
    });
  };
  auto prepare = [&] {
    unlink(flow_out.c_str());
    unlink(gpg_out.c_str());
  };
  Pairs<Usage> runs = alternate<Usage>(pairs, flow, plain_gpg, prepare);

  std::vector<double> fw, fc, gw, gc;
  for (const Usage &u : runs.engine) fw.push_back(u.wall), fc.push_back(u.cpu());
  for (const Usage &u : runs.shell) gw.push_back(u.wall), gc.push_back(u.cpu());
  const double flow_wall = median(fw), gpg_wall = median(gw);
  std::printf("zelkorw_zgpdecrypt: %.2f s wall, %.2f s CPU (last result 0x%08X, every output %s)\n", flow_wall,
              median(fc), static_cast<unsigned>(last), written ? "complete" : "MISSING");
  std::printf("gpg -d:             %.2f s wall, %.2f s CPU\n", gpg_wall, median(gc));
  std::printf("ratio flow / gpg -d: %.2f (target at most 1.10)\n", gpg_wall > 0 ? flow_wall / gpg_wall : 0.0);

  zelkorw_release(&h);
  shell("gpgconf --homedir " + shell_quote(home) + " --kill gpg-agent");
  if (own_work) shell("rm -rf " + shell_quote(work));
  return 0;
}
