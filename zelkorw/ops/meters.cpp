// The progress bar's meters: a child's file offset, a child's read count,
// and the sizes of a selection.
#include "ops/meters.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <system_error>

#include "zelkorw/progress.h"
#include "zelkorw/readfile.h"
#include "progress/progress_dialog.h"

// Feeds the progress bar from outside the child process and sizes up a selection of files. Two
// meters hand the dialog a total and a callback that tells the position: one reads the offset of
// the child's input, the other its read count in /proc. The third, PercentReader, has a thread
// that picks percentages out of a tool's output and moves the bar itself; its order is open,
// started, then finish. Without a window or bars the meters do nothing and report no error.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

// A number after "name: " in the text of a /proc file; -1 when absent.
int64_t field_of(const char *text, const char *name) {
  // The first match counts, wherever it stands, so the caller's name must be distinct enough.
  // strtoll skips the blanks after it: "rchar: 4096" gives 4096.
  const char *at = std::strstr(text, name);
  if (!at) return -1;
  return std::strtoll(at + std::strlen(name), nullptr, 10);
}

// The pid behind a pidfd, from this process's own description of it.
int pid_of(HANDLE process) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", process);
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  char text[1024];
  const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
  if (n <= 0) return -1;
  text[n] = '\0';
  // The line break ties the match to the start of a line. The kernel writes -1 here for a process
  // already reaped, which the test below turns into "no pid".
  const int64_t pid = field_of(text, "\nPid:");
  return pid > 0 ? static_cast<int>(pid) : -1;
}

}  // namespace

