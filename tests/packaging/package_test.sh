#!/usr/bin/env bash
# Builds the Debian packages of a build tree, unpacks them into a scratch root and runs what
# they installed from there: the server answers real clients and its metrics endpoint on
# 127.0.0.1 and stops on SIGTERM; the game finds its content in the unpacked tree, not the
# source tree. Usage: package_test.sh BUILD_DIR SOURCE_DIR CPACK
set -euo pipefail
build=$1
source=$2
cpack=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/prophunt-package-test.XXXXXX")
root=$work/root
server_pid=
started=$SECONDS

cleanup() {
  if [[ -n $server_pid ]] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid"
    wait "$server_pid" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# A command that fails under set -e says which, instead of ending the test in silence.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
has_line() {  # has_line FILE LINE: LINE is one of FILE's lines
  grep -qxF -- "$2" "$1"
}

# Uncompressed (xz takes minutes on sanitizer builds), and the game's libraries not scanned
# by dpkg-shlibdeps (tens of seconds there): the server's Depends still come from it.
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none -D CPACK_DEBIAN_GAME_PACKAGE_SHLIBDEPS=OFF \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
game_deb=$(echo "$work"/out/prophunt_*_*.deb)
server_deb=$(echo "$work"/out/prophunt-server_*_*.deb)
[[ -f $game_deb && -f $server_deb ]] || fail "expected two packages, got: $(ls "$work/out")"
rm -rf "$work/out/_CPack_Packages"
echo "packed in $((SECONDS - started)) s"

# What each package holds: its own programs only, the content file for file.
dpkg-deb -c "$game_deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/game.list"
dpkg-deb -c "$server_deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/server.list"
for f in /usr/bin/prophunt /usr/bin/prophunt-sim /usr/share/applications/prophunt.desktop \
  /usr/share/icons/hicolor/scalable/apps/prophunt.svg \
  /usr/share/icons/hicolor/256x256/apps/prophunt.png; do
  has_line "$work/game.list" "$f" || fail "prophunt lacks $f"
done
(cd "$source/assets" && find . -name '*.json' | sed 's|^\.|/usr/share/prophunt|' | sort) \
  >"$work/content.want"
grep '^/usr/share/prophunt/.*\.json$' "$work/game.list" | sort >"$work/content.got"
diff "$work/content.want" "$work/content.got" >&2 || fail "installed content differs from assets/"
for f in /usr/bin/prophunt-server /usr/bin/prophunt-loadtest \
  /usr/lib/systemd/system/prophunt-server.service \
  /usr/share/doc/prophunt-server/examples/prophunt-server.env; do
  has_line "$work/server.list" "$f" || fail "prophunt-server lacks $f"
done
# Each package says what it is in its own summary line.
# sed reads all of it (head could end dpkg-deb with SIGPIPE, a failure under pipefail).
game_summary=$(dpkg-deb -f "$game_deb" Description | sed -n 1p)
server_summary=$(dpkg-deb -f "$server_deb" Description | sed -n 1p)
[[ $game_summary == *shooter* && $server_summary == *server* ]] ||
  fail "summaries: \"$game_summary\", \"$server_summary\""
if has_line "$work/game.list" /usr/bin/prophunt-server; then fail "the game package holds the server"; fi
if has_line "$work/server.list" /usr/bin/prophunt; then fail "the server package holds the game"; fi

mkdir -p "$root"
dpkg-deb -x "$game_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
dpkg-deb -e "$server_deb" "$work/server.control"

# Depends: each library the installed server links comes from a package it depends on; the
# game's all come from packages (so dpkg-shlibdeps names them), and what it opens by path is
# listed by hand. The server needs none of the game's libraries.
depends_of() {
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//; s/:.*//' | sort -u
}
depends_of "$server_deb" >"$work/server.depends"
depends_of "$game_deb" >"$work/game.depends"
resolved() {  # resolved PROGRAM: "NAME PATH" for each of its own NEEDED libraries
  local needed
  needed=$(objdump -p "$1" | awk '$1 == "NEEDED" && $2 !~ /^ld-linux/ {print $2}')
  ldd "$1" | awk -v needed="$needed" 'BEGIN {split(needed, n, "\n"); for (i in n) want[n[i]] = 1}
    $2 == "=>" && ($1 in want) {print $1, $3}'
}
for program in prophunt-server prophunt; do
  if ldd "$root/usr/bin/$program" | grep -q 'not found'; then fail "$program: a library is missing"; fi
  resolved "$root/usr/bin/$program" >"$work/$program.needed"
done
# Who owns each library, in one dpkg query: dpkg knows a file by the one path its package
# used, so each is asked as printed and resolved, with and without the /usr of a merged /usr.
candidates() {
  local real
  real=$(realpath "$1")
  printf '%s\n' "$1" "$real" "${1#/usr}" "${real#/usr}" "/usr${1#/usr}" "/usr${real#/usr}"
}
cat "$work/prophunt-server.needed" "$work/prophunt.needed" | while read -r _ path; do
  candidates "$path"
done | sort -u | xargs dpkg -S 2>/dev/null | sed 's/:[a-z0-9_]*: /: /' >"$work/owners" || true
owner_of() {  # the package owning library PATH
  local path
  for path in $(candidates "$1"); do
    awk -v p="$path" '$2 == p {sub(":$", "", $1); print $1; found = 1; exit} END {exit !found}' \
      "$work/owners" && return 0
  done
  return 1
}
while read -r library path; do
  package=$(owner_of "$path") || fail "server: $library belongs to no package"
  # By its name, or by a name it provides (libspdlog1.10 provides libspdlog1.10-fmt9).
  names=$(dpkg-query -W -f='${Provides}' "$package" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
  grep -qxF -f "$work/server.depends" <<<"$package"$'\n'"$names" ||
    fail "server Depends lack $package (for $library)"
done <"$work/prophunt-server.needed"
while read -r library path; do
  owner_of "$path" >/dev/null || fail "game: $library belongs to no package"
done <"$work/prophunt.needed"
grep -q '^libsdl2' "$work/server.depends" && fail "the server depends on SDL"
for package in fonts-dejavu-core fonts-noto-color-emoji libgl1; do
  has_line "$work/game.depends" "$package" || fail "prophunt Depends lack $package"
done

# The desktop entry: the validator when there is one, else its keys by hand.
desktop=$root/usr/share/applications/prophunt.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop entry"
else
  [[ $(head -n 1 "$desktop") == "[Desktop Entry]" ]] || fail "desktop entry: no group header"
  known=$(echo Type Version Name GenericName NoDisplay Comment Icon Hidden OnlyShowIn NotShowIn \
    DBusActivatable TryExec Exec Path Terminal Actions MimeType Categories Implements Keywords \
    StartupNotify StartupWMClass URL PrefersNonDefaultGPU SingleMainWindow)
  known=" $known "
  while IFS= read -r line; do
    [[ -z $line || $line == \#* || $line == "[Desktop Entry]" ]] && continue
    key=${line%%=*}
    [[ $line == *=* && $known == *" ${key%%\[*} "* ]] || fail "desktop entry: unknown line: $line"
  done <"$desktop"
  has_line "$desktop" "Type=Application" || fail "desktop entry: Type"
  grep -q '^Name=.' "$desktop" || fail "desktop entry: Name"
  grep -q '^Categories=\(.*;\)\?Game;' "$desktop" || fail "desktop entry: not in Game"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [[ -x $root/usr/bin/$exec_program ]] || fail "desktop entry: Exec=$exec_program not installed"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "desktop entry: no icon $icon"
fi
# The PNG icon is a 256 x 256 PNG.
png=$root/usr/share/icons/hicolor/256x256/apps/prophunt.png
[[ $(od -An -tx1 -N8 "$png" | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "icon: not a PNG"
[[ $(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n') == 0000010000000100 ]] || fail "icon: not 256 x 256"

# The unit names the installed program and passes systemd's own check.
unit=$root/usr/lib/systemd/system/prophunt-server.service
grep -q '^ExecStart=/usr/bin/prophunt-server ' "$unit" || fail "unit: $(grep ExecStart "$unit")"
if command -v systemd-analyze >/dev/null; then
  sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/prophunt-server.service"
  systemd-analyze verify "$work/prophunt-server.service" || fail "unit: systemd-analyze verify"
fi

# postinst makes a key of the host, root's alone, once; purge removes it.
DPKG_ROOT=$root sh "$work/server.control/postinst" configure
key=$root/etc/prophunt/token-key
[[ $(stat -c %a "$key") == 600 ]] || fail "token key mode $(stat -c %a "$key")"
(($(wc -c <"$key") >= 32)) || fail "token key is short"
first=$(cat "$key")
DPKG_ROOT=$root sh "$work/server.control/postinst" configure
[[ $(cat "$key") == "$first" ]] || fail "postinst replaced an existing key"

# wait_for FILE PATTERN: the first line of FILE matching PATTERN, within 30 s of polling.
wait_for() {
  for _ in $(seq 300); do
    if line=$(grep -m1 -- "$2" "$1"); then
      echo "$line"
      return 0
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/server.err" >&2
  fail "no \"$2\" from the server"
}
metrics() {  # metrics PORT: the body of GET /metrics
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf 'GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
  timeout 10 cat <&3
  exec 3<&-
}
metric() {  # metric PORT NAME: its value
  metrics "$1" | awk -v n="$2" '$1 == n {print $2}'
}
stop_server() {
  kill -TERM "$server_pid"
  local status=0
  wait "$server_pid" || status=$?
  server_pid=
  ((status == 0)) || { cat "$work/server.err" >&2; fail "server exited $status on SIGTERM"; }
  grep -q stopped "$work/server.err" || fail "server did not log its stop"
}

# The installed server: real clients (the installed load tool over ENet) join a room and
# exchange events; the server's own count says they were there.
"$root/usr/bin/prophunt-server" --port 0 --bind 127.0.0.1 --metrics-port 0 \
  --metrics-bind 127.0.0.1 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
port=$(wait_for "$work/server.out" "listening on" | sed 's/.*://')
metrics_port=$(wait_for "$work/server.out" "metrics on" | sed 's|.*:\([0-9]*\)/metrics|\1|')
"$root/usr/bin/prophunt-loadtest" --server "127.0.0.1:$port" --rooms 1 --clients 3 --rate 5 \
  --seconds 1 >"$work/load.json" 2>"$work/load.err" || {
  cat "$work/load.json" "$work/load.err" >&2
  fail "the load tool's clients did not get through"
}
grep -q '"lost":0[,}]' "$work/load.json" || fail "events lost: $(cat "$work/load.json")"
connections=$(metric "$metrics_port" prophunt_connections_total)
[[ $connections -ge 3 ]] || fail "the server counted ${connections:-no} connections"
stop_server

# A master with a game server, signing with the key postinst made.
"$root/usr/bin/prophunt-server" --port 0 --bind 127.0.0.1 --metrics-port 0 \
  --metrics-bind 127.0.0.1 --game-servers 1 --token-key-file "$key" \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
wait_for "$work/server.out" "game server 1 on" >/dev/null
metrics_port=$(wait_for "$work/server.out" "metrics on" | sed 's|.*:\([0-9]*\)/metrics|\1|')
[[ -n $(metric "$metrics_port" 'prophunt_clients{role="master"}') ]] || fail "master metrics: $(metrics "$metrics_port")"
grep -qF -- "$first" "$work/server.out" "$work/server.err" && fail "the server printed its key"
stop_server

DPKG_ROOT=$root sh "$work/server.control/postrm" purge
[[ ! -e $key ]] || fail "purge left the token key"

# The installed game reads its content from the unpacked tree, and says so when it is broken.
check=$(env -u PROPHUNT_ASSETS "$root/usr/bin/prophunt" --check-content) ||
  fail "content check: $check"
[[ $check == *"content in $root/usr/share/prophunt:"* ]] || fail "content read elsewhere: $check"
rm "$root/usr/share/prophunt/guns.json"
if check=$(env -u PROPHUNT_ASSETS "$root/usr/bin/prophunt" --check-content 2>&1); then
  fail "content check passed without guns.json: $check"
fi
[[ $check == *"$root/usr/share/prophunt"*"guns.json"* ]] || fail "content check: $check"

echo "package test passed in $((SECONDS - started)) s"
