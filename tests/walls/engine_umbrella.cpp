// The engine's public headers: the programs' shared window pieces see
// them, the option editor (which links no part of the engine) must not.
#include "zelkorw.h"