void watch_input(void *window, HANDLE input) {
  ProgressDialog *dialog = ProgressDialog::from_handle(window);
  if (!window || !ProgressDialog::bars_shown() || input == INVALID_HANDLE_VALUE) return;
  struct stat st;
  // Only a regular file with content has an offset that can be set against a size; for a pipe the
  // bar is left alone.
  if (::fstat(input, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  // A duplicate shares its offset with the original, so reads made through the same open file show
  // up here. The callback owns the duplicate and does not depend on the caller keeping input open.
  auto own = std::make_shared<UniqueFd>(::fcntl(input, F_DUPFD_CLOEXEC, 3));
  if (!own->valid()) return;
  dialog->watch(st.st_size, [own]() -> int64_t {
    // Seeking by 0 from the current place reads the offset without moving it, which would disturb
    // the child's reading.
    const off_t at = ::lseek(own->get(), 0, SEEK_CUR);
    return at < 0 ? 0 : at;
  });
}

void watch_reads(void *window, HANDLE process, int64_t total) {
  ProgressDialog *dialog = ProgressDialog::from_handle(window);
  if (!window || !ProgressDialog::bars_shown() || process == INVALID_HANDLE_VALUE) return;
  const int pid = pid_of(process);
  if (pid <= 0) return;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", pid);
  // Opened while the child is certainly this one (it has not been waited
  // for): the open file keeps naming it, whatever the pid names later.
  auto own = std::make_shared<UniqueFd>(::open(path, O_RDONLY | O_CLOEXEC));
  if (!own->valid()) return;
  // The last good figure: when a read fails, as after the child's end, the bar stays where it was
  // instead of falling to 0.
  auto last = std::make_shared<int64_t>(0);
  dialog->watch(total, [own, last]() -> int64_t {
    char text[512];
    // Reading from offset 0 each time makes the kernel produce the counters afresh.
    const ssize_t n = ::pread(own->get(), text, sizeof text - 1, 0);
    if (n > 0) {
      text[n] = '\0';
      const int64_t read = field_of(text, "rchar:");
      if (read >= 0) *last = read;
    }
    return *last;
  });
}

// A std::thread destroyed while joinable would end the program, and this one uses the object's
// fields.
PercentReader::~PercentReader() { join(); }

HRESULT PercentReader::open(void *window) {
  if (!window || !ProgressDialog::bars_shown()) return 0;
  HANDLE r = INVALID_HANDLE_VALUE, w = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_read_pipe(&r, &w);
  if (hr < 0) return ZK_TRACE(hr);
  read_end_.reset(r);
  tool_end_.reset(w);
  window_ = window;
  return 0;
}

HRESULT PercentReader::started() {
  // To be called once the tool has its own copy of the write end. While this process still held
  // one, the thread would never see the end of the pipe and join would hang.
  tool_end_.reset();
  if (!read_end_.valid()) return 0;
  try {
    thread_ = std::thread([this] {
      // After a backspace (or a line end): blanks, digits, then "%".
      enum { other, after_back, digits } state = other;
      // State and figure outlive a single read, so a number split between two buffers is still put
      // together.
      int64_t figure = 0;
      bool told = false;
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(read_end_.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
          const char c = buf[i];
          if (c == '\b' || c == '\r' || c == '\n') {
            // For "\b\b\b 42%" the blank keeps this state, 4 and 2 make 42, and "%" moves the bar.
            // In "file 42%" the digits follow other text and are ignored.
            state = after_back;
          } else if (state == after_back && c == ' ') {
          } else if ((state == after_back || state == digits) && c >= '0' && c <= '9') {
            figure = (state == digits ? figure * 10 : 0) + (c - '0');
            // Dropping out above 100 also keeps a long run of digits from overflowing figure.
            state = figure > 100 ? other : digits;
          } else if (state == digits && c == '%') {
            // The total is set only when a first percentage has really been seen.
            if (!told) zelkorw_progress_set_total(window_, 100);
            told = true;
            zelkorw_progress_set_position(window_, figure);
            state = other;
          } else {
            state = other;
          }
        }
      }
    });
  } catch (const std::system_error &e) {
    read_end_.reset();  // the tool then writes into a closed pipe and ends
    return ZK_TRACE(hresult_from_errno(e.code().value()));
  }
  return 0;
}

void PercentReader::join() {
  // The thread must be over before its descriptor is closed. A second call finds nothing left to
  // join.
  if (thread_.joinable()) thread_.join();
  read_end_.reset();
}

void PercentReader::finish(bool ok) {
  // Joined first, so that no late figure from the thread can overwrite the 100 set below; a failed
  // run leaves the bar where it stood.
  join();
  if (!ok || !window_) return;
  zelkorw_progress_set_total(window_, 100);
  zelkorw_progress_set_position(window_, 100);
}

namespace {

using Largest = std::priority_queue<std::pair<int64_t, std::string>, std::vector<std::pair<int64_t, std::string>>,
                                    std::greater<>>;

struct Walk {
  size_t keep;
  size_t left;  // entries still to look at; SIZE_MAX: no bound
  const std::atomic<bool> *stop;
  int64_t total = 0;
  Largest largest;
  bool cut = false;

  // largest has its smallest entry on top, the one to give way. With keep 2 and sizes 5, 9, 7, the
  // 7 replaces the 5; an equal size replaces nothing. path is called only for a file that is kept.
  void file(int64_t size, const std::function<std::string()> &path) {
    total += size;
    if (keep == 0) return;
    if (largest.size() < keep) {
      largest.emplace(size, path());
    } else if (size > largest.top().first) {
      largest.pop();
      largest.emplace(size, path());
    }
  }

  // The entries of the folder open at dir (owned), its path rel.
  void folder(int dir, const std::string &rel) {
    DIR *d = ::fdopendir(dir);
    if (!d) {
      ::close(dir);
      return;
    }
    // From here the stream owns dir, and closing it closes the descriptor too.
    std::unique_ptr<DIR, int (*)(DIR *)> closer(d, ::closedir);
    while (!cut) {
      dirent *e = ::readdir(d);
      if (!e) break;
      const char *name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      entry(::dirfd(d), name, rel, e->d_type);
    }
  }

  void entry(int at, const char *name, const std::string &rel, unsigned char type) {
    // Tested before counting: with left at 2, two entries pass and a third sets cut, which ends
    // the loops of all enclosing folders as well.
    if (left == 0 || (stop && stop->load(std::memory_order_relaxed))) {
      cut = true;
      return;
    }
    if (left != SIZE_MAX) --left;
    if (type == DT_LNK || type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK) return;
    auto path = [&] { return rel.empty() ? std::string(name) : rel + "/" + name; };
    if (type == DT_DIR) {
      // O_NOFOLLOW refuses a link put in the folder's place since it was listed.
      const int sub = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) folder(sub, path());
      return;
    }
    struct stat st;
    // Reached for regular files, which need their size, and for DT_UNKNOWN, as with selected names
    // and on file systems that give no type.
    if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(st.st_mode)) {
      file(st.st_size, path);
    } else if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) folder(sub, path());
    }
  }
};

}  // namespace

SelectionSizes selection_sizes(const char *basedir, const stringlist *names, size_t keep_largest,
                               size_t max_entries, const std::atomic<bool> *stop) {
  SelectionSizes out;
  if (!basedir || !names) return out;
  UniqueFd base(::open(basedir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!base.valid()) return out;
  // A max_entries of 0 means no bound.
  Walk walk{keep_largest, max_entries == 0 ? SIZE_MAX : max_entries, stop};
  for (stringlist_node *n = stringlist_get_head(names); n && !walk.cut; n = stringlist_get_next(n)) {
    const char *name = stringlist_get_string(n);
    // A selected link is not followed either: bsdtar stores the link.
    walk.entry(base.get(), name, "", DT_UNKNOWN);
  }
  out.total = walk.total;
  out.complete = !walk.cut;
  while (!walk.largest.empty()) {
    out.largest.push_back(walk.largest.top());
    walk.largest.pop();
  }
  // The heap gives up its smallest first, so 7, 9 is turned into 9, 7.
  std::reverse(out.largest.begin(), out.largest.end());
  return out;
}

}  // namespace zk::ops
