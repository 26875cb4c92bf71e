/*
 * Takes one drop from the flash to the zone's normal look, which returns even when encrypt is not
 * called.
 */
#include "appui/drop.h"

#include "appui/selection.h"
#include "appui/zone.h"

namespace corvella {

void encrypt_drop(Zone *zone, const zelkorw_drop *drop, const std::function<void(const target_filelist *)> &encrypt) {
  zone->flash();
  if (drop_paths_fit(drop)) {
    // Null at first, as the release below also runs when listing fails.
    target_filelist *list = nullptr;
    if (zelkorw_listupFilesFromDrop(drop, &list) == 0 && target_filelist_get_number_of_files(list) > 0)
      encrypt(list);
    target_filelist_release(&list);
  }
  zone->show_normal();
  ResetDebugError();
}

}  // namespace corvella
