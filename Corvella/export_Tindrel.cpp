// The companion package export: the confirmation, the save dialog, the
// runs of 7-Zip and gpg in a private folder beside the chosen file, the
// check of the finished archive and the rename onto the chosen file.
#include "Corvella/export_Tindrel.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "appui/system_error.h"
#include "appui/text.h"
#include "zelkorw.h"

namespace corvella {
namespace {

constexpr char kTraceSource[] = "Corvella/export_Tindrel";
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);  // E_FAIL

HRESULT trace_export(HRESULT code, int line) {
  DebugError(nullptr, code, kTraceSource, line);
  return code;
}
#define EX_TRACE(code) trace_export((code), __LINE__)

// The type list of the save dialog.
format_entry g_package_types[] = {
    {FMT_ZIP_NOPASS, "zip(*.zip)", 0, nullptr, "zip", 0, 0, -1},
    {FMT_ZIP_NOPASS, "All files(*.*)", 0, nullptr, "*", 0, 0, -1},
    {FMT_END, "", 0, nullptr, "", 0, 0, -1},
};

// The entries taken from the companion folder, from the program folder,
// and the key's entry (from the parent of the companion's conf folder).
const std::vector<std::string> kCompanionFiles = {"Tindrel",    "Tindrel.desktop", "Tindrel.html", "Tindrel.en.html",
                                                  "Tindrel.ini", "Readme.txt",     "bin/gpg",      "bin/bsdtar",
                                                  "bin/nkf"};
const std::vector<std::string> kProgramFiles = {"libzelkorw.so"};
constexpr char kKeyringName[] = "pubring.gpg";
constexpr char kConfName[] = "conf";
// The package unpacks into a folder of its own of this name.
constexpr char kPackageFolder[] = "Tindrel";
// Marks a listed entry that is not a plain file.
constexpr char kNotAFile[] = " (not a file)";

// A descriptor of ours, closed when it goes.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() { CloseHandleClean(&h); }
};

// One child's record, released (and an unfinished child ended) when it goes.
struct Child {
  cmdez *cmd = nullptr;
  ~Child() { cmdez_release(&cmd); }
};

// The status collector of the key's export.
struct Status {
  zelkor_status *st = nullptr;
  ~Status() { zelkor_status_release(&st); }
};

// A folder of our own beside the chosen file; it goes with whatever is in it.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  PrivateFolder(const PrivateFolder &) = delete;
  PrivateFolder &operator=(const PrivateFolder &) = delete;
  ~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Makes "<folder>/.Tindrel-XXXXXX" (mode 0700); 0 or the system error.
  HRESULT create(const std::string &folder) {
    std::string name = (folder == "/" ? std::string() : folder) + "/.Tindrel-XXXXXX";
    if (!::mkdtemp(name.data())) return hresult_from_errno(errno);
    path_ = name;
    return 0;
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// The key's private part file in the companion's conf folder: a new name
// of ours (mode 0600), removed when it goes unless it was renamed onto
// the keyring.  gpg writes the part file, so a link planted at the
// keyring's name is replaced, never written through.
class KeyPart {
 public:
  KeyPart() = default;
  KeyPart(const KeyPart &) = delete;
  KeyPart &operator=(const KeyPart &) = delete;
  ~KeyPart() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Makes "<conf>/.pubring.gpg.corvella-part-XXXXXX"; 0 or the system error.
  HRESULT create(const std::string &conf) {
    std::string name = conf + "/." + kKeyringName + ".corvella-part-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return hresult_from_errno(errno);
    ::close(fd);
    path_ = name;
    return 0;
  }
  const std::string &path() const { return path_; }
  // The part file holds a key: a plain file (not a link), not empty.
  bool holds_key() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  }
  // Renames the part file onto keyring (a link there is replaced); 0 or the system error.
  HRESULT commit(const std::string &keyring) {
    if (::rename(path_.c_str(), keyring.c_str()) != 0) return hresult_from_errno(errno);
    path_.clear();
    return 0;
  }

 private:
  std::string path_;
};

std::string folder_of(const std::string &path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool is_fingerprint(const char *text) {
  std::string_view s(text);
  return s.size() == 40 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
         });
}

bool same_hex(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'f') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'f') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Sets up a child: program with args, each one argument as it stands, run
// in workdir (null: ours).  Its standard handles are the null device
// unless the caller sets them.
HRESULT prepare(Child &child, const std::string &program, const std::vector<std::string> &args, const char *workdir) {
  if (HRESULT hr = cmdez_initialize(&child.cmd, program.c_str(), workdir); hr != 0) return hr;
  for (const std::string &arg : args)
    if (HRESULT hr = cmdez_add_operand(child.cmd, arg.c_str(), 1); hr != 0) return hr;
  return 0;
}

// Waits for the started child; its exit code must be 0.
HRESULT finish(Child &child, int line) {
  if (HRESULT hr = cmdez_finish(child.cmd); hr != 0) return trace_export(hr, line);
  if (cmdez_get_exitcode(child.cmd) != 0) return trace_export(kFail, line);
  return 0;
}

