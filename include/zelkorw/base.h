/*
 * Common ground of every engine header: the export macro, the C linkage
 * brackets, result codes and the handle convention.
 *
 * A result code is a 32-bit signed value in the Windows HRESULT form:
 * 0 for success, negative for failure.  A handle is an int file
 * descriptor; INVALID_HANDLE_VALUE (-1) marks a variable that holds none.
 */
#ifndef ZELKORW_BASE_H
#define ZELKORW_BASE_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZELKORW_BUILDING)
#define ZK_API __attribute__((visibility("default")))
#else
#define ZK_API
#endif

#ifdef __cplusplus
#define ZK_BEGIN_DECLS extern "C" {
#define ZK_END_DECLS }
#else
#define ZK_BEGIN_DECLS
#define ZK_END_DECLS
#endif

typedef int32_t HRESULT;
typedef int HANDLE;

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE (-1)
#endif

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

/* Win32 error numbers the engine uses. */
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_DATA 13u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_GEN_FAILURE 31u
#define ERROR_HANDLE_EOF 38u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INVALID_PASSWORD 86u
#define ERROR_BROKEN_PIPE 109u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_ARITHMETIC_OVERFLOW 534u
#define ERROR_CANCELLED 1223u

#define ZK_S_OK ((HRESULT)0)
#define ZK_E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define ZK_E_INVALIDARG ((HRESULT)0x80070057)
#define ZK_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007A)
#define ZK_E_INVALID_DATA ((HRESULT)0x8007000D)
#define ZK_E_INVALID_FUNCTION ((HRESULT)0x80070001)
#define ZK_E_HANDLE_EOF ((HRESULT)0x80070026)
#define ZK_E_CANCELLED ((HRESULT)0x800704C7)
#define ZK_E_FILE_NOT_FOUND ((HRESULT)0x80070002)

/* HRESULT_FROM_WIN32: e > 0 gives 0x80070000 | (e & 0xFFFF), else e. */
#define ZK_HRESULT_FROM_WIN32(e) \
  ((HRESULT)(e) <= 0 ? (HRESULT)(e) : (HRESULT)(((uint32_t)(e) & 0xFFFFu) | 0x80070000u))

#endif
