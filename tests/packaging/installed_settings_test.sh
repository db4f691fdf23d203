#!/usr/bin/env bash
# An installed copy, run by an ordinary user from a bin directory that user
# cannot write, keeps a changed setting across a restart in
# $XDG_CONFIG_HOME/orvane/gcsz.ini, and leaves nothing beside the program.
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
echo "installed settings ok: kept in $config/orvane/gcsz.ini"
