/*
 * Runs the install and turns its results into plain values for the tests to compare. The readers
 * report failure through empty or zero values instead of throwing: an unreadable link gives an
 * empty string, a bad PNG gives {0, 0}. Desktop entries take two steps, read_key_file and then
 * split_desktop_exec on the Exec value, because the first keeps values raw with their escapes
 * intact.
 */
#include "install/install_support.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace zk::test {

RunResult install_into(const std::string &prefix, const std::string &destdir) {
  RunOptions options;
  options.timeout_ms = 300000;
  if (destdir.empty())
    options.env = {"DESTDIR"};
  else
    options.env = {"DESTDIR=" + destdir};
  return run({"cmake", "--install", ZK_BUILD_DIR, "--prefix", prefix}, options);
}

std::string link_text(const std::string &path) {
  char buffer[4096];
  // readlink writes no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

std::pair<int, int> png_size(const std::string &path) {
  std::string head;
  {
    std::ifstream in(path, std::ios::binary);
    head.resize(24);
    if (!in.read(head.data(), 24)) return {0, 0};
  }
  // The 24 bytes are the 8-byte signature, a 4-byte chunk length, the type IHDR at 12, then width
  // at 16 and height at 20, both big-endian.
  if (head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || head.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(head[at]) << 24) | (static_cast<unsigned char>(head[at + 1]) << 16) |
           (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
  };
  return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

KeyFile read_key_file(const std::string &path) {
  KeyFile out;
  std::string group;
  for (const std::string &line : lines(read_file(path))) {
    // lines() drops empty lines, so line[0] always exists here.
    if (line[0] == '#') continue;
    if (line[0] == '[') {
      group = line.substr(1, line.find(']') - 1);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    // Only the first '=' splits, so "A=b=c" gives key A and value "b=c". A repeated key keeps its
    // last value.
    out[group == "Desktop Entry" ? key : group + "/" + key] = line.substr(eq + 1);
  }
  return out;
}

std::vector<std::string> split_desktop_exec(const std::string &exec) {
  // The first pass undoes the key file's escapes, the second the quoting, so four backslashes
  // inside quotes become two and then one.
  std::string value;
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) {
      char c = exec[++i];
      value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      value += exec[i];
    }
  }
  std::vector<std::string> args;
  std::string arg;
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < value.size()) {
        arg += value[++i];
      } else {
        arg += c;
      }
    } else if (c == '"') {
      // Setting in_arg at the quote lets "" yield an empty argument, while runs of spaces yield
      // none.
      quoted = in_arg = true;
    } else if (c == ' ') {
      if (in_arg) args.push_back(arg);
      arg.clear();
      in_arg = false;
    } else {
      arg += c;
      in_arg = true;
    }
  }
  if (in_arg) args.push_back(arg);
  return args;
}

void end_agent(const std::string &home) {
  RunOptions options;
  options.timeout_ms = 30000;
  run({"gpgconf", "--homedir", home, "--kill", "gpg-agent"}, options);
}

}  // namespace zk::test
