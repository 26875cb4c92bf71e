// The verbs: their parse, and carrying them out in the main window.
#include "Corvella/verbs.h"

#include "Corvella/main_window.h"
#include "appui/text.h"
#include "Corvella/trace.h"

namespace corvella {

Verb parse_verb(const std::vector<std::string> &args) {
  Verb v;
  // With no arguments kind keeps its default, none, which run_verbs treats as nothing to do.
  if (args.empty()) return v;
  const std::string &verb = args[0];
  // The verb itself is not counted: "-e /d a b" gives n = 3, one base and two names.
  const size_t n = args.size() - 1;
  if (verb == "-e") {
    if (n < 2) {
      v.kind = Verb::wrong_count;
      return v;
    }
    v.kind = Verb::encrypt;
    v.base = args[1];
    v.names.assign(args.begin() + 2, args.end());
  } else if (verb == "-d") {
    v.kind = n == 1 ? Verb::decrypt : Verb::wrong_count;
    if (n == 1) v.file = args[1];
  } else if (verb == "-s" || verb == "-v") {
    v.kind = n != 1 ? Verb::wrong_count : verb == "-s" ? Verb::sign : Verb::verify;
    if (n == 1) v.file = args[1];
  } else if (verb == "-dh") {
    v.kind = n == 2 ? Verb::decrypt_into : Verb::wrong_count;
    if (n == 2) {
      v.dest = args[1];
      v.file = args[2];
    }
  }
  // A first argument that matches no verb also arrives here, with kind still none.
  return v;
}

std::string absolute_path(const std::string &path, const std::string &workdir) {
  // An empty path stays empty, so the dest that a plain "-d" leaves unset does not turn into the
  // working folder.
  if (path.empty() || path[0] == '/' || workdir.empty()) return path;
  // The separator is added only where it is lacking: "/" and "a" give "/a", "/home/u" and "a" give
  // "/home/u/a".
  return workdir.back() == '/' ? workdir + path : workdir + "/" + path;
}

void MainWindow::post_verbs(std::vector<std::string> args, std::string workdir, bool own) {
  queue_->post(VerbRequest{std::move(args), std::move(workdir), own});
}

// True means the verb was handed to its operation, not that the operation succeeded: no result of
// encrypt_list, decrypt_file, sign_file or verify_file is looked at here.
bool MainWindow::run_verbs(const VerbRequest &request) {
  Verb verb = parse_verb(request.args);
  bool ran = false;
  switch (verb.kind) {
    case Verb::none: break;
    case Verb::wrong_count: CV_TRACE(ZK_E_INVALID_DATA); break;
    case Verb::encrypt: {
      std::string base = absolute_path(verb.base, request.workdir);
      if (!fits_path(base)) {
        refuse_long_path(base);
        break;
      }
      bool fit = true;
      // Each name is checked joined to base, since a base that fits can still give a path that
      // does not. The break leaves only this loop, so fit carries the refusal out to the switch.
      for (const std::string &name : verb.names)
        if (!fits_path(base + "/" + name)) {
          refuse_long_path(base + "/" + name);
          fit = false;
          break;
        }
      if (!fit) break;
      target_filelist *list = nullptr;
      HRESULT hr = target_filelist_create(&list, base.c_str());
      // The first failing add ends the loop with its code in hr, so a partly filled list is not
      // encrypted.
      for (size_t i = 0; hr == 0 && i < verb.names.size(); ++i)
        hr = target_filelist_add_node(list, verb.names[i].c_str());
      if (hr != 0) {
        CV_TRACE(hr);
      } else {
        encrypt_list(list);
        ran = true;
      }
      // Both outcomes come through here, so the list is given up whether or not it was encrypted.
      target_filelist_release(&list);
      break;
    }
    case Verb::decrypt:
    case Verb::decrypt_into: {
      std::string file = absolute_path(verb.file, request.workdir);
      std::string dest = absolute_path(verb.dest, request.workdir);
      if (!fits_path(file)) {
        refuse_long_path(file);
        break;
      }
      if (!fits_path(dest)) {
        refuse_long_path(dest);
        break;
      }
      decrypt_file(file, verb.kind == Verb::decrypt_into ? dest.c_str() : nullptr);
      ran = true;
      break;
    }
    case Verb::sign:
    case Verb::verify: {
      std::string file = absolute_path(verb.file, request.workdir);
      if (!fits_path(file)) {
        refuse_long_path(file);
        break;
      }
      if (verb.kind == Verb::sign)
        sign_file(file);
      else
        verify_file(file);
      ran = true;
      break;
    }
  }
  // Every case leaves the switch by break, so this runs after refusals and failures as well.
  ResetDebugError();
  return ran;
}

}  // namespace corvella
