#!/usr/bin/env bash
# The Debian packages as a desk gets them: built from this tree by scripts/package (lintian
# without errors), unpacked into a scratch root with dpkg -x, and the unpacked programs run from
# there with no library path of ours: the demo database, a screenshot of the module's window, the
# daemon's and the admin tool's own commands. Every library of ours that the programs load must
# come from the scratch root, found through their RUNPATH and the host framework's own folder.
#   installed_packages_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$source_dir/scripts/package" --build-dir "$build_dir" --output "$work/debs" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log" >&2; fail "scripts/package (or lintian) failed"; }
cat "$work/package.log"

root="$work/root"
mkdir -p "$root"
for deb in brovan brovan-common brovan-server; do
    file=$(ls "$work/debs/${deb}"_*.deb 2>/dev/null) || fail "no package $deb"
    dpkg-deb -x "$file" "$root"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
private="$root/usr/lib/$multiarch/brovan"

# ---- The layout.
for path in usr/bin/brovan usr/bin/brovan-server usr/bin/brovan-admin \
    "usr/lib/$multiarch/brovan/RArEzadu.vqmx" "usr/lib/$multiarch/brovan/libbrovanhost.so" \
    "usr/lib/$multiarch/brovan/libbrovanserver.so" "usr/lib/$multiarch/brovan/libbrovanremote.so" \
    "usr/lib/$multiarch/brovan/libbrovanwire.so" usr/share/applications/brovan.desktop \
    usr/share/icons/hicolor/scalable/apps/brovan.svg usr/share/man/man1/brovan.1.gz \
    usr/share/man/man8/brovan-server.8.gz usr/share/man/man8/brovan-admin.8.gz \
    lib/systemd/system/brovan-server.service usr/lib/sysusers.d/brovan-server.conf etc/brovan/server.conf \
    usr/share/brovan/translations/brovan_es.qm; do
    [[ -f "$root/$path" ]] || fail "$path is not in the packages"
done
dpkg-deb --ctrl-tarfile "$work"/debs/brovan-server_*.deb | tar -xO ./conffiles | grep -qx /etc/brovan/server.conf ||
    fail "/etc/brovan/server.conf is not a conffile"
for deb in "$work"/debs/*.deb; do
    dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || fail "$(basename "$deb"): no dependencies from dpkg-shlibdeps"
done
# RUNPATHs relative to the files themselves, never a folder of the build.
for elf in "$root"/usr/bin/brovan* "$private"/*; do
    runpath=$(readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    case "$runpath" in
    '$ORIGIN' | '$ORIGIN/../lib/'"$multiarch"'/brovan') ;;
    *) fail "$(basename "$elf") has RUNPATH '$runpath'" ;;
    esac
done

# ---- The unpacked programs, in a clean environment of their own.
run() {
    env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
        XDG_CONFIG_DIRS="$work/xdg" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 "$@"
}
mkdir -p "$work/home" "$work/data" "$work/config" "$work/xdg"
mkdir -m 700 "$work/runtime"

run "$root/usr/bin/brovan" --version | grep -q '^brovan ' || fail "brovan --version"
# Translations come from the installed data folder first: a language added there as one file
# (here Spanish under another name) is spoken.
cp "$root/usr/share/brovan/translations/brovan_es.qm" "$root/usr/share/brovan/translations/brovan_pt.qm"
run BROVAN_LANGUAGE=pt "$root/usr/bin/brovan" --help | grep -q 'El usuario que inicia la sesión' ||
    fail "brovan does not read the translations of $root/usr/share/brovan/translations"
run "$root/usr/bin/brovan" --create-database "$work/demo.sqlite" --demo >"$work/create.out" ||
    fail "brovan --create-database --demo: $(cat "$work/create.out")"
password=$(sed -n 's/^Demo user DEMO, password: //p' "$work/create.out")
[[ -n "$password" ]] || fail "no demo password line in: $(cat "$work/create.out")"
(umask 077 && printf '%s\n' "$password" >"$work/demo.password")

# LD_DEBUG lists every library the loader opens, dlopen included.
run LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$root/usr/bin/brovan" --server "$work/demo.sqlite" --user DEMO \
    --company 1 --password-file "$work/demo.password" --screenshot "$work/shot.png" 2>"$work/shot.err" ||
    fail "brovan --screenshot: $(cat "$work/shot.err")"
[[ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] || fail "the screenshot is not a PNG"
loaded=$(cat "$work"/ld.* | sed -n 's/.*calling init: \(.*\)$/\1/p' | xargs -r realpath -m | sort -u)
for library in RArEzadu.vqmx libbrovanhost.so libbrovanserver.so; do
    where=$(grep "/$library\$" <<<"$loaded" || true)
    [[ "$where" == "$private/$library" ]] || fail "$library loaded from '${where:-nowhere}', not from $private"
done
if grep -v "^$root/" <<<"$loaded" | grep -q brovan; then
    fail "a library of ours came from outside the scratch root: $(grep -v "^$root/" <<<"$loaded" | grep brovan)"
fi

run "$root/usr/bin/brovan-server" --init-tls "$work/tls" --name desk.example >/dev/null || fail "brovan-server --init-tls"
[[ -f "$work/tls/server.pem" && -f "$work/tls/ca.pem" ]] || fail "brovan-server --init-tls wrote no certificate"
run "$root/usr/bin/brovan-admin" --database "$work/demo.sqlite" list-users | grep -q DEMO || fail "brovan-admin list-users"
echo "packages unpacked and run from $root"
