#!/bin/sh
# Installs what is missing, builds in Release and starts Chordlamp.
#   ./run.sh            starts it in a demo folder with three songs
#   ./run.sh FOLDER     starts it in FOLDER (your own library: the program
#                       keeps songlist.ini and cfg.cfg in the folder it starts in)
# Without a display it runs on a virtual one, saves a screenshot and stops.
set -eu
chordlamp_root=$(cd "$(dirname "$0")" && pwd)
. "$chordlamp_root/scripts/setup.sh"
build="$chordlamp_root/build"
chordlamp_setup "$build"

if [ $# -ge 1 ]; then
    folder=$(cd "$1" && pwd)
else
    # The demo folder: the shipped songs, a library naming them by full path,
    # and settings with the foot switch off, delay 3 s, the first song chosen.
    folder="$build/demo"
    mkdir -p "$folder"
    cp "$chordlamp_root"/demo/songs/* "$folder/"
    : > "$folder/songlist.ini"
    for song in amazing_grace.txt auld_lang_syne.rtf home_on_the_range.txt; do
        printf '%s\r\n' "$folder/$song" >> "$folder/songlist.ini"
    done
    printf '0\r\n3\r\n0\r\n' > "$folder/cfg.cfg"
fi

cd "$folder"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/Chordlamp"
fi

# No display: run on Xvfb, wait for the window, take a screenshot, stop.
shot="$build/screenshot.png"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    "$1/Chordlamp" &
    program=$!
    "$1/window-shot" --title "Chordlamp V1.0" --out "$2" --close --timeout 60
    found=$?
    wait $program
    exit $found
' sh "$build" "$shot"
echo "No display here: Chordlamp ran on a virtual display. Screenshot: $shot"
