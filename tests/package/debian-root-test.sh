#!/usr/bin/env bash
# The Debian package as a user meets it: built from this tree (tools/build-deb.sh), installed
# with apt into a fresh Debian 12 root of the test's own, used there by an ordinary user
# (--version, --settings, --sensors --json, the headless monitor feeding the display emulator),
# then removed and purged, which must leave nothing of it outside the user's home.
#
# Usage: tests/package/debian-root-test.sh [WORK]   (default: build-package)
# WORK holds the package, the root and the downloaded packages (kept for the next run). The root
# is used inside a mount namespace of its own: its /proc, /sys, /dev/pts and /run mounts vanish
# with the test, and the machine is left as it was. Skips (exit status 0, with a message) where
# the root cannot be made: not root, no debootstrap, no mount namespace, no mirror named in apt's
# sources, no network.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/../.."
source_dir=$PWD

skip() {
  echo "package test SKIPPED: $*"
  exit 0
}
fail() {
  echo "package test FAILED: $*" >&2
  exit 1
}
step() { echo "--- $*"; }

# ---- inside the mount namespace: everything that uses the root ------------------------------

# apt and dpkg: their output goes to WORK/apt.log.
apt_in_root() {
  in_root apt-get -y -q "$@" >> "$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log" >&2; fail "apt-get $* failed (see $work/apt.log)"; }
}

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# An ordinary user's login environment: no XDG variables, so the defaults under $HOME apply.
as_user() {
  chroot --userspec=tester:tester "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
    HOME=/home/tester USER=tester LOGNAME=tester LANG=C.UTF-8 "$@"
}

# Every file of the root but the user's home, the package manager's caches, state and logs, and
# the mounted or temporary folders: type, mode, owner and path.
file_list() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run \
    -o -path ./tmp -o -path ./home/tester -o -path ./var/cache/apt -o -path ./var/lib/apt \
    -o -path ./var/lib/dpkg -o -path ./var/cache/debconf -o -path ./var/log \) -prune \
    -o -printf '%y %m %u:%g %p\n' | LC_ALL=C sort)
}

expect_udevadm_calls() {
  local expected=$1 what=$2 actual=""
  [ -f "$root/run/udevadm.calls" ] && actual=$(cat "$root/run/udevadm.calls")
  [ "$actual" = "$expected" ] || fail "$what: udevadm calls were '${actual}', expected '${expected}'"
  rm -f "$root/run/udevadm.calls"
}

