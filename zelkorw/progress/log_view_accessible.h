// The progress window's log as a screen reader sees it: a read-only,
// many-line text whose characters, lines and selection it can read
// through Qt's accessible text interface.  The view itself tells each
// appended piece (a text-inserted event, then its reading position moved
// to the end) while accessibility is active.
#ifndef ZK_ZELKORW_PROGRESS_LOG_VIEW_ACCESSIBLE_H
#define ZK_ZELKORW_PROGRESS_LOG_VIEW_ACCESSIBLE_H

namespace zk {

// Installs, once per process, the factory that gives every LogView its
// accessible interface; the view's constructor calls it.
void install_log_view_accessibility();

}  // namespace zk

#endif