// One run of 7-Zip adding names (relative to workdir) to the package.
HRESULT add_to_package(const std::string &sevenzip, const std::string &package, const std::vector<std::string> &names,
                       const std::string &workdir, int line) {
  // No wildcards, and nothing after "--" is taken as a switch.
  std::vector<std::string> args = {"a", "-tzip", "-spd", "--", package};
  args.insert(args.end(), names.begin(), names.end());
  Child child;
  if (HRESULT hr = prepare(child, sevenzip, args, workdir.c_str()); hr != 0) return trace_export(hr, line);
  if (HRESULT hr = cmdez_execute(child.cmd); hr != 0) return trace_export(hr, line);
  return finish(child, line);
}

// gpg writes the own public key, not armoured, into a private part file
// beside keyring, which is renamed onto keyring once the key is proven:
// the run ended with 0, the file holds something, and the EXPORTED lines
// (gpg 2 prints one per key; gpg 1.4 none at all) name the key.
HRESULT export_key(const std::string &gpg, const char *homedir, const char *fingerprint, const std::string &keyring) {
  KeyPart part;
  if (HRESULT hr = part.create(folder_of(keyring)); hr != 0) return EX_TRACE(hr);
  Status status;
  if (HRESULT hr = zelkor_status_create(&status.st); hr != 0) return EX_TRACE(hr);
  const HANDLE write_end = zelkor_status_get_write_handle(status.st);
  const std::vector<std::string> args = {"--batch",
                                         "--no-tty",
                                         "--yes",
                                         std::string("--homedir=") + homedir,
                                         "--status-fd=" + std::to_string(write_end),
                                         "--output=" + part.path(),
                                         "--export",
                                         fingerprint};
  Child child;
  if (HRESULT hr = prepare(child, gpg, args, nullptr); hr != 0) return EX_TRACE(hr);
  if (HRESULT hr = cmdez_pass_handle(child.cmd, write_end); hr != 0) return EX_TRACE(hr);
  HRESULT started = cmdez_execute(child.cmd);
  zelkor_status_close_write(status.st);
  if (started != 0) return EX_TRACE(started);
  // gpg's other outputs go to the null device: the status pipe is the only
  // stream to drain, and it ends when gpg does.
  const uint32_t read_error = zelkor_status_reader(status.st);
  if (HRESULT hr = finish(child, __LINE__); hr != 0) return hr;
  if (read_error != 0) return EX_TRACE(ZK_HRESULT_FROM_WIN32(read_error));
  bool reported = false, exported = false;
  for (stringlist_node *n = stringlist_get_head(zelkor_status_get_statuslist(status.st)); n && !exported;
       n = stringlist_get_next(n)) {
    // "[GNUPG:] EXPORTED <fingerprint>", judged field by field.
    std::string_view line(stringlist_get_string(n));
    constexpr std::string_view lead = "[GNUPG:] EXPORTED ";
    if (line.substr(0, lead.size()) != lead) continue;
    reported = true;
    std::string_view rest = line.substr(lead.size());
    rest = rest.substr(0, rest.find(' '));
    exported = same_hex(rest, fingerprint);
  }
  if (reported && !exported) return EX_TRACE(kFail);
  if (!part.holds_key()) return EX_TRACE(kFail);
  if (HRESULT hr = part.commit(keyring); hr != 0) return EX_TRACE(hr);
  return 0;
}

// One run of 7-Zip moving every entry of the package into kPackageFolder
// ("7za rn", old and new name in pairs).
HRESULT move_into_folder(const std::string &sevenzip, const std::string &package, const std::vector<std::string> &names) {
  std::vector<std::string> args = {"rn", "--", package};
  for (const std::string &name : names) {
    args.push_back(name);
    args.push_back(std::string(kPackageFolder) + "/" + name);
  }
  Child child;
  if (HRESULT hr = prepare(child, sevenzip, args, nullptr); hr != 0) return EX_TRACE(hr);
  if (HRESULT hr = cmdez_execute(child.cmd); hr != 0) return EX_TRACE(hr);
  return finish(child, __LINE__);
}

// The entry names of the finished package, from "7za l -slt".
HRESULT list_package(const std::string &sevenzip, const std::string &package, std::vector<std::string> &names) {
  names.clear();
  Handle read_end, write_end;
  if (HRESULT hr = util_create_read_pipe(&read_end.h, &write_end.h); hr != 0) return EX_TRACE(hr);
  Child child;
  if (HRESULT hr = prepare(child, sevenzip, {"l", "-slt", "--", package}, nullptr); hr != 0) return EX_TRACE(hr);
  if (HRESULT hr = cmdez_set_handle(child.cmd, 1, write_end.h); hr != 0) return EX_TRACE(hr);
  HRESULT started = cmdez_execute(child.cmd);
  CloseHandleClean(&write_end.h);
  if (started != 0) return EX_TRACE(started);
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(read_end.h, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a failed read ends the listing; the names below decide
    out.append(buffer, static_cast<size_t>(n));
  }
  if (HRESULT hr = finish(child, __LINE__); hr != 0) return hr;
  // The archive's own block comes first; the entries follow the line of
  // dashes, each "Path = name" with its "Attributes = ... <mode>" after it.
  // 7-Zip stores a symbolic link as a link, which unpacks dangling: an
  // entry that is not a plain file is named so that it matches nothing.
  size_t at = out.find("\n----------\n");
  if (at == std::string::npos) return EX_TRACE(ZK_E_INVALID_DATA);
  size_t pos = at + 1;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    std::string_view line(out.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view path = "Path = ", attributes = "Attributes = ";
    if (line.substr(0, path.size()) == path) {
      names.emplace_back(line.substr(path.size()));
      names.back() += kNotAFile;  // until its mode says otherwise
    } else if (line.substr(0, attributes.size()) == attributes && !names.empty()) {
      std::string_view mode = line.substr(line.rfind(' ') + 1);
      std::string &name = names.back();
      const size_t mark = name.size() - std::strlen(kNotAFile);
      if (mode.size() == 10 && mode[0] == '-' && name.compare(mark, std::string::npos, kNotAFile) == 0) name.resize(mark);
    }
    pos = end + 1;
  }
  return 0;
}

