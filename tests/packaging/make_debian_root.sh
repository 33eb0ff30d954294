#!/usr/bin/env bash
# Makes a minimal Debian system, as `debootstrap --variant=minbase` leaves it,
# with its package lists fetched, for installing the package in it.
#
# Usage: make_debian_root.sh SUITE DEST
#
# DEST/root is the system. It is made in DEST.partial and moved to DEST only
# once whole, so an interrupted run leaves no half system that looks done. The
# caller keys DEST by the hash of this script: a change here makes it anew.
set -euo pipefail

suite=${1:?usage: make_debian_root.sh SUITE DEST}
dest=${2:?usage: make_debian_root.sh SUITE DEST}
mirror=http://deb.debian.org/debian
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

[ "$(id -u)" -eq 0 ] || { echo "make_debian_root: debootstrap needs root" >&2; exit 1; }
command -v debootstrap >/dev/null || PATH="$PATH:/usr/sbin"
command -v debootstrap >/dev/null || { echo "make_debian_root: debootstrap is not installed" >&2; exit 1; }

partial="$dest.partial"
rm -rf "$partial"
mkdir -p "$partial"
# In a mount namespace of its own, so that whatever debootstrap mounts goes
# away with it, even when it fails half-way.
if ! unshare --mount --propagation private \
  debootstrap --variant=minbase --keyring="$keyring" "$suite" "$partial/root" "$mirror" >"$partial/debootstrap.log" 2>&1; then
  echo "make_debian_root: debootstrap of $suite from $mirror failed (no network or no root?):" >&2
  tail -n 20 "$partial/debootstrap.log" >&2
  tail -n 20 "$partial/root/debootstrap/debootstrap.log" 2>/dev/null >&2 || true
  exit 1
fi

# The lists a freshly installed system has: the release, its updates and
# its security updates.
cat >"$partial/root/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb http://deb.debian.org/debian-security $suite-security main
SOURCES
cp /etc/resolv.conf "$partial/root/etc/resolv.conf"
if ! chroot "$partial/root" apt-get -q update >"$partial/apt-update.log" 2>&1; then
  echo "make_debian_root: apt-get update in the new $suite system failed:" >&2
  tail -n 20 "$partial/apt-update.log" >&2
  exit 1
fi
chroot "$partial/root" apt-get clean
rm -rf "$dest"
mv "$partial" "$dest"
