// zk_child: a scripted child process for the tests of the runner, the
// pipes and the workers.  It uses nothing but the C and C++ runtimes.
//
// The arguments are a script of steps carried out in order; each step is a
// verb followed by its operands, and the next verb follows directly:
//
//   zk_child print "hello\n" stderr "oops" exit 3
//
// Verbs:
//   args             prints every argument from argv[1] on (this "args"
//                    included), one per line, as "<length>:<bytes>" with
//                    the bytes raw, so a test compares them exactly
//                    ("args", "a b" give "4:args\n3:a b\n"); ends the script
//   args-hex         the same, each line the argument with every byte
//                    outside 0x21..0x7E and "\" written as \xHH; ends it
//   fds              lists the open descriptors (from /proc/self/fd, less
//                    the one reading that folder), ascending, one per line
//   exit N           exits with code N at once
//   echo             copies standard input to standard output until its end
//   cat-to-stderr    copies standard input to standard error until its end
//   write-all-streams N
//                    writes N bytes to standard output and N to standard
//                    error at the same time (whichever can take data next):
//                    output byte i is 'a' + i % 26, error byte i 'A' + i % 26
//   write N          writes N bytes of the output pattern to standard output
//   print TEXT       writes TEXT to standard output
//   stderr TEXT      writes TEXT to standard error
//   partial TEXT     writes TEXT to standard output, then kills itself with
//                    SIGKILL
//   pwd              prints the working folder and a newline
//   env NAME         prints the value of NAME and a newline; exits 4 when
//                    NAME is not set
//   sleep SECONDS    sleeps (fractions allowed: "0.2")
//   write-fd FD TEXT writes TEXT to the inherited descriptor FD
//   read-fd FD       copies descriptor FD to standard output until its end
//   close FD         closes descriptor FD
//
// TEXT takes the escapes \n \r \t \\ and \xHH.  After the last step the
// program exits 0.  A write that fails exits 3, a bad script exits 2.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kExitBadScript = 2;
constexpr int kExitWriteFailed = 3;
constexpr int kExitNoVariable = 4;

[[noreturn]] void fail_script(const char *why, const char *what) {
  std::fprintf(stderr, "zk_child: %s: %s\n", why, what ? what : "(missing)");
  std::_Exit(kExitBadScript);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes \n \r \t \\ and \xHH; any other backslash stays as it is.
std::string decode(const char *s) {
  std::string out;
  for (size_t i = 0; s[i] != '\0'; ++i) {
    if (s[i] != '\\' || s[i + 1] == '\0') {
      out += s[i];
      continue;
    }
    char e = s[i + 1];
    if (e == 'n') {
      out += '\n';
      ++i;
    } else if (e == 'r') {
      out += '\r';
      ++i;
    } else if (e == 't') {
      out += '\t';
      ++i;
    } else if (e == '\\') {
      out += '\\';
      ++i;
    } else if (e == 'x' && hex_digit(s[i + 2]) >= 0 && hex_digit(s[i + 3]) >= 0) {
      out += static_cast<char>(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3]));
      i += 3;
    } else {
      out += '\\';
    }
  }
  return out;
}

long parse_number(const char *s) {
  if (s == nullptr) fail_script("missing number", s);
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0') fail_script("not a number", s);
  return v;
}

void write_all(int fd, const char *data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (w <= 0) std::_Exit(kExitWriteFailed);
    data += w;
    n -= static_cast<size_t>(w);
  }
}

void write_all(int fd, const std::string &s) { write_all(fd, s.data(), s.size()); }

void copy(int from, int to) {
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(from, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    write_all(to, buf, static_cast<size_t>(r));
  }
}

char pattern_byte(char base, size_t i) { return static_cast<char>(base + i % 26); }

std::string pattern(char base, size_t from, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = pattern_byte(base, from + i);
  return s;
}

void write_pattern(int fd, char base, size_t total) {
  constexpr size_t kChunk = 65536;
  for (size_t done = 0; done < total;) {
    size_t n = std::min(kChunk, total - done);
    write_all(fd, pattern(base, done, n));
    done += n;
  }
}

