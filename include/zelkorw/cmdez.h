/*
 * The command runner: one record per child program.
 *
 * Recipe: cmdez_initialize; cmdez_add_option / cmdez_add_option2 /
 * cmdez_add_operand (options always precede operands on the command line);
 * cmdez_set_handle for the standard handles and cmdez_pass_handle for every
 * further descriptor the command line names; cmdez_execute once; close
 * your copies of the handles given to the child; move the data;
 * cmdez_finish; cmdez_get_exitcode; cmdez_release.
 *
 * The command line is one text with Windows quoting (see enclose_dq).  It
 * is split by the Windows rules into argv and the program is started
 * directly, never through a shell.  The child gets exactly its three
 * standard handles (the null device where none was set) and the handles
 * passed with cmdez_pass_handle, nothing else.  The runner never closes
 * the caller's handles.  A child killed by a signal has exit code
 * 0xFFFFFFFF.  Every failure is traced with source path util/util_cmdez.
 */
#ifndef ZELKORW_CMDEZ_H
#define ZELKORW_CMDEZ_H

#include "zelkorw/base.h"

ZK_BEGIN_DECLS

typedef struct cmdez cmdez;

/* Creates a record for program (quoted) run in workdir (null: current
 * folder); *cmd must be null, else ZK_E_INVALID_FUNCTION. */
ZK_API HRESULT cmdez_initialize(cmdez **cmd, const char *program, const char *workdir);
/* Frees the record and sets *cmd to null; a child not yet finished is
 * killed and reaped. */
ZK_API HRESULT cmdez_release(cmdez **cmd);
/* Appends "name=value" (value quoted when quote), or the bare name. */
ZK_API HRESULT cmdez_add_option(cmdez *cmd, const char *name, const char *value, int quote);
/* As cmdez_add_option with the caller's separator (null means ""). */
ZK_API HRESULT cmdez_add_option2(cmdez *cmd, const char *name, const char *value,
                                 const char *separator, int quote);
/* Appends an operand, quoted when quote. */
ZK_API HRESULT cmdez_add_operand(cmdez *cmd, const char *text, int quote);
/* which 0/1/2 sets standard input/output/error once; other values are ignored. */
ZK_API HRESULT cmdez_set_handle(cmdez *cmd, int which, HANDLE handle);
/* Hands handle to the child under the same number (for --status-fd and
 * the like); the runner does not close it. */
ZK_API HRESULT cmdez_pass_handle(cmdez *cmd, HANDLE handle);
/* The command line as it would be started; null before any text is built.
 * Owned by the record, valid until the next call. */
ZK_API const char *cmdez_get_cmdline(cmdez *cmd);
/* Builds the command line and starts the child. */
ZK_API HRESULT cmdez_execute(cmdez *cmd);
/* The child's process handle (a pidfd), INVALID_HANDLE_VALUE before the
 * start and after cmdez_finish. */
ZK_API HANDLE cmdez_get_process(const cmdez *cmd);
/* Address of the process-handle field. */
ZK_API HANDLE *cmdez_get_pprocess(cmdez *cmd);
/* The exit code, valid after cmdez_finish. */
ZK_API uint32_t cmdez_get_exitcode(const cmdez *cmd);
/* Waits for the child, stores its exit code, closes the process handle. */
ZK_API HRESULT cmdez_finish(cmdez *cmd);
/* Ends the child behind a process handle (SIGKILL through the pidfd). */
ZK_API HRESULT cmdez_terminate_process(HANDLE process);

/* text in double quotes so the Windows split gives text back as one
 * argument; null when text has 65533+ characters or memory is short. */
ZK_API char *enclose_dq(const char *text);
/* Splits a command line by the Windows rules into a null-terminated
 * array; util_free each text, then the array.  *argc gets the count. */
ZK_API char **cmdez_split_cmdline(const char *cmdline, int *argc);

ZK_END_DECLS

#endif
