#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are not installed yet:
# those of the groups named ([game], [sim], [test]), or of all groups when none is named.
#   tools/install-deps.sh game    what building and running the game needs (make run)
#   tools/install-deps.sh game sim   and what the simulator adds (make sim)
#   tools/install-deps.sh         everything (make test)
#   tools/install-deps.sh --list [GROUP...]   prints the groups' packages, installs nothing
# Uses sudo when not run as root; does nothing when everything is there already.
set -euo pipefail
list="$(dirname "$0")/debian-packages.txt"
only_list=false
if [ "${1:-}" = "--list" ]; then
    only_list=true
    shift
fi
groups=" $* "
known=" $(sed -n 's/^\[\([a-z]*\)\].*$/\1/p' "$list" | tr '\n' ' ') "
for group in "$@"; do
    if [[ "$known" != *" $group "* ]]; then
        echo "install-deps.sh: no group [$group] in $list; its groups:$known" >&2
        exit 2
    fi
done
group=""
missing=()
while read -r pkg || [ -n "$pkg" ]; do  # a last line without a line break counts too
    pkg="${pkg%%#*}"
    pkg="${pkg//[[:space:]]/}"
    if [[ "$pkg" =~ ^\[([a-z]+)\]$ ]]; then
        group="${BASH_REMATCH[1]}"
        continue
    fi
    [ -n "$pkg" ] || continue
    [ $# -eq 0 ] || [[ "$groups" == *" $group "* ]] || continue
    if $only_list; then
        echo "$pkg"
        continue
    fi
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
done <"$list"
[ ${#missing[@]} -gt 0 ] || exit 0
echo "Installing missing Debian packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
