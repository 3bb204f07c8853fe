#!/usr/bin/env bash
# Builds Allegro 4.4's library, static, with AddressSanitizer and libFuzzer's
# coverage, from Debian's source package allegro4.4, into DIR (a cache: done
# once). The system's Allegro is not instrumented, so without this the image
# target's sanitizer would not see Allegro's own writes.
#   fuzz/build-allegro.sh DIR   ->  DIR/build/lib/liballeg.a, headers in
#                                   DIR/source/include and DIR/build/include
# The source comes through apt with a private configuration: the machine's
# package sources as deb-src entries, lists kept in DIR, so nothing of the
# system's apt set-up changes.
set -euo pipefail
dir=$(realpath -m "${1:?usage: $0 DIR}")
jobs=${JOBS:-$(nproc)}
[ -f "$dir/build/lib/liballeg.a" ] && [ -f "$dir/done" ] && exit 0

apt="$dir/apt"
mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$dir/download"
: >"$apt/sources.list"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$list" >>"$apt/sources.list"
done
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] && sed 's/^Types:.*$/Types: deb-src/' "$sources" >"$apt/sources.list.d/$(basename "$sources")"
done
cat >"$apt/apt.conf" <<CONF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
CONF
export APT_CONFIG="$apt/apt.conf"
apt-get update -qq
cd "$dir/download"
# Only the upstream tarball is needed; a mirror may lack Debian's part.
apt-get source --download-only -qq allegro4.4 || true
first() {  # the first of the files matched, or nothing
    for file in "$@"; do
        [ -f "$file" ] && echo "$file" && return
    done
    return 0
}
dsc=$(first allegro4.4_*.dsc)
orig=$(first allegro4.4_*.orig.tar.*)
# The tarball as the signed description lists it.
[ -n "$dsc" ] || { echo "build-allegro.sh: apt fetched no allegro4.4 source package" >&2; exit 1; }
want=$(awk -v f="$orig" '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on && $3 == f {print $1}' "$dsc")
if [ -z "$orig" ] || [ -z "$want" ] || [ "$(sha256sum "$orig" | cut -d' ' -f1)" != "$want" ]; then
    echo "build-allegro.sh: no upstream tarball of allegro4.4 that matches ${dsc:-its .dsc}" >&2
    exit 1
fi

rm -rf "$dir/source" "$dir/build"
mkdir -p "$dir/source" "$dir/build"
tar -xf "$orig" -C "$dir/source" --strip-components=1
debian=$(first allegro4.4_*.debian.tar.*)
if [ -n "$debian" ]; then  # Debian's patches, as the system's library has them
    tar -xf "$debian" -C "$dir/source"
    if [ -f "$dir/source/debian/patches/series" ]; then
        while read -r patch _; do
            case "$patch" in "" | "#"*) continue ;; esac
            patch -d "$dir/source" -p1 -s <"$dir/source/debian/patches/$patch"
        done <"$dir/source/debian/patches/series"
    fi
else
    echo "build-allegro.sh: Debian's patches are not available; building the upstream source" >&2
fi

# The library alone: no drivers but the system-less one, no add-ons or programs.
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address -fsanitize=fuzzer-no-link -w"
off=""
for option in WANT_X11 WANT_OSS WANT_ALSA WANT_JACK WANT_SGIAUDIO WANT_MODULES WANT_ALLEGROGL \
    WANT_LOADPNG WANT_LOGG WANT_JPGALLEG WANT_EXAMPLES WANT_TOOLS WANT_TESTS WANT_DOCS \
    WANT_LINUX_CONSOLE SHARED; do
    off="$off -D$option=off"
done
# shellcheck disable=SC2086
CC=clang CFLAGS="$flags" cmake -S "$dir/source" -B "$dir/build" -DCMAKE_BUILD_TYPE=None $off \
    -Wno-dev >"$dir/build/configure.log"
cmake --build "$dir/build" --target allegro -j "$jobs" >"$dir/build/build.log"
touch "$dir/done"
