#!/bin/sh
# Installs the real game data the end-to-end tests run on: Debian's freedoom package
# (/usr/share/games/doom/freedoom1.wad and freedoom2.wad), when it is missing.
set -e
if [ -f /usr/share/games/doom/freedoom2.wad ] && [ -f /usr/share/games/doom/freedoom1.wad ]; then
    exit 0
fi
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y freedoom
test -f /usr/share/games/doom/freedoom2.wad
