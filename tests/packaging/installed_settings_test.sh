#!/usr/bin/env bash
# An installed copy, run by an ordinary user from a bin directory that user
# cannot write, keeps a changed setting across a restart in
# $XDG_CONFIG_HOME/orvane/gcsz.ini, and leaves nothing beside the program.
# A copy the user installed into a prefix of their own (--prefix ~/.local),
# whose bin the user may write, keeps its files in the same places: gcsz.ini
# and the session in ~/.config/orvane, the history in ~/.local/state/orvane.
#   installed_settings_test.sh BUILD_DIR ORVANE_DRIVE
set -euo pipefail
build=$1 drive=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
# The driver builds the same application as the program. Placed beside the
# installed program and given no --run-dir, it finds its run directory the
# way the program does, from /proc/self/exe.
install -m 755 "$drive" "$prefix/bin/orvane-drive"
home=$tmp/home
mkdir -m 700 "$home"

as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chown 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod a-w "$prefix/bin"
fi
run() {  # run [VAR=VALUE...] COMMAND...: as the user, with a clean environment
  env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

# The product binary chooses at start, before any window: it makes the
# configuration directory (0700) when its own directory is not writable.
real_config=$tmp/home/real-config
env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 XDG_CONFIG_HOME="$real_config" \
  QT_QPA_PLATFORM=offscreen "${as_user[@]}" "$prefix/bin/orvane" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do [[ -d $real_config/orvane ]] && break; sleep 0.1; done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[[ -d $real_config/orvane ]] || fail "the installed program made no $real_config/orvane"
[[ $(stat -c %a "$real_config/orvane") == 700 ]] || fail "configuration directory is not 0700"

# Change the overlay's look and apply it; close; start again and look.
config=$home/.config
run "${as_user[@]}" "$prefix/bin/orvane-drive" --station >"$tmp/first.jsonl" 2>"$tmp/first.err" <<'SCRIPT' ||
click settings
select font 2
select font-size 5
check italic 1
colour text-colour-1 16711680
click apply-settings
close
SCRIPT
  { cat "$tmp/first.err"; fail "first run"; }
[[ -s $config/orvane/gcsz.ini ]] || fail "no $config/orvane/gcsz.ini after the first run"
[[ ! -e $prefix/bin/gcsz.ini ]] || fail "a settings file beside the installed program"

printf 'dump\nclose\n' | run "${as_user[@]}" "$prefix/bin/orvane-drive" --station \
  >"$tmp/second.jsonl" 2>"$tmp/second.err" || { cat "$tmp/second.err"; fail "second run"; }
python3 - "$tmp/second.jsonl" "$config/orvane/gcsz.ini" <<'PY'
import json, sys
dump = next(json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if '"controls"' in l)
c = dump["controls"]
seen = {
    "settingsFile": dump["settingsFile"],
    "字体型号": c["字体型号"]["selected"],
    "字体大小": c["字体大小"]["selected"],
    "字体倾斜": c["字体倾斜"]["checked"],
    "颜色选择器1": c["颜色选择器1"]["colour"],
}
want = {"settingsFile": sys.argv[2], "字体型号": 2, "字体大小": 5, "字体倾斜": True,
        "颜色选择器1": 16711680}
if seen != want:
    sys.exit(f"FAIL: after the restart {seen}, wanted {want}")
PY

# The user's own prefix: ~/.local, bin writable by the user.
home2=$tmp/home2
mkdir -m 700 "$home2"
local_prefix=$home2/.local
cmake --install "$build" --prefix "$local_prefix" >/dev/null
install -m 755 "$drive" "$local_prefix/bin/orvane-drive"
[[ $(id -u) -eq 0 ]] && chown -R 65534:65534 "$home2"
env -i PATH=/usr/bin:/bin HOME="$home2" LANG=C.UTF-8 "${as_user[@]}" \
  "$local_prefix/bin/orvane-drive" --station >"$tmp/local.jsonl" 2>"$tmp/local.err" <<'SCRIPT' ||
action sign-in-paste dbcl2="69000001:Xq3v9LxS8gA"
click 下一曲
waitstate 3 8000
close
SCRIPT
  { cat "$tmp/local.err"; fail "run from ~/.local/bin"; }
[[ -s $home2/.config/orvane/gcsz.ini ]] || fail "no ~/.config/orvane/gcsz.ini from ~/.local/bin"
[[ $(stat -c %a "$home2/.config/orvane/session" 2>/dev/null) == 600 ]] ||
  fail "no 0600 session in ~/.config/orvane"
[[ -s $home2/.local/state/orvane/history.json ]] || fail "no history in ~/.local/state/orvane"
[[ $(stat -c %a "$home2/.local/state/orvane") == 700 ]] || fail "state directory is not 0700"
left=$(ls -A "$local_prefix/bin" | grep -vx -e orvane -e orvane-drive || true)
[[ -z $left ]] || fail "beside the program in ~/.local/bin: $left"

echo "installed settings ok: kept in $config/orvane/gcsz.ini and, from ~/.local, in XDG places"
