// Thread-local last error, errno mapping and the message table.
#include <cerrno>

#include "platform/platform.h"

namespace zk {
namespace {
// Keeps a Win32-style error number for each thread and translates failures from errno values to
// these numbers and from the numbers to English text. A caller passes the errno of a failed call
// to win32_from_errno, or to hresult_from_errno, which also stores the number so that last_error
// on the same thread can read it. win32_message looks a number up in a fixed table and leaves the
// stored error untouched.
thread_local uint32_t t_last_error = 0;

// Pairs a number with a string literal, so the pointer win32_message hands out stays valid for the
// whole run and must not be freed.
struct Message {
  uint32_t error;
  const char *text;
};

// Our own wording for the Win32 numbers the engine produces.
constexpr Message kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "The operation was used out of order."},
    {ERROR_FILE_NOT_FOUND, "The file or program could not be found."},
    {ERROR_PATH_NOT_FOUND, "The folder could not be found."},
    {ERROR_ACCESS_DENIED, "Access was denied."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete the operation."},
    {ERROR_INVALID_DATA, "The data is not of the expected form."},
    {ERROR_OUTOFMEMORY, "There is not enough memory to complete the operation."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_HANDLE_EOF, "The end of the input has been reached."},
    {ERROR_FILE_EXISTS, "The file already exists."},
    {ERROR_INVALID_PASSWORD, "The passphrase is not correct."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area is too small; the result was cut."},
    {ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
    {ERROR_ALREADY_EXISTS, "The file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The file name is too long."},
    {ERROR_ARITHMETIC_OVERFLOW, "The number is too large."},
    {ERROR_CANCELLED, "The operation was cancelled by the user."},
    {20u, "The device could not be found."},
    {4u, "Too many files are open."},
    {19u, "The medium is write protected."},
    {32u, "The file is in use by another process."},
    {121u, "The operation timed out."},
    {267u, "The name is not a folder."},
    {1117u, "The request could not be performed because of an I/O device error."},
    {1921u, "The name of the file cannot be resolved by the system."},
    {1392u, "The file or folder is corrupted and cannot be read."},
};
}  // namespace

uint32_t last_error() { return t_last_error; }
void set_last_error(uint32_t error) { t_last_error = error; }

// Several errno values share one number, so the mapping cannot be reversed: ENOSPC, EDQUOT and
// EFBIG all become ERROR_DISK_FULL. The stored error is not changed here.
uint32_t win32_from_errno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EROFS: return 19u;  // ERROR_WRITE_PROTECT
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_OUTOFMEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return 4u;  // ERROR_TOO_MANY_OPEN_FILES
    case EBUSY:
    case ETXTBSY: return 32u;  // ERROR_SHARING_VIOLATION
    case ETIMEDOUT: return 121u;  // ERROR_SEM_TIMEOUT
    case ENODEV:
    case ENXIO: return 20u;  // ERROR_BAD_UNIT
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ELOOP: return 1921u;  // ERROR_CANT_RESOLVE_FILENAME
    case EIO: return 1117u;  // ERROR_IO_DEVICE
    case ECANCELED: return ERROR_CANCELLED;
    // An errno without a case of its own still counts as a failure, never as ERROR_SUCCESS.
    default: return ERROR_GEN_FAILURE;
  }
}

// Takes errno as an argument, so the caller must save it before another call overwrites it. For
// ENOENT it stores ERROR_FILE_NOT_FOUND and returns that number as an HRESULT; an err of 0 stores
// ERROR_SUCCESS and so replaces an earlier error.
HRESULT hresult_from_errno(int err) {
  uint32_t e = win32_from_errno(err);
  set_last_error(e);
  return hresult_from_win32(e);
}

// Searches the table in order; an unlisted number gives null, so the caller needs a text of its
// own for that case.
const char *win32_message(uint32_t error) {
  for (const Message &m : kMessages)
    if (m.error == error) return m.text;
  return nullptr;
}

}  // namespace zk
