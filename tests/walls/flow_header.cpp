// A flow's own header: the flows see it, a dialog must not.
#include "flows/stored_name.h"