inside() {
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs tmpfs "$root/run"
  mount -t tmpfs tmpfs "$root/tmp"
  mkdir -p "$work/apt-archives/partial"
  mount --bind "$work/apt-archives" "$root/var/cache/apt/archives"

  step "apt-get update; user tester; the package's dependencies"
  : > "$work/apt.log"
  apt_in_root update
  in_root useradd --create-home --shell /bin/bash tester
  tester_uid=$(in_root id -u tester)
  # What the package depends on and recommends (apt installs both), so that after the purge only
  # the package's own files are missing again.
  local wanted recommended
  wanted=$(dpkg-deb -f "$deb" Depends)
  recommended=$(dpkg-deb -f "$deb" Recommends)
  [ -z "$recommended" ] || wanted="$wanted, $recommended"
  apt_in_root satisfy --no-install-recommends "$wanted"
  # A stand-in for udevadm (udev is not installed) that notes how the maintainer scripts call it.
  printf '#!/bin/sh\necho "$*" >> /run/udevadm.calls\n' > "$root/usr/sbin/udevadm"
  chmod 755 "$root/usr/sbin/udevadm"
  cp "$deb" "$root/tmp/"
  local in_root_deb=/tmp/${deb##*/}
  file_list > "$work/files-before"

  step "apt install ./${deb##*/} (udev not running)"
  apt_in_root install "$in_root_deb"
  expect_udevadm_calls "" "install without udev"
  for f in /usr/lib/tarquelonvist/tarquelonvist /usr/lib/tarquelonvist/cpuidsdk.so \
    /usr/lib/udev/rules.d/70-tarquelonvist.rules /usr/lib/systemd/user/tarquelonvist.service \
    /usr/share/applications/org.tarquelonvist.Tarquelonvist.desktop \
    /usr/share/metainfo/org.tarquelonvist.Tarquelonvist.metainfo.xml \
    /usr/share/man/man1/tarquelonvist.1.gz /usr/share/doc/tarquelonvist/copyright; do
    [ -f "$root$f" ] || fail "$f is not installed"
  done
  [ -d "$root/usr/lib/tarquelonvist/Resources" ] || fail "Resources/ is not installed"
  [ -f "$root/usr/lib/tarquelonvist/Resources/zh_CN/HD_Mon@2x.png" ] ||
    fail "Resources/zh_CN/ (the pictures in Simplified Chinese) is not installed"
  # The icon, from the skin build, in every size.
  local icons=$root/usr/share/icons/hicolor
  for size in 16 22 24 32 48 64 128 256; do
    [ -f "$icons/${size}x${size}/apps/tarquelonvist.png" ] || fail "no ${size}x${size} icon"
  done
  [ -f "$icons/scalable/apps/tarquelonvist.svg" ] || fail "no scalable icon"
  [ "$(readlink "$root/usr/bin/tarquelonvist")" = ../lib/tarquelonvist/tarquelonvist ] ||
    fail "/usr/bin/tarquelonvist is not the link to the program"
  grep -q '^ExecStart="/usr/lib/tarquelonvist/tarquelonvist" --headless$' \
    "$root/usr/lib/systemd/user/tarquelonvist.service" || fail "the user unit runs something else"
  # The package power reader, its socket enabled (the link systemd follows at boot).
  [ -x "$root/usr/lib/tarquelonvist/tarquelonvist-power-reader" ] ||
    fail "the package power reader is not installed"
  for unit in tarquelonvist-power.socket tarquelonvist-power.service; do
    [ -f "$root/lib/systemd/system/$unit" ] || fail "$unit is not installed"
  done
  grep -q '^ExecStart="/usr/lib/tarquelonvist/tarquelonvist-power-reader"$' \
    "$root/lib/systemd/system/tarquelonvist-power.service" ||
    fail "the power reader's unit runs something else"
  [ "$(readlink "$root/etc/systemd/system/sockets.target.wants/tarquelonvist-power.socket")" = \
    /lib/systemd/system/tarquelonvist-power.socket ] || fail "the power reader's socket is not enabled"
  in_root /usr/lib/tarquelonvist/tarquelonvist-power-reader --help > /dev/null ||
    fail "the power reader does not run"

  step "as tester: tarquelonvist --version"
  local version
  version=$(as_user tarquelonvist --version)
  [ "$version" = "tarquelonvist $project_version" ] || fail "--version printed '$version'"

  step "as tester: tarquelonvist --settings"
  local settings=/home/tester/.config/tarquelonvist/Setting.ini
  as_user tarquelonvist --settings > "$work/settings.out"
  [ "$(head -n 1 "$work/settings.out")" = "$settings" ] ||
    fail "--settings used $(head -n 1 "$work/settings.out")"
  [ "$(stat -c %u "$root$settings")" = "$tester_uid" ] || fail "the settings file is not tester's"
  grep -qx 'Exec="/usr/bin/tarquelonvist"' "$root/home/tester/.config/autostart/Velkran.desktop" ||
    fail "the autostart entry does not run /usr/bin/tarquelonvist"
  # The fastest rotation, so that a few seconds show several frames.
  as_user sed -i 's/^TFT_SPEED=0$/TFT_SPEED=2/' "$settings"

  step "as tester: tarquelonvist --sensors --json"
  as_user tarquelonvist --sensors --json > "$work/sensors.json"
  python3 - "$work/sensors.json" <<'EOF' || fail "--sensors --json did not print the expected JSON"
import json, sys
data = json.load(open(sys.argv[1]))
assert data["inventory"]["CPU"], "no processor name: the sensor library was not loaded"
assert len(data["readings"]) == 10
EOF

  step "as tester: tarquelonvist --headless with the display emulator, ${run_seconds} s"
  # It ends by itself once nothing arrives for a while, should the test stop half-way.
  "$emulator" --idle-exit 20000 > "$work/emulator.out" &
  local emulator_pid=$!
  trap 'kill "$emulator_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 600); do [ -s "$work/emulator.out" ] && break; sleep 0.05; done
  local pty
  pty=$(head -n 1 "$work/emulator.out")
  [ -c "$root$pty" ] || fail "the emulator's pseudo-terminal $pty is not visible in the root"
  # What the udev rules do for the seat's user on a real display.
  chown "$tester_uid" "$pty"
  local status=0
  timeout -k 5 -s TERM "$run_seconds" chroot --userspec=tester:tester "$root" /usr/bin/env -i \
    PATH=/usr/bin:/bin HOME=/home/tester LANG=C.UTF-8 \
    tarquelonvist --headless --port "$pty" > "$work/headless.out" 2>&1 || status=$?
  kill "$emulator_pid"
  wait "$emulator_pid" || true
  trap - EXIT
  [ "$status" -eq 124 ] || fail "the headless monitor ended with status $status: $(cat "$work/headless.out")"
  local frames
  frames=$(grep -c '^FRAME cmd=show' "$work/emulator.out" || true)
  echo "    frames received: $frames"
  grep -q '^FRAME cmd=handshake answer=5c' "$work/emulator.out" || fail "no handshake"
  [ "$frames" -ge 2 ] || fail "the display received $frames frames: $(cat "$work/emulator.out")"

  step "with udev running: reinstall applies the rules, removal forgets them"
  mkdir -p "$root/run/udev"
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \
    "$root/run/udev/control"
  apt_in_root install --reinstall "$in_root_deb"
  expect_udevadm_calls "control --reload
trigger --action=change --subsystem-match=tty --subsystem-match=hidraw --subsystem-match=usb" \
    "install with udev"

  step "apt remove: the user's settings stay"
  apt_in_root remove tarquelonvist
  expect_udevadm_calls "control --reload" "removal with udev"
  rm -rf "$root/run/udev"
  [ ! -e "$root/usr/bin/tarquelonvist" ] || fail "/usr/bin/tarquelonvist is left after removal"
  [ -f "$root$settings" ] || fail "removal took the user's settings"

  step "apt purge: nothing is left outside the user's home"
  apt_in_root purge tarquelonvist
  [ -f "$root$settings" ] || fail "purge took the user's settings"
  [ -f "$root/home/tester/.config/autostart/Velkran.desktop" ] ||
    fail "purge took the user's autostart entry"
  file_list > "$work/files-after"
  if ! diff -u "$work/files-before" "$work/files-after" > "$work/files.diff"; then
    fail "the root differs after purge:
$(cat "$work/files.diff")"
  fi
}

if [ "${1:-}" = --inside ]; then
  work=$2 root=$2/root deb=$3 emulator=$4 project_version=$5 run_seconds=$6
  inside
  exit 0
fi

# ---- outside: what the test needs, the package, the root --------------------------------------

# apt's sources: /etc/apt unless TQV_APT_SOURCES_DIR names another folder laid out the same way.
apt_sources_dir=${TQV_APT_SOURCES_DIR:-/etc/apt}

# The first enabled "deb" source for SUITE with the component main, read from apt's own
# configuration: sources.list and sources.list.d/*.list in the one-line form, and
# sources.list.d/*.sources in the deb822 form. Prints its URI; fails when there is none.
apt_mirror() {
  python3 - "$apt_sources_dir" "$1" <<'EOF'
import glob, os, re, sys

folder, suite = sys.argv[1], sys.argv[2]
usable = ("http://", "https://", "ftp://", "file:/")

def one_line(path):
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.split("#", 1)[0]
        line = re.sub(r"\[[^]]*\]", " ", line)  # options such as [signed-by=...]
        words = line.split()
        if len(words) >= 4 and words[0] == "deb":
            yield [words[1]], [words[2]], words[3:]

def deb822(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    for stanza in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += " " + line.strip()
            elif ":" in line:
                key, value = line.split(":", 1)
                key = key.strip().lower()
                fields[key] = value.strip()
        if "deb" not in fields.get("types", "").split():
            continue
        if fields.get("enabled", "yes").lower() == "no":
            continue
        yield (fields.get("uris", "").split(), fields.get("suites", "").split(),
               fields.get("components", "").split())

files = [os.path.join(folder, "sources.list")]
files += sorted(glob.glob(os.path.join(folder, "sources.list.d", "*.list")))
files += sorted(glob.glob(os.path.join(folder, "sources.list.d", "*.sources")))
for path in files:
    if not os.path.isfile(path):
        continue
    reader = deb822 if path.endswith(".sources") else one_line
    for uris, suites, components in reader(path):
        if suite in suites and "main" in components:
            for uri in uris:
                if uri.startswith(usable):
                    print(uri)
                    sys.exit(0)
sys.exit(1)
EOF
}

started=$(date +%s)
work=$(realpath -m "${1:-build-package}")
[ "$(id -u)" -eq 0 ] || skip "needs root to make a Debian root (run as root)"
for tool in debootstrap dpkg-buildpackage lintian chroot unshare python3 wget; do
  command -v "$tool" >/dev/null || skip "$tool is missing (tools/install-deps.sh installs it)"
done
unshare --mount --propagation private true 2>/dev/null || skip "cannot make a mount namespace"

# The mirror this machine's apt uses for the Debian 12 suite, as its sources name it; the test
# knows no address of its own.
mirror=$(apt_mirror bookworm) ||
  skip "apt's sources name no mirror for bookworm with 'main' (${apt_sources_dir}/sources.list, sources.list.d/*.list, *.sources)"
wget -q -T 20 -t 2 -O /dev/null "${mirror%/}/dists/bookworm/Release" ||
  skip "no network: cannot reach ${mirror}"

project_version=$(sed -n 's/^project(tarquelonvist VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)

step "building the package"
mkdir -p "$work"
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" tools/build-deb.sh "$work/deb" > "$work/build-deb.log" 2>&1 ||
  { tail -n 60 "$work/build-deb.log" >&2; fail "the package did not build cleanly (see $work/build-deb.log)"; }
sed -n '/^build-deb: lintian$/,$p' "$work/build-deb.log"
deb=$(ls "$work"/deb/tarquelonvist_*.deb)

emulator=$source_dir/build/tools/display-emulator
[ -x "$emulator" ] || emulator=$(ls "$work"/deb/src/obj-*/tools/display-emulator)

step "debootstrap --variant=minbase bookworm from $mirror"
rm -rf "$work/root"
mkdir -p "$work/debs"
debootstrap --variant=minbase --cache-dir="$work/debs" bookworm "$work/root" "$mirror" \
  > "$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log" >&2; fail "debootstrap failed (see $work/debootstrap.log)"; }

unshare --mount --propagation private -- "$script" --inside "$work" "$deb" "$emulator" \
  "$project_version" 6
echo "package test passed in $(( $(date +%s) - started )) s"
