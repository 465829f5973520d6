#!/bin/sh
# netns-run.sh [--loopback-dns] COMMAND... runs COMMAND in a private network namespace
# where only the loopback interface exists (and is up), so servers may take any port, 80
# included (also as an unprivileged user: the namespace's own setting, nothing outside
# changes), and nothing can reach another machine. Root gets a plain network namespace;
# other users get one inside a user namespace, and COMMAND still runs as them. Exits 77
# when the system allows neither, so that a test using it is reported as skipped, never
# passed.
# --loopback-dns adds a mount namespace in which names are looked up in /etc/hosts and
# then asked of a name server on 127.0.0.1:53 alone (loopback-dns/), for a test that
# serves or watches DNS itself.
dns=
mount_option=
if [ "${1:-}" = "--loopback-dns" ]; then
    shift
    dns=$(dirname "$(readlink -f "$0")")/loopback-dns
    mount_option=--mount
fi
if [ "$#" -eq 0 ]; then
    echo "usage: $0 [--loopback-dns] COMMAND..." >&2
    exit 2
fi

if [ "$(id -u)" -eq 0 ]; then
    in_namespace() { exec unshare --net $mount_option "$@"; }
else
    # Mapped to root, the caller may bring lo up; a nested user namespace maps them back.
    in_namespace() { exec unshare --map-root-user --net $mount_option "$@"; }
    set -- unshare --user "--map-user=$(id -u)" "--map-group=$(id -g)" -- "$@"
fi

if ! why=$(in_namespace true 2>&1); then
    echo "netns-run.sh: no private network namespace for $(id -un): $why" >&2
    exit 77
fi

# shellcheck disable=SC2016 # "$@" is expanded by the inner shell
in_namespace sh -c 'dns=$1 && shift &&
    { [ -z "$dns" ] || { mount --bind "$dns/resolv.conf" /etc/resolv.conf &&
        mount --bind "$dns/nsswitch.conf" /etc/nsswitch.conf; }; } &&
    ip link set lo up && echo 0 >/proc/sys/net/ipv4/ip_unprivileged_port_start &&
    exec "$@"' netns-run "$dns" "$@"
