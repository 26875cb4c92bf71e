// A room's header named from the project root: the public prefix names
// the public headers alone, so no layer reaches a room this way.
#include "zelkorw/flows/stored_name.h"
