/*
 * The progress window "Processing" (dialog 113) and its worker threads.
 *
 * Every long operation shows this modal window.  The operation's caller
 * waits in the window's modal loop; a worker thread started by the window
 * runs the children, streams their diagnostic text into edit 1000 and
 * appends a closing line.  Cancel ends the running child; OK closes the
 * window once the worker is done; the close box ends the child and the
 * window at any moment.
 *
 * Recipe for an operation (on the user-interface thread):
 *   1. Fill a progress_request: its message id (ZK_PM_*), the address of
 *      its argument record, the address of a HANDLE variable set to 0, and
 *      result 0.  All three may live in the operation's own frame.
 *   2. status = zelkorw_progress_run(owner, &request).  It returns only
 *      after the worker has ended, even when the close box ended the
 *      window first, so nothing of the frame is touched afterwards.
 *
 * Recipe for a worker, `unsigned worker(void *window)`, registered once
 * for its message id with zelkorw_progress_register_worker (from a static
 * initialiser in the worker's own file, say) before the first run:
 *   1. zelkorw_progress_get_request(window) and its args; disable OK and
 *      Cancel (zelkorw_progress_enable_ok / _enable_cancel).
 *   2. Open the children's files and pipes; start the children; close the
 *      worker's copies of every handle given to a child.
 *   3. zelkorw_progress_set_process(window, the child's process handle),
 *      then enable Cancel.
 *   4. progress_pump (progress_pump_tar for bsdtar) until end of input;
 *      a second child's diagnostics meanwhile go to a collect_lines thread.
 *      Meanwhile, when the size of the work is known, tell the bar:
 *      zelkorw_progress_set_total, then zelkorw_progress_set_position as
 *      the work goes on (from any thread; neither waits).
 *   5. Wait for the children; progress_append the closing line.
 *   6. zelkorw_progress_set_process(window, INVALID_HANDLE_VALUE); release
 *      the jobs; close what is still open.
 *   7. zelkorw_progress_done(window): text read-only, OK enabled, Cancel
 *      disabled.  Return 0.
 * A failing step is traced and the worker goes on at step 6 without a
 * closing line.
 *
 * "window" is the opaque handle a worker receives.  Every function that
 * takes it may be called from any thread: the change runs on the
 * user-interface thread, in the order of a worker's calls.  Each waits
 * until it has run, except progress_append, whose text is copied and
 * shown (together with whatever text came while the window was busy, or
 * within about 10 ms of the text shown last) before any later call runs.
 * A worker never touches the window otherwise.
 *
 * Above the text, bar 1001 shows how far the work has got: with a known
 * total the percentage and, once the pace is known, the time left; a busy
 * bar while no total is known.  It takes the figures a few times a
 * second, so setting them often costs next to nothing.
 *
 * Edit 1000 is a read-only view of the text that draws only the lines in
 * sight, so a run may show hundreds of thousands of lines; it follows the
 * end unless the user has scrolled up, and whole lines can be selected
 * and copied (Ctrl+A, Ctrl+C).  Its "plainText" property is the whole
 * text, its "readOnly" property the state set below.
 */
#ifndef ZELKORW_PROGRESS_H
#define ZELKORW_PROGRESS_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

/* Message ids of the operations' workers (WM_USER + 11 to WM_USER + 28). */
#define ZK_PM_GENKEY 1035u
#define ZK_PM_ENCRYPT 1036u
#define ZK_PM_TARENCRYPT 1037u
#define ZK_PM_ZIPENCRYPT 1038u
#define ZK_PM_7ZENCRYPT 1039u
#define ZK_PM_TAR 1040u
#define ZK_PM_ENCRYPTSFX 1041u
#define ZK_PM_DECRYPT 1042u
#define ZK_PM_DECRYPTTAR 1043u
#define ZK_PM_7ZDECRYPT 1044u
#define ZK_PM_UNTAR 1045u
#define ZK_PM_7ZGUNZIP 1046u
#define ZK_PM_IMPORT 1047u
#define ZK_PM_EXPORT 1048u
#define ZK_PM_DELETE 1049u
#define ZK_PM_DETACH_SIGN 1050u
#define ZK_PM_VERIFY 1051u
#define ZK_PM_ARMOR 1052u
#define ZK_PM_FIRST ZK_PM_GENKEY
#define ZK_PM_LAST ZK_PM_ARMOR

/* What an operation hands to the progress window. */
typedef struct progress_request {
  uint32_t message;      /* ZK_PM_*: selects the worker */
  void *args;            /* the operation's argument record */
  HANDLE *process_slot;  /* starts at 0; mirrors the process published
                            for Cancel (INVALID_HANDLE_VALUE once withdrawn) */
  HRESULT result;        /* starts at 0; 0x800704C7 after the close box */
} progress_request;

