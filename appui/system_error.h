// The Win32 error of a failed system call, as the trace shows it.
#ifndef CORVELLA_SYSTEM_ERROR_H
#define CORVELLA_SYSTEM_ERROR_H

#include "zelkorw/base.h"

namespace corvella {

// HRESULT_FROM_WIN32 of the Win32 number nearest to err (an errno value).
HRESULT hresult_from_errno(int err);

}  // namespace corvella

#endif
