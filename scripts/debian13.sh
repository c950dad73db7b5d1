#!/usr/bin/env bash
# A Debian 13 (trixie) root, kept between runs on this machine, in which the
# Linux tests run on a Debian 12 host (./test.sh does so).
#   scripts/debian13.sh make          makes the root where it is missing or
#                                     unfinished, and installs in it what
#                                     the tests need (scripts/deps.sh linux-test)
#   scripts/debian13.sh run CMD ...   that, then runs CMD in the root, as the
#                                     caller (root or not), in the folder it
#                                     was called from, which is in this tree
#   scripts/debian13.sh remove        removes the root
#   scripts/debian13.sh where         prints where the root is
# The root is VELLORAN_DEBIAN13_ROOT, /var/cache/velloran/debian13 unless
# set; debootstrap fetches it from VELLORAN_DEBIAN_MIRROR
# (http://deb.debian.org/debian unless set). It counts as made only once its
# stamp is finished, last: a root whose stamp is unfinished (a make that was
# interrupted), more than 30 days old or of an older version of this script
# is made afresh; a folder without the stamp is left alone. Run by an ordinary user it asks
# sudo, as scripts/deps.sh does, and runs CMD as that user.
# CMD sees the root's own /run, this machine's /tmp, /dev and resolv.conf,
# and this tree (and ../shared beside it) at the same paths as here, in a
# mount namespace of its own: nothing stays mounted on the host.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
tree=$PWD
root=${VELLORAN_DEBIAN13_ROOT:-/var/cache/velloran/debian13}
mirror=${VELLORAN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# What the stamp holds: a root made from another mirror, or by an older
# version of this script, is made afresh.
made="velloran debian13 root 1: trixie $mirror"
stamp="$root/.velloran-root"
lock="$root.lock"

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit "${1:-2}"
}

# The caller's user, when the command is not to run as root: --user UID is
# what this script passes itself through sudo.
user=
if [ "${1:-}" = --user ]; then
    user=$2
    shift 2
fi
command=${1:-}
[ $# -eq 0 ] || shift
case "$command" in
    make|remove|where) [ $# -eq 0 ] || usage ;;
    run) [ $# -gt 0 ] || usage ;;
    __mounted) ;;
    -h|--help) usage 0 ;;
    *) usage ;;
esac
if [ "$command" = where ]; then
    echo "$root"
    exit 0
