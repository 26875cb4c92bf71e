// A zone as a screen reader sees it: a button named after what it does,
// whose press action opens the same chooser as Enter or a double-click.
#ifndef CORVELLA_ZONE_ACCESSIBLE_H
#define CORVELLA_ZONE_ACCESSIBLE_H

namespace corvella {

// Installs, once per process, the factory that gives every Zone its
// accessible interface; the zone's constructor calls it.
void install_zone_accessibility();

}  // namespace corvella

#endif
