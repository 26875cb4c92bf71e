// A program folder for the context-menu tests: copies of libQuillon.so and
// QuillonMenu beside the stand-in main program (named "Corvella"), in a
// temporary folder, and the record the stand-in leaves when started.
#ifndef ZK_TESTS_HELPER_QUILLON_FOLDER_H
#define ZK_TESTS_HELPER_QUILLON_FOLDER_H

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace zk::test {

// How the stand-in was started: its working folder and argv (argv[0] first).
struct StandinRecord {
  std::string cwd;
  std::vector<std::string> argv;
};

class QuillonFolder {
 public:
  // folder_name: the program folder's own name inside the temporary one.
  explicit QuillonFolder(const std::string &folder_name = "program", bool with_corvella = true)
      : path_(tmp_.path() + "/" + folder_name) {
    std::filesystem::create_directories(path_);
    copy(ZK_QUILLON_LIB, "libQuillon.so");
    copy(ZK_QUILLON_HOST, "QuillonMenu");
    if (with_corvella) copy(ZK_CORVELLA_STANDIN, "Corvella");
  }

  const std::string &path() const { return path_; }
  std::string library() const { return path_ + "/libQuillon.so"; }
  std::string host() const { return path_ + "/QuillonMenu"; }
  std::string record_path() const { return path_ + "/Corvella.record"; }

  // The stand-in's record once it is there (waits up to timeout); none
  // when the stand-in never ran.  The record is removed, so the next
  // start leaves a new one.
  std::optional<StandinRecord> take_record(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!file_exists(record_path())) {
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string text = read_file(record_path());
    ::unlink(record_path().c_str());
    StandinRecord r;
    size_t i = 0;
    while (i < text.size()) {
      size_t blank = text.find(' ', i), colon = text.find(':', blank);
      if (blank == std::string::npos || colon == std::string::npos) throw std::runtime_error("bad record");
      std::string key = text.substr(i, blank - i);
      size_t n = std::stoul(text.substr(blank + 1, colon - blank - 1));
      std::string value = text.substr(colon + 1, n);
      i = colon + 1 + n + 1;  // the value and its line end
      if (key == "cwd")
        r.cwd = value;
      else
        r.argv.push_back(value);
    }
    return r;
  }

 private:
  void copy(const std::string &from, const std::string &name) {
    std::filesystem::copy_file(from, path_ + "/" + name, std::filesystem::copy_options::overwrite_existing);
    ::chmod((path_ + "/" + name).c_str(), 0755);
  }

  TempDir tmp_{"zk-quillon-"};
  std::string path_;
};

}  // namespace zk::test

#endif