fi
case "$root" in
    /*/*) ;;
    *) echo "debian13.sh: VELLORAN_DEBIAN13_ROOT must be an absolute path below a folder: $root" >&2; exit 2 ;;
esac
if [ "$command" = run ]; then
    case "$caller/" in
        "$tree"/*) ;;
        *) echo "debian13.sh: run it from inside $tree: the root sees only that" >&2; exit 2 ;;
    esac
fi
# The settings that steer the tests (VELLORAN_*), CI, TERM and apt's
# DEBIAN_FRONTEND go into the root; sudo would drop them on the way.
keep=()
while IFS='=' read -r -d '' name value; do
    case "$name" in
        VELLORAN_*|CI|TERM|DEBIAN_FRONTEND) keep+=("$name=$value") ;;
    esac
done < /proc/self/environ
if [ "$(id -u)" -ne 0 ]; then
    cd "$caller"
    exec sudo env "${keep[@]}" "$tree/scripts/debian13.sh" --user "$(id -u)" "$command" "$@"
fi
[ -n "$user" ] || user=0
case "$user" in *[!0-9]*) echo "debian13.sh: --user takes a number" >&2; exit 2 ;; esac

if [ "$command" = __mounted ]; then
    # Inside the mount namespace unshare made: the mounts go when the last
    # process in it ends.
    for dir in proc sys dev run tmp; do mkdir -p "$root/$dir"; done
    mount -t proc proc "$root/proc" 2>/dev/null || mount --rbind /proc "$root/proc"
    mount --rbind /sys "$root/sys"
    # /dev with its /dev/pts and /dev/shm.
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs "$root/run"
    mkdir -p "$root/run/lock"
    chmod 1777 "$root/run/lock"
    # The host's /tmp: the tests' X servers find their display numbers by the
    # lock files there, and their sockets share the host's network
    # namespace, so a /tmp of the root's own would hand out numbers in use.
    mount --rbind /tmp "$root/tmp"
    resolv=$(readlink -f /etc/resolv.conf)
    if [ -f "$resolv" ]; then
        rm -f "$root/etc/resolv.conf"
        touch "$root/etc/resolv.conf"
        mount --bind "$resolv" "$root/etc/resolv.conf"
    fi
    # The tree and ../shared beside it at the same paths, so that build
    # folders and the paths in them mean the same inside and out.
    for dir in "$tree" "$(dirname "$tree")/shared"; do
        [ -d "$dir" ] || continue
        mkdir -p "$root$dir"
        mount --rbind "$dir" "$root$dir"
    done
    cwd=$1
    shift
    # A plain environment, as on a login, with the settings kept above.
    env=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "${keep[@]}")
    if [ "$user" -eq 0 ]; then
        exec chroot "$root" env -i "${env[@]}" HOME=/root USER=root LOGNAME=root sh -c 'cd "$1" && shift && exec "$@"' sh "$cwd" "$@"
    fi
    name=$(chroot "$root" getent passwd "$user" | cut -d: -f1)
    home=$(chroot "$root" getent passwd "$user" | cut -d: -f6)
    exec chroot --userspec="$user:$(chroot "$root" id -g "$user")" "$root" \
        env -i "${env[@]}" HOME="$home" USER="$name" LOGNAME="$name" \
        sh -c 'cd "$1" && shift && exec "$@"' sh "$cwd" "$@"
fi

mkdir -p "$(dirname "$root")"
# Removes the root, only where this script made it (its stamp is there,
# whole or not yet) or where nothing is: any other folder is someone's own.
clear_root() {
    if [ -e "$root" ] && [ ! -f "$stamp" ] && [ -n "$(ls -A "$root")" ]; then
        echo "debian13.sh: $root is not a root this script made; remove it yourself, or set VELLORAN_DEBIAN13_ROOT" >&2
        exit 1
    fi
    rm -rf --one-file-system "$root"
}

# Runs CMD in the root, as root, with only its own mounts (deps.sh, apt).
inroot() {
    chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 "$@"
}

if [ "$command" = remove ]; then
    exec 9> "$lock"
    flock -x -n 9 || { echo "Waiting for the other runs in $root to end"; flock -x 9; }
    # A root whose mounts are still there (a run going on in another
    # namespace does not show here) is never removed through them.
    if grep -q " $root/" /proc/self/mountinfo; then
        echo "debian13.sh: something is mounted under $root; not removing it" >&2
        exit 1
    fi
    clear_root
    echo "Removed $root"
    exit 0
fi

# Making or removing the root holds its lock alone; everything else shares
# it (installing packages waits on apt's own lock), so that no run has the
# root made afresh or removed under it.
# A root older than 30 days is made afresh too, so that it stays what a
# Debian 13 installed today would be, point release and security updates
# included.
made_here() {
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$made" ] && [ -n "$(find "$stamp" -mtime -30)" ] &&
        inroot /bin/true 2> /dev/null
}
exec 9> "$lock"
flock -s 9
if ! made_here; then
    flock -u 9
    flock -x -n 9 || { echo "Waiting for the other runs in $root to end"; flock -x 9; }
fi
if ! made_here; then
    clear_root
    echo "Making a Debian 13 root in $root (debootstrap trixie from $mirror)"
    started=$SECONDS
    "$tree/scripts/deps.sh" debian13-root
    # The stamp is there from the start, unfinished, so that a make that is
    # interrupted leaves a folder this script knows as its own.
    mkdir -p "$root"
    echo unfinished > "$stamp"
    # In a mount namespace of its own, so that the /proc and /sys it mounts
    # in the root go with it, even when it is interrupted.
    unshare -m --propagation private debootstrap trixie "$root" "$mirror" 9>&-
    # The suites a Debian 13 installed today has: its point release's
    # updates and the security archive.
    rm -f "$root/etc/apt/sources.list"
    security=${VELLORAN_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
    cat > "$root/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    # The downloaded packages are not kept: only the lists, which apt needs
    # to resolve what the tests install.
    echo 'Binary::apt::APT::Keep-Downloaded-Packages "false";' > "$root/etc/apt/apt.conf.d/90velloran"
    # Up to date with those, as such a Debian 13 would be.
    DEBIAN_FRONTEND=noninteractive unshare -m --propagation private "$tree/scripts/debian13.sh" \
        --user 0 __mounted "$tree" sh -c 'apt-get update -q && apt-get upgrade -y -q' 9>&-
    inroot apt-get clean
    echo "$made" > "$stamp"
    echo "Made $root in $((SECONDS - started)) s"
fi
flock -s 9

# A dpkg interrupted in an earlier run is finished before anything else.
if [ -n "$(inroot dpkg --audit)" ]; then
    inroot dpkg --configure -a
fi
# The tree's own list for Debian 13: only what is missing is installed.
unshare -m --propagation private "$tree/scripts/debian13.sh" --user 0 __mounted "$tree" \
    "$tree/scripts/deps.sh" linux-test 9>&-
inroot apt-get clean
if [ "$user" -ne 0 ] && ! inroot getent passwd "$user" > /dev/null; then
    # The caller, under the same number and name as on the host, with the
    # same home folder path (which the root does not share).
    IFS=: read -r name _ _ gid _ home _ < <(getent passwd "$user")
    inroot getent group "$gid" > /dev/null || inroot groupadd --gid "$gid" "$(getent group "$gid" | cut -d: -f1)"
    inroot useradd --no-create-home --uid "$user" --gid "$gid" --home-dir "$home" --shell /bin/bash "$name"
    mkdir -p "$root$home"
    chown "$user:$gid" "$root$home"
fi
[ "$command" = run ] || exit 0

# This script holds the lock until the command ends; the command and what
# it leaves running do not, so that a process left behind never keeps the
# root from being made afresh or removed.
unshare -m --propagation private "$tree/scripts/debian13.sh" --user "$user" __mounted "$caller" "$@" 9>&-