// Feeds both streams as either becomes writable, so a parent that drains
// only one of them stalls this child for good.
void write_all_streams(size_t total) {
  int flags1 = ::fcntl(1, F_GETFL);
  int flags2 = ::fcntl(2, F_GETFL);
  ::fcntl(1, F_SETFL, flags1 | O_NONBLOCK);
  ::fcntl(2, F_SETFL, flags2 | O_NONBLOCK);
  size_t done[2] = {0, 0};
  const char base[2] = {'a', 'A'};
  while (done[0] < total || done[1] < total) {
    pollfd p[2];
    nfds_t n = 0;
    int which[2];
    for (int s = 0; s < 2; ++s) {
      if (done[s] < total) {
        p[n] = pollfd{s + 1, POLLOUT, 0};
        which[n++] = s;
      }
    }
    if (::poll(p, n, -1) < 0) {
      if (errno == EINTR) continue;
      std::_Exit(kExitWriteFailed);
    }
    for (nfds_t k = 0; k < n; ++k) {
      if (p[k].revents == 0) continue;
      int s = which[k];
      if (p[k].revents & (POLLERR | POLLHUP | POLLNVAL)) std::_Exit(kExitWriteFailed);
      std::string chunk = pattern(base[s], done[s], std::min<size_t>(4096, total - done[s]));
      ssize_t w = ::write(s + 1, chunk.data(), chunk.size());
      if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (w <= 0) std::_Exit(kExitWriteFailed);
      done[s] += static_cast<size_t>(w);
    }
  }
  ::fcntl(1, F_SETFL, flags1);
  ::fcntl(2, F_SETFL, flags2);
}

void list_fds() {
  DIR *dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) std::_Exit(kExitWriteFailed);
  int own = ::dirfd(dir);
  std::vector<int> fds;
  while (dirent *e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  std::string out;
  for (int fd : fds) out += std::to_string(fd) + "\n";
  write_all(1, out);
}

void print_args(int argc, char **argv, bool hex) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    size_t len = std::strlen(a);
    if (!hex) {
      out += std::to_string(len) + ":";
      out.append(a, len);
    } else {
      for (size_t k = 0; k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(a[k]);
        if (c >= 0x21 && c <= 0x7E && c != '\\') {
          out += static_cast<char>(c);
        } else {
          char esc[5];
          std::snprintf(esc, sizeof esc, "\\x%02X", c);
          out += esc;
        }
      }
    }
    out += '\n';
  }
  write_all(1, out);
}

void sleep_for(const char *arg) {
  if (arg == nullptr) fail_script("missing seconds", arg);
  char *end = nullptr;
  double s = std::strtod(arg, &end);
  if (end == arg || *end != '\0' || s < 0) fail_script("bad seconds", arg);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>((s - static_cast<double>(ts.tv_sec)) * 1e9);
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

const char *operand(int argc, char **argv, int i) {
  if (i >= argc) fail_script("missing operand for", argv[i - 1]);
  return argv[i];
}

}  // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_DFL);
  if (argc < 2) fail_script("no verb", nullptr);
  for (int i = 1; i < argc;) {
    std::string verb = argv[i++];
    if (verb == "args" || verb == "args-hex") {
      print_args(argc, argv, verb == "args-hex");
      return 0;
    } else if (verb == "fds") {
      list_fds();
    } else if (verb == "exit") {
      return static_cast<int>(parse_number(operand(argc, argv, i++)));
    } else if (verb == "echo") {
      copy(0, 1);
    } else if (verb == "cat-to-stderr") {
      copy(0, 2);
    } else if (verb == "write-all-streams") {
      write_all_streams(static_cast<size_t>(parse_number(operand(argc, argv, i++))));
    } else if (verb == "write") {
      write_pattern(1, 'a', static_cast<size_t>(parse_number(operand(argc, argv, i++))));
    } else if (verb == "print") {
      write_all(1, decode(operand(argc, argv, i++)));
    } else if (verb == "stderr") {
      write_all(2, decode(operand(argc, argv, i++)));
    } else if (verb == "partial") {
      write_all(1, decode(operand(argc, argv, i++)));
      ::kill(::getpid(), SIGKILL);
      std::_Exit(kExitBadScript);
    } else if (verb == "pwd") {
      std::vector<char> buf(4096);
      if (::getcwd(buf.data(), buf.size()) == nullptr) std::_Exit(kExitWriteFailed);
      write_all(1, std::string(buf.data()) + "\n");
    } else if (verb == "env") {
      const char *value = std::getenv(operand(argc, argv, i++));
      if (value == nullptr) return kExitNoVariable;
      write_all(1, std::string(value) + "\n");
    } else if (verb == "sleep") {
      sleep_for(operand(argc, argv, i++));
    } else if (verb == "write-fd") {
      int fd = static_cast<int>(parse_number(operand(argc, argv, i++)));
      write_all(fd, decode(operand(argc, argv, i++)));
    } else if (verb == "read-fd") {
      copy(static_cast<int>(parse_number(operand(argc, argv, i++))), 1);
    } else if (verb == "close") {
      ::close(static_cast<int>(parse_number(operand(argc, argv, i++))));
    } else {
      fail_script("unknown verb", verb.c_str());
    }
  }
  return 0;
}
