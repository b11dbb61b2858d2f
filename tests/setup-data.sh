#!/bin/sh
# Installs what the end-to-end tests need when it is missing: the real game data of Debian's
# freedoom package (/usr/share/games/doom/freedoom1.wad and freedoom2.wad), and Debian's
# imagemagick, whose identify and convert read back the TGA files the texture tests write (those
# tests skip with a message when it still cannot be installed).
set -e
packages=
if [ ! -f /usr/share/games/doom/freedoom2.wad ] || [ ! -f /usr/share/games/doom/freedoom1.wad ]; then
    packages="freedoom"
fi
imagemagick=
if ! command -v identify >/dev/null 2>&1 || ! command -v convert >/dev/null 2>&1; then
    imagemagick=imagemagick
fi
if [ -z "$packages" ] && [ -z "$imagemagick" ]; then
    exit 0
fi
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
if [ -n "$packages" ]; then
    $SUDO apt-get install -y $packages
    test -f /usr/share/games/doom/freedoom2.wad
fi
if [ -n "$imagemagick" ]; then
    $SUDO apt-get install -y imagemagick || echo "imagemagick could not be installed: the TGA read-back tests will skip"
fi
