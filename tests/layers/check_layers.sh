#!/usr/bin/env bash
# Lower folders never include higher ones. Reads every #include "folder/..."
# under ROOT/src and ROOT/cli and prints each one that reaches up; fails when
# there is any.
#
#   check_layers.sh ROOT
set -euo pipefail
root="${1:?usage: check_layers.sh ROOT}"

# misc/hex/chips/programmer < Fuse/settings < tasks < session < production
# < frame/tools < app/cli
rank() {
    case "$1" in
        misc | hex | chips | programmer) echo 0 ;;
        Fuse | settings) echo 1 ;;
        tasks) echo 2 ;;
        session) echo 3 ;;
        production) echo 4 ;;
        frame | tools) echo 5 ;;
        app | cli) echo 6 ;;
        *) echo "" ;;
    esac
}

status=0
checked=0
while IFS= read -r file; do
    rel="${file#"$root"/}"
    case "$rel" in
        src/*) folder="${rel#src/}"; folder="${folder%%/*}" ;;
        cli/*) folder=cli ;;
    esac
    own="$(rank "$folder")"
    if [ -z "$own" ]; then
        echo "$rel: folder $folder has no place in the layers" >&2
        status=1
        continue
    fi
    checked=$((checked + 1))
    while IFS= read -r included; do
        target="${included%%/*}"
        other="$(rank "$target")"
        # Generated headers and files of one folder carry no folder of ours.
        [ -n "$other" ] || continue
        if [ "$other" -gt "$own" ]; then
            echo "$rel includes $included: $folder is below $target" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(find "$root/src" "$root/cli" -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | LC_ALL=C sort)

if [ "$checked" -eq 0 ]; then
    echo "no source files under $root/src or $root/cli" >&2
    exit 1
fi
exit "$status"
