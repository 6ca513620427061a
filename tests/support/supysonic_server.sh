#!/usr/bin/env bash
# A real Supysonic server for tests, set up from nothing in DIR: its own config file and SQLite
# database, a small library of generated songs with Chinese titles (tagged by tamboro-catalogue's
# --tag mode), one user, scanned. It serves on 127.0.0.1:PORT until stopped.
# Usage: supysonic_server.sh DIR PORT PATH-TO-tamboro-catalogue
# Before serving it prints, one a line, SUPYSONIC_URL=…, SUPYSONIC_USER=…, SUPYSONIC_PASSWORD=…
# and SUPYSONIC_LIBRARY=… (the same lines are in DIR/server.env).
# Supysonic looks lyrics up on an outside site, so it runs only inside a network namespace of
# its own (tests/support/private_network.sh): anywhere else, where it could reach another host,
# it refuses with exit status 77.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 DIR PORT PATH-TO-tamboro-catalogue" >&2; exit 2; }
dir=$(realpath "$1")
port=$2
tool=$3

# /proc/self/net is this process's own network namespace (/sys/class/net may be the host's).
links=$(awk -F: 'NR > 2 { gsub(/ /, "", $1); print $1 }' /proc/self/net/dev)
if [ "$links" != lo ]; then
    echo "supysonic_server.sh: not in a private network (links: $(echo $links))" >&2
    exit 77
fi

user=tamboro
password='开门 p&ss=1'
library=$dir/library
mkdir -p "$library" "$dir/cache" "$dir/home"

# song FILE TITLE ARTIST GENRE YEAR NOTE ALBUM TRACK
song() {
    sox -q -n -r 44100 -c 2 "$library/$1" synth 2 pluck "$6" gain -n -6
    "$tool" --tag "$library/$1" "$2" "$3" "$4" "$5" "$7" "$8"
}
song 青瓦巷.mp3 青瓦巷的风铃 苏晚舟 民谣 2003 E4 江南旧事 2
song 月光码头.mp3 月光码头 林听雨 流行 2011 G4 月光 1
song 北方的雪.ogg 北方的雪 苏晚舟 民谣 1998 A4 江南旧事 1
song harbour.mp3 'Harbour Lights' 'The Low Tide' Rock 2015 C4 'Low Water' 1
# The folder's picture is every album's cover (getCoverArt).
convert -size 96x96 xc:'#3a6ea5' "$library/cover.jpg"
# Supysonic serves a .txt beside a song as its lyrics (getLyrics); these are synced.
printf '%s\n' '[00:00.00]青瓦巷口风铃响' '[00:01.00]一声一声唤你回' >"$library/青瓦巷.txt"

cat >"$dir/supysonic.conf" <<CONF
[base]
database_uri = sqlite:///$dir/supysonic.db
[webapp]
cache_dir = $dir/cache
log_file = $dir/supysonic.log
log_level = WARNING
mount_webui = no
[daemon]
socket = $dir/supysonic.sock
run_watcher = no
CONF

# Supysonic reads supysonic.conf from the working folder and from HOME: both are DIR's own.
cd "$dir"
export HOME=$dir/home
supysonic-cli folder add 音乐 "$library" >/dev/null
# The password is prompted for twice; without a terminal (setsid) the prompt reads stdin.
printf '%s\n%s\n' "$password" "$password" | setsid -w supysonic-cli user add "$user" >/dev/null 2>&1
supysonic-cli folder scan --foreground 音乐 >/dev/null

{
    echo "SUPYSONIC_URL=http://127.0.0.1:$port"
    echo "SUPYSONIC_USER=$user"
    echo "SUPYSONIC_PASSWORD=$password"
    echo "SUPYSONIC_LIBRARY=$library"
} | tee "$dir/server.env"
exec supysonic-server --server waitress --host 127.0.0.1 --port "$port" --threads 4
