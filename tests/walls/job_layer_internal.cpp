// A header of the job layer that is not public: the layers above it see
// it, a program must not.
#include "zelkor/zelkor_owners.h"
