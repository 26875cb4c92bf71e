// The program's version block, compiled in from the project's version.
#ifndef CORVELLA_VERSION_INFO_H
#define CORVELLA_VERSION_INFO_H

namespace corvella {

inline constexpr char kProductName[] = "Corvella";
inline constexpr char kProductVersion[] = CORVELLA_VERSION;
inline constexpr char kLegalCopyright[] = "Copyright (C) The Corvella developers";

}  // namespace corvella

#endif
