// The host command's parts: the data object of the selected paths, path
// handling, and the Thunar registration.
#ifndef QUILLON_HOST_HOST_H
#define QUILLON_HOST_HOST_H

#include <string>
#include <vector>

#include "Quillon/quillon_com.h"

namespace quillon::host {

// A data object holding a drop list of paths, with one reference for the
// caller; null when out of memory.
IDataObject *create_drop_data_object(const std::vector<std::string> &paths);

// The folder of the running program, links followed; empty when unknown.
std::string own_folder();

// path made absolute against the working folder (when relative) and made
// the path the kernel would open (zk::kernel_path): no empty or "."
// components, no trailing "/", and a ".." taken after the real folder a
// link leads to, never folded as text.  Empty when the working folder
// cannot be read.
std::string absolute_clean(const std::string &path);

// Adds the two actions to the user's Thunar action file
// ($XDG_CONFIG_HOME/Thunar/uca.xml, else ~/.config/Thunar/uca.xml),
// replacing earlier ones of ours and keeping every other action; host is
// the path of QuillonMenu.  Returns 0, or writes why to standard error
// and returns 1 (the file is then unchanged).
int register_thunar(const std::string &host);

// The two actions as the file holds them (each one <action> element).
std::string thunar_actions(const std::string &host);

}  // namespace quillon::host

#endif
