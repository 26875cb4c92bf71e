// The drop on a program's encrypt zone.
#ifndef CORVELLA_DROP_H
#define CORVELLA_DROP_H

#include <functional>

#include "zelkorw.h"

namespace corvella {

class Zone;

// Encrypts the files of a drop on zone: the zone flashes, a path that
// does not fit is refused with a message, and encrypt gets the drop's
// file list when it holds a file; then the zone turns back and the first
// failure of the next command is shown again.
void encrypt_drop(Zone *zone, const zelkorw_drop *drop, const std::function<void(const target_filelist *)> &encrypt);

}  // namespace corvella

#endif  // CORVELLA_DROP_H
