// Thunar's context menu without a terminal: Thunar reads its custom
// actions from the user's action file only, so the program adds its
// verbs there itself, once, when the user works with Thunar.
#ifndef CORVELLA_THUNAR_MENU_H
#define CORVELLA_THUNAR_MENU_H

#include <string>

namespace corvella {

// With offer non-zero, a Thunar configuration folder
// ($XDG_CONFIG_HOME/Thunar or ~/.config/Thunar) or an Xfce desktop, and an
// action file without the program's decrypt action, runs
// "<program_folder>QuillonMenu --register-thunar" and waits for it.  true
// when it ran and succeeded; the caller then records that it was done
// ("thunarmenu=0" in settings_file, when that is not "").
bool register_thunar_menu(const std::string &program_folder, int offer);

}  // namespace corvella

#endif
