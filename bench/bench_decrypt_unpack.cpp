// zelkorw_zgpdecrypt unpacking a tar-encrypted folder end to end (the
// passphrase box, the one decryption through bsdtar into the staging
// folder, the progress window that moves the entries into the given
// folder), against "gpgtar --decrypt" of the same file into a folder
// beside it.  The input is a tar archive encrypted with AES-256 and
// gpg's default compression, as the program writes a folder; gpgtar
// makes it, since gpgtar misreads the archives bsdtar writes (numbers
// ended by a blank), and both read gpgtar's.  The files hold text.  The flow's total time should stay within 1.0 times gpgtar's.
//
//   bench_decrypt_unpack [MB] [files] [pairs] [work-folder]
//       MB:          the files' total size (default 300)
//       files:       how many (default 4000)
//       pairs:       flow/gpgtar pairs (default 5), after one warm-up of each
//       work-folder: default a new folder in $TMPDIR (else /tmp), removed
//                    at the end
//
// The figures are medians over the pairs, which alternate in order, and
// the longest pause of the window's thread while the flow ran (the
// longest gap between two ticks of a 10 ms timer there, worst run and
// median of the runs; the goal is at most 50 ms, at 100,000 files too:
// "bench_decrypt_unpack 40 100000").  Run it pinned (taskset) on a shared
// machine; the CPUs it may use are printed.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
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

// The passphrase, then OK once the progress window is done.
void answer_windows() {
  QWidget *w = QApplication::activeModalWidget();
  if (!w) return;
  const QString name = w->objectName();
  if (name == QLatin1String("dialog112")) {
    if (auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edit1004"))) edit->setText(QString::fromLatin1(kPass));
    if (auto *ok = w->findChild<QPushButton *>(QStringLiteral("ok"))) ok->click();
  } else if (name == QLatin1String("dialog113")) {
    auto *ok = w->findChild<QPushButton *>(QStringLiteral("ok"));
    if (ok && ok->isEnabled()) ok->click();
  }
}

// The number of regular files below folder.
long files_below(const std::string &folder) {
  return std::atol(shell_out("find " + shell_quote(folder) + " -type f | wc -l").c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const long mb = argc > 1 ? std::atol(argv[1]) : 300;
  const long files = argc > 2 ? std::max(1L, std::atol(argv[2])) : 4000;
  const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::string work = argc > 4 ? std::string(argv[4]) : make_work_folder("bench-decrypt-unpack");
  const bool own_work = argc <= 4;
  if (work.empty()) {
    std::perror("work folder");
    return 1;
  }
  int qargc = 1;
  QApplication app(qargc, argv);
  const std::string gpg = find_program("gpg"), gpgtar = find_program("gpgtar"), tar = find_program("bsdtar");
  const std::string home = work + "/home", src = work + "/src", input = work + "/docs.tar.gpg";
  const std::string flow_out = work + "/flow-out", gpgtar_out = work + "/gpgtar-out";
  mkdir(home.c_str(), 0700);
  std::printf("bench_decrypt_unpack: %ld MB of text in %ld files, %d pairs, CPUs %s, %s\n", mb, files, pairs,
              cpus_allowed().c_str(), work.c_str());
  const long per_file = mb * 1024 * 1024 / files;
  // One stream of text cut into the files, each of its own content.
  if (shell("mkdir -p " + shell_quote(src + "/docs") + " && cd " + shell_quote(src + "/docs") +
            " && head -c $((" + std::to_string(per_file * files) + " * 3 / 4 + 4096)) /dev/urandom | base64 -w 76 > all" +
            " && truncate -s " + std::to_string(per_file * files) + " all && split -a 5 -d -b " +
            std::to_string(per_file) + " all f && rm all") != 0 ||
      shell("cd " + shell_quote(src) + " && " + shell_quote(gpgtar) + " --encrypt --symmetric --gpg-args " +
            shell_quote("--homedir=" + home + " --batch --pinentry-mode=loopback --passphrase=" + kPass +
                        " --cipher-algo=aes256") +
            " -o " + shell_quote(input) + " docs") != 0) {
    std::fprintf(stderr, "cannot make the input\n");
    return 1;
  }
  shell("rm -rf " + shell_quote(src));

  zelkorw_handle *h = nullptr;
  if (zelkorw_initialize(&h, gpg.c_str(), home.c_str(), nullptr) != 0 || zelkorw_initialize_tar(h, tar.c_str()) != 0) {
    std::fprintf(stderr, "cannot open the engine\n");
    return 1;
  }
  zelkorw_set_message_box(answer_yes, nullptr);
  QTimer driver;
  driver.setInterval(5);
  QObject::connect(&driver, &QTimer::timeout, [&] { answer_windows(); });
  driver.start();

  HRESULT last = 0;
  bool complete = true;
  std::vector<double> pauses;
  auto flow = [&] {
    QElapsedTimer since;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest = std::max(longest, static_cast<double>(since.restart())); });
    since.start();
    ticker.start();
    Usage u = measure([&] {
      last = zelkorw_zgpdecrypt(h, nullptr, input.c_str(), flow_out.c_str(), nullptr, nullptr, 0, 1, kTable);
    });
    ticker.stop();
    pauses.push_back(longest);
    complete = complete && last == 0 && files_below(flow_out) == files;
    return u;
  };
  auto plain = [&] {
    Usage u = measure([&] {
      shell(shell_quote(gpgtar) + " --decrypt --directory " + shell_quote(gpgtar_out) + " --gpg-args " +
            shell_quote("--homedir=" + home + " --batch --pinentry-mode=loopback --passphrase=" + kPass) + " " +
            shell_quote(input) + " >/dev/null 2>&1");
    });
    complete = complete && files_below(gpgtar_out) == files;
    return u;
  };
  auto prepare = [&] {
    shell("rm -rf " + shell_quote(flow_out) + " " + shell_quote(gpgtar_out) + " && mkdir " + shell_quote(flow_out) +
          " " + shell_quote(gpgtar_out));
  };
  Pairs<Usage> runs = alternate<Usage>(pairs, flow, plain, prepare);

  std::vector<double> fw, fc, gw, gc;
  for (const Usage &u : runs.engine) fw.push_back(u.wall), fc.push_back(u.cpu());
  for (const Usage &u : runs.shell) gw.push_back(u.wall), gc.push_back(u.cpu());
  const double flow_wall = median(fw), gpgtar_wall = median(gw);
  std::printf("zelkorw_zgpdecrypt (unpack): %.2f s wall, %.2f s CPU (last result 0x%08X, every output %s)\n",
              flow_wall, median(fc), static_cast<unsigned>(last), complete ? "complete" : "MISSING");
  std::printf("gpgtar --decrypt:            %.2f s wall, %.2f s CPU\n", gpgtar_wall, median(gc));
  std::printf("ratio flow / gpgtar --decrypt: %.2f (target at most 1.0)\n",
              gpgtar_wall > 0 ? flow_wall / gpgtar_wall : 0.0);
  pauses.erase(pauses.begin());  // the warm-up
  std::printf("longest pause of the window in the flow: %.0f ms worst run, %.0f ms median (goal at most 50 ms)\n",
              pauses.empty() ? 0.0 : *std::max_element(pauses.begin(), pauses.end()), median(pauses));

  zelkorw_release(&h);
  shell("gpgconf --homedir " + shell_quote(home) + " --kill gpg-agent");
  if (own_work) shell("rm -rf " + shell_quote(work));
  return 0;
}
