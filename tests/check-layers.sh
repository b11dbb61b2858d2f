#!/bin/sh
# Fails when a source folder includes a header of a folder above it. The folders form one order,
# each building only on those before it; mapout and textures stand side by side.
#   platform → support → resources → maps → sectors → convert → mapout | textures → driver
set -u
src=${1:?usage: check-layers.sh <src folder>}
rank() {
    case $1 in
    platform) echo 0 ;; support) echo 1 ;; resources) echo 2 ;; maps) echo 3 ;;
    sectors) echo 4 ;; convert) echo 5 ;; mapout) echo 6 ;; textures) echo 6 ;; driver) echo 7 ;;
    *) echo -1 ;;
    esac
}
bad=0
for dir in "$src"/*/; do
    from=$(basename "$dir")
    r=$(rank "$from")
    if [ "$r" -lt 0 ]; then
        echo "unknown source folder: $from"
        bad=1
        continue
    fi
    for file in "$dir"*.h "$dir"*.cpp; do
        [ -f "$file" ] || continue
        grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]*/' "$file" |
            sed 's/^\([0-9]*\):.*"\([a-z]*\)\/.*/\1 \2/' >"${TMPDIR:-/tmp}/layers.$$"
        while read -r line to; do
            [ "$to" = "$from" ] && continue
            t=$(rank "$to")
            if [ "$t" -lt 0 ] || [ "$t" -ge "$r" ]; then
                echo "$file:$line: $from includes $to, which is not below it"
                bad=1
            fi
        done <"${TMPDIR:-/tmp}/layers.$$"
        rm -f "${TMPDIR:-/tmp}/layers.$$"
    done
done
[ $bad -eq 0 ] && echo "layers: every include points down"
exit $bad
