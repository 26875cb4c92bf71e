// The option editor from its start to its end: its own lock, the main
// program's lock, the setting read, dialog 101.
#ifndef ZK_CORVELLAOP_EDITOR_H
#define ZK_CORVELLAOP_EDITOR_H

#include <optional>
#include <string>

namespace zk::op {

struct EditorStart {
  std::string executable;               // the editor's full path
  std::optional<bool> installed;  // the installed mode; nullopt: as the folder's marker says
};

// Runs the editor and returns its exit code: 1 when no private folder for
// the locks exists (a message says so), else 0.  A second
// editor of the same path ends at once without a word; while the main
// program of the same folder (its folder + "Corvella") runs, the editor
// says "Please close Corvella." and ends; otherwise it holds that
// program's lock until it returns, so the main program cannot start
// meanwhile, and shows dialog 101 over "debug" of Corvella.ini (in the
// installed mode the per-user file, with the program folder's as its
// default).  Needs the application object.
int run_editor(const EditorStart &start);

}  // namespace zk::op

#endif