// Builds the package privately beside target and renames it onto target.
HRESULT build_package(const CompanionPlaces &places, const char *homedir, const char *fingerprint,
                      const std::string &target) {
  if (fingerprint && (!is_fingerprint(fingerprint) || !homedir || !*homedir)) return EX_TRACE(ZK_E_INVALID_DATA);
  const std::string companion = places.program_folder + "Tindrel/";
  const std::string sevenzip = places.program_folder + "bin/7za";
  const std::string conf = without_trailing_slashes(places.companion_conf);
  const size_t cut = conf.rfind('/');
  if (fingerprint && (cut == std::string::npos || conf.substr(cut + 1) != kConfName)) return EX_TRACE(ZK_E_INVALID_DATA);

  PrivateFolder work;
  if (HRESULT hr = work.create(folder_of(target)); hr != 0) return EX_TRACE(hr);
  const std::string package = work.path() + "/Tindrel.zip";

  if (HRESULT hr = add_to_package(sevenzip, package, kCompanionFiles, companion, __LINE__); hr != 0) return hr;
  if (HRESULT hr = add_to_package(sevenzip, package, kProgramFiles, places.program_folder, __LINE__); hr != 0)
    return hr;
  if (fingerprint) {
    const std::string keyring = conf + "/" + kKeyringName;
    if (HRESULT hr = export_key(places.program_folder + "bin/gpg", homedir, fingerprint, keyring); hr != 0) return hr;
    const std::string entry = std::string(kConfName) + "/" + kKeyringName;
    const std::string conf_parent = cut == 0 ? std::string("/") : conf.substr(0, cut);
    if (HRESULT hr = add_to_package(sevenzip, package, {entry}, conf_parent, __LINE__); hr != 0) return hr;
  }

  std::vector<std::string> packed = kCompanionFiles;
  packed.insert(packed.end(), kProgramFiles.begin(), kProgramFiles.end());
  if (fingerprint) packed.push_back(std::string(kConfName) + "/" + kKeyringName);
  if (HRESULT hr = move_into_folder(sevenzip, package, packed); hr != 0) return hr;

  std::vector<std::string> listed;
  if (HRESULT hr = list_package(sevenzip, package, listed); hr != 0) return hr;
  std::vector<std::string> expected = companion_entries(fingerprint != nullptr);
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  if (listed != expected) return EX_TRACE(ZK_E_INVALID_DATA);

  if (::rename(package.c_str(), target.c_str()) != 0) return EX_TRACE(hresult_from_errno(errno));
  return 0;
}

}  // namespace

std::vector<std::string> companion_entries(bool with_key) {
  std::vector<std::string> entries = kCompanionFiles;
  entries.insert(entries.end(), kProgramFiles.begin(), kProgramFiles.end());
  if (with_key) entries.push_back(std::string(kConfName) + "/" + kKeyringName);
  for (std::string &entry : entries) entry = std::string(kPackageFolder) + "/" + entry;
  return entries;
}

HRESULT export_tindrel(QWidget *owner, const CompanionPlaces &places, const char *homedir, const char *fingerprint) {
  if (!fits_path(places.program_folder + "Tindrel/") || !fits_path(places.companion_conf + "/" + kKeyringName))
    return kFail;
  if (!fingerprint &&
      zelkorw_message_box("You can use symmetric encryption only.\nProceed anyway ?", "Confirmation", ZK_MB_YESNO) !=
          ZK_IDYES)
    return kFail;
  char chosen[MAX_PATH] = "";
  if (zelkorw_save_file_dialog(owner, "Export Tindrel", g_package_types, nullptr, "Tindrel.zip", "zip", chosen,
                               sizeof chosen, nullptr) != 0)
    return 0;  // cancelled: nothing happens
  if (HRESULT hr = build_package(places, homedir, fingerprint, chosen); hr != 0) {
    zelkorw_message_box("Failed to export Tindrel", "Error", ZK_MB_OK);
    return hr;
  }
  zelkorw_message_box("Tindrel Exported", "Information", ZK_MB_OK);
  return 0;
}

}  // namespace corvella
