// Registers the four verbs as Thunar custom actions in the user's action
// file.  Thunar runs an action's command through a shell-style split, so
// the host's path is quoted for a shell there; the selected paths are
// quoted by Thunar itself (%F, %f).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Quillon/host/host.h"

namespace quillon::host {
namespace {

constexpr const char *kIds[] = {"corvella-quillon-encrypt", "corvella-quillon-decrypt", "corvella-quillon-sign",
                                "corvella-quillon-verify"};

std::string xml_escape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Single quotes for the shell, a quote inside written '\''; Thunar reads
// "%%" as one "%".
std::string shell_quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out + "'";
}

// The names the decrypt flow takes (the main program's input-type table):
// the decrypt action is offered for these alone, never for a plain text.
constexpr const char kDecryptPatterns[] =
    "*.gpg;*.zip;*.7z;*.lzh;*.cab;*.tgz;*.tar.gz;*.tbz2;*.tar.bz2;*.tar;*.gz;*.bz2";

// One action; Thunar shows the name of its own locale's language, the
// English one without a match.
std::string one_action(const char *id, const char *english, const char *japanese, const std::string &command,
                       bool folders, const char *range, const char *patterns = "*") {
  std::string a = "<action>\n";
  a += "\t<icon></icon>\n";
  a += std::string("\t<name>") + english + "</name>\n";
  a += std::string("\t<name xml:lang=\"ja\">") + japanese + "</name>\n";
  a += "\t<submenu>Corvella</submenu>\n";
  a += std::string("\t<unique-id>") + id + "</unique-id>\n";
  a += "\t<command>" + xml_escape(command) + "</command>\n";
  a += "\t<description>Corvella</description>\n";
  a += std::string("\t<range>") + range + "</range>\n";
  a += std::string("\t<patterns>") + patterns + "</patterns>\n";
  if (folders) a += "\t<directories/>\n";
  a += "\t<audio-files/>\n\t<image-files/>\n\t<other-files/>\n\t<text-files/>\n\t<video-files/>\n";
  a += "</action>\n";
  return a;
}

std::string config_home() {
  const char *x = std::getenv("XDG_CONFIG_HOME");
  if (x && x[0] == '/') return x;
  const char *home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::string(home) + "/.config";
}

bool make_folder(const std::string &path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  if (errno != ENOENT) return false;
  size_t cut = path.rfind('/');
  if (cut == std::string::npos || cut == 0) return false;
  return make_folder(path.substr(0, cut)) && (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

// The action element holding our id, as [begin, end) in text; false when
// the file has none.
bool find_action(const std::string &text, const char *id, size_t &begin, size_t &end) {
  std::string tag = std::string("<unique-id>") + id + "</unique-id>";
  size_t at = text.find(tag);
  if (at == std::string::npos) return false;
  begin = text.rfind("<action>", at);
  end = text.find("</action>", at);
  if (begin == std::string::npos || end == std::string::npos) return false;
  end += std::strlen("</action>");
  if (end < text.size() && text[end] == '\n') ++end;
  return true;
}

int fail(const std::string &what) {
  std::fprintf(stderr, "QuillonMenu: %s\n", what.c_str());
  return 1;
}

}  // namespace

std::string thunar_actions(const std::string &host) {
  std::string q = shell_quote(host);
  return one_action(kIds[0], "Encrypt", "圧縮・暗号化", q + " --verb encrypt -- %F", true, "*") +
         one_action(kIds[1], "Decrypt and Extract", "復号・展開", q + " --verb decrypt -- %f", false, "1",
                    kDecryptPatterns) +
         one_action(kIds[2], "Sign", "署名", q + " --verb sign -- %f", false, "1") +
         one_action(kIds[3], "Verify Signature", "署名の検証", q + " --verb verify -- %f", false, "1");
}

int register_thunar(const std::string &host) {
  std::string home = config_home();
  if (home.empty()) return fail("neither XDG_CONFIG_HOME nor HOME names a folder");
  std::string folder = home + "/Thunar";
  std::string path = folder + "/uca.xml";
  if (!make_folder(folder)) return fail("cannot make " + folder + ": " + std::strerror(errno));

  std::string text;
  mode_t mode = 0644;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      text = all.str();
      struct stat st{};
      if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
      return fail("cannot read " + path + ": " + std::strerror(errno));
    }
  }

  // Our earlier actions give way to the current ones (the program folder
  // may have moved); every other action stays as it is.
  for (const char *id : kIds) {
    size_t b, e;
    while (find_action(text, id, b, e)) text.erase(b, e - b);
  }
  std::string ours = thunar_actions(host);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + ours + "</actions>\n";
  } else {
    size_t close = text.rfind("</actions>");
    size_t empty = text.rfind("<actions/>");
    if (close != std::string::npos)
      text.insert(close, ours);
    else if (empty != std::string::npos)
      text.replace(empty, std::strlen("<actions/>"), "<actions>\n" + ours + "</actions>");
    else
      return fail(path + " is not a Thunar action file; it was left unchanged");
  }

  // Written beside it and renamed over it, so a failed write leaves the
  // user's file whole.
  std::string part = path + ".quillon-part";
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return fail("cannot write " + part + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      ::unlink(part.c_str());
      return fail("cannot write " + part + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  bool written = ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (written && ::rename(part.c_str(), path.c_str()) != 0) {
    written = false;
    err = errno;
  }
  if (!written) {
    ::unlink(part.c_str());
    return fail("cannot replace " + path + ": " + std::strerror(err));
  }
  return 0;
}

}  // namespace quillon::host
