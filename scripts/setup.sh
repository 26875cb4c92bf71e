#!/usr/bin/env bash
# Installs everything Corvella needs to build, run and test on Debian 12.
# Safe to run again: it installs only what is missing.  Runs as root, or
# through sudo otherwise.  Never asks anything.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config git
  # tests
  googletest libgtest-dev libgmock-dev
  # the context-menu tests: the desktop-entry checker and python3 for the
  # Nautilus extension and the Thunar action file; GLib's key-file and
  # command-line readers (python3-gi) for the integration files' quoting
  desktop-file-utils python3 python3-gi gir1.2-glib-2.0
  # Qt 6 Widgets and Test
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt's own texts (file dialogs, message box buttons) in Japanese
  qt6-translations-l10n
  # the translation tools (lupdate, lrelease) and their CMake package
  qt6-l10n-tools
  qt6-tools-dev
  # the tools Corvella drives
  gnupg gnupg1 gpg-agent gpgconf dirmngr
  libarchive-tools 7zip p7zip-full nkf
  # locales for the Shift_JIS tests (localedef)
  locales
  # a display for the user interface tests, the dialog font, and a second
  # X client that reads the selections (xclip)
  xvfb xauth fonts-noto-cjk xclip
  # the install and package tests: the metainfo checker, the package's
  # library dependencies, and xdotool to drive the installed program
  appstream dpkg-dev xdotool
  # the screen-reader checks: a private session bus, at-spi2-core's
  # accessibility bus and registry, and the at-spi client library
  dbus-daemon
  at-spi2-core
  gir1.2-atspi-2.0
  python3-pyatspi
  # native Wayland runs: the compositor (headless, and on an X server for
  # a seat), the clipboard tools and Qt's Wayland platform plugin
  weston
  wl-clipboard
  qt6-wayland
  # the activation token a second start asks the compositor for, and a
  # compositor that hands tokens out and honours them (the tests)
  libwayland-dev
  wayland-protocols
  sway
  # the SVG renderer of scripts/render-pictures.sh (the 1x and 2x PNGs)
  librsvg2-bin
)

export DEBIAN_FRONTEND=noninteractive

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup.sh: not root and no sudo; run it as root" >&2
    exit 1
  fi
  # At a terminal sudo may ask for the password; elsewhere (CI) it must not.
  if [ -t 0 ]; then
    SUDO=(sudo env DEBIAN_FRONTEND=noninteractive)
  else
    SUDO=(sudo -n env DEBIAN_FRONTEND=noninteractive)
  fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup.sh: installing ${missing[*]}"
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  if ! "${SUDO[@]}" apt-get update -q >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup.sh: apt-get update failed" >&2
    exit 1
  fi
  if ! "${SUDO[@]}" apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >"$log" 2>&1 </dev/null; then
    cat "$log" >&2
    echo "setup.sh: apt-get install failed" >&2
    exit 1
  fi
fi

# Every tool must answer now.
for tool in g++ cmake cpack ninja pkg-config python3 xclip desktop-file-validate appstreamcli dpkg-shlibdeps xdotool setpriv gpg gpg1 gpg-agent gpgconf bsdtar 7za nkf Xvfb xvfb-run localedef; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "setup.sh: $tool is still missing after the install" >&2
    exit 1
  fi
done
sfx=
for f in /usr/lib/7zip/7zCon.sfx /usr/lib/p7zip/7zCon.sfx; do
  [ -f "$f" ] && sfx=$f
done
if [ -z "$sfx" ]; then
  echo "setup.sh: 7-Zip's 7zCon.sfx is missing" >&2
  exit 1
fi

# Locales the code-page tests switch to: UTF-8 ones and Shift_JIS.
have_locale() { locale -a 2>/dev/null | grep -qix "$1"; }
make_locale() {  # name charmap input
  have_locale "$1" && return 0
  "${SUDO[@]}" localedef -c --no-warnings=ascii -f "$2" -i "$3" "$4" >/dev/null 2>&1 || true
  if ! have_locale "$1"; then
    echo "setup.sh: could not make the locale $4" >&2
    exit 1
  fi
}
make_locale en_US.utf8 UTF-8 en_US en_US.UTF-8
make_locale ja_JP.utf8 UTF-8 ja_JP ja_JP.UTF-8
make_locale ja_JP.sjis SHIFT_JIS ja_JP ja_JP.SJIS
