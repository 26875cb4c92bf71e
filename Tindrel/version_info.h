// The companion's version block, compiled in from the project's version.
#ifndef TINDREL_VERSION_INFO_H
#define TINDREL_VERSION_INFO_H

namespace tindrel {

inline constexpr char kProductName[] = "Tindrel";
inline constexpr char kProductVersion[] = TINDREL_VERSION;
inline constexpr char kLegalCopyright[] = "Copyright (C) The Corvella developers";

}  // namespace tindrel

#endif
