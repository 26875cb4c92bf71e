// InvokeCommand: starts the main program beside the library with the
// verb's command line, and does not wait for it.
#include <cstdint>
#include <string>
#include <vector>

#include "Quillon/quillon_internal.h"

namespace quillon {
namespace {
constexpr char kProgramName[] = "Corvella";
}  // namespace

HRESULT ContextMenuExtension::InvokeCommand(CMINVOKECOMMANDINFO *pici) {
  if (!pici) return E_INVALIDARG;
  auto verb = reinterpret_cast<uintptr_t>(pici->lpVerb);
  // A verb given by name is not one of ours: only offsets are.
  if (verb >> 16) return E_INVALIDARG;
  UINT offset = static_cast<UINT>(verb & 0xFFFFu);
  if (offset > kVerbVerify) return E_INVALIDARG;

  std::string folder = module_folder();
  if (folder.empty()) return E_FAIL;
  std::string program = folder + "/" + kProgramName;

  std::vector<std::string> paths;
  HRESULT hr = read_selection(data_, false, paths, nullptr);  // the medium is back here
  if (hr < 0) return hr;

  std::string line;
  hr = build_command_line(program, offset, paths, line);
  if (hr < 0) return hr;
  return launch_detached(line);
}

}  // namespace quillon
