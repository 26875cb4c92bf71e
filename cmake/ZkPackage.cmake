# The Debian package, made by CPack (scripts/package.sh runs it): every
# install rule under the prefix /usr.  The library dependencies come from
# the binaries (dpkg-shlibdeps); the tools Corvella drives are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvella)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvella")
set(CPACK_PACKAGE_CONTACT "Corvella developers <corvella@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop OpenPGP front end for files, folders and text")
set(CPACK_PACKAGE_DESCRIPTION
  "Corvella encrypts and decrypts files, folders and text with OpenPGP without\n"
  "typing commands. It drives gpg, bsdtar, 7-Zip and nkf as child processes and\n"
  "does no cryptography of its own. It comes with the encrypt-only companion\n"
  "program Tindrel, the option editor and a file-manager context menu.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install step sees the final prefix, so that every path it writes
# into a file is the installed one; the staging folder is DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps must find libzelkorw.so in the program folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ZK_DIST_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gnupg, libarchive-tools, p7zip-full | 7zip, nkf")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnupg1, python3-nautilus")
include(CPack)