/* A worker: runs on its own thread with the window as its parameter. */
typedef unsigned (*progress_worker_fn)(void *window);

/* Runs the window for request (owner: the owning QWidget, or null) and
 * waits for its worker.  0 after OK (the request's result), 0x800704C7
 * after the close box, -1 (traced) when the window cannot be created: no
 * QApplication, not on its thread, or no request.  A message id without a
 * worker shows the window with nothing running. */
ZK_API HRESULT zelkorw_progress_run(void *owner, progress_request *request);

/* Sets the worker of message (ZK_PM_FIRST..ZK_PM_LAST; null removes it);
 * *previous (when given) gets the one it replaces.  ZK_E_INVALIDARG for
 * another id.  Safe from any thread; a run takes the worker at its start. */
ZK_API HRESULT zelkorw_progress_register_worker(uint32_t message, progress_worker_fn fn,
                                                progress_worker_fn *previous);

/* The request the window was started with (its user data). */
ZK_API progress_request *zelkorw_progress_get_request(void *window);
/* Enables (non-zero) or disables OK. */
ZK_API void zelkorw_progress_enable_ok(void *window, int enable);
/* Enables (non-zero) or disables Cancel. */
ZK_API void zelkorw_progress_enable_cancel(void *window, int enable);
/* Sets edit 1000's read-only state (non-zero) or clears it.  The view
 * takes no typing in either state; the state is its "readOnly" property. */
ZK_API void zelkorw_progress_set_readonly(void *window, int readonly);
/* Publishes the process handle (a pidfd) of the child Cancel and the
 * close box are to end; INVALID_HANDLE_VALUE withdraws it.  The window
 * keeps its own duplicate, so the worker may close its handle at any
 * time; a withdrawn child is never signalled.  After the close box a
 * published child is ended at once.  0, or the system error of the
 * duplicate (untraced). */
ZK_API HRESULT zelkorw_progress_set_process(void *window, HANDLE process);
/* The size of the work for bar 1001, in any unit (bytes, or 100 for a
 * percentage); 0 or less: unknown (a busy bar, as at the start). */
ZK_API void zelkorw_progress_set_total(void *window, int64_t total);
/* How much of that total is done (kept within 0 and the total). */
ZK_API void zelkorw_progress_set_position(void *window, int64_t position);
/* Process-wide: windows opened afterwards show no bar (show 0) or show
 * it (non-zero, the default); used to measure what the bar costs. */
ZK_API void zelkorw_progress_show_bars(int show);
/* The worker's last step: withdraws the process, shows the bar's last
 * figures, makes the text read-only, enables OK and disables Cancel. */
ZK_API void zelkorw_progress_done(void *window);
/* Ends the window with value as if by OK (value 0); used by a worker that
 * closes the window itself.  The run still waits for the worker. */
ZK_API void zelkorw_progress_end(void *window, int value);

/* Appends a copy of text (the engine's code page) at the end of edit
 * 1000, which shows it within about 10 ms and scrolls to it unless the
 * user has scrolled up; does not wait for the window.  "\r\n", a lone
 * "\r", U+2028 and U+2029 end a line as "\n" does, and U+00A0 becomes a
 * blank.  Always 0. */
ZK_API HRESULT progress_append(void *window, const char *text);
/* Reads lines (at most 1023 bytes each) from read until end of input and
 * appends each followed by "\n"; the empty line the reader gives after a
 * terminated last line is not shown.  A pipe the reader has emptied gets
 * 2 ms to fill before the next read, so that a child's lines are read
 * many at a time.  The handle is not closed.  0, or the reader's failure
 * (traced). */
ZK_API HRESULT progress_pump(void *window, HANDLE read);
/* As progress_pump for bsdtar's verbose output: "a NAME" is shown as
 * "adding NAME" and "x NAME" as "extracting NAME", NAME unescaped
 * (unescapeTarMessage); other lines unchanged. */
ZK_API HRESULT progress_pump_tar(void *window, HANDLE read);

/* Parameter of collect_lines. */
typedef struct collect_lines_param {
  binbuff *buffer;  /* receives each line followed by "\n" */
  HANDLE *handle;   /* the read end to drain; not closed */
} collect_lines_param;

/* Thread routine: drains *param->handle to its end into param->buffer
 * (the same line rules as progress_pump).  Returns the reader's status
 * (0 on success; a failed append is returned after the stream is
 * drained). */
ZK_API unsigned collect_lines(void *param);

ZK_END_DECLS

#endif
