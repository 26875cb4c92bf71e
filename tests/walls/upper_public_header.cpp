// The public header of the job layer's queries: the job layer sees it, the
// util layer below it must not.
#include "zelkorw/zelkor_query.h"
