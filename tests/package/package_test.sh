#!/usr/bin/env bash
# package_test.sh BUILD_DIR VERSION [HELPER...]
# Packs the build, then checks the package as a user's machine would meet it: its name, fields
# and files, lintian and the desktop validators, and the unpacked program starting on a fresh
# data folder and finding its helpers and data under the unpacked tree.
set -uo pipefail
build=$1 version=$2
shift 2
helpers=("$@")

work=$(mktemp -d /tmp/xd-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

# --- the package
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
deb="$work/out/xuediao_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  ls "$work/out" >&2
  echo "FAIL: no $(basename "$deb")" >&2
  exit 1
fi

depends=$(dpkg-deb -f "$deb" Depends)
for dependency in fonts-noto-cjk qt6-image-formats-plugins libqt6core6 libqt6widgets6 libcurl4; do
  [[ ", $depends," == *", $dependency "* || ", $depends," == *", $dependency,"* ]] ||
    fail "Depends lacks $dependency: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
check "usr/bin/xuediao is not an executable" test -x "$usr/bin/xuediao"
for helper in "${helpers[@]}"; do
  check "helper $helper is not installed in usr/lib/xuediao" test -x "$usr/lib/xuediao/$helper"
done
installed_helpers=$(find "$usr/lib/xuediao" -type f -printf '%f\n' 2>/dev/null | sort)
expected_helpers=$(printf '%s\n' "${helpers[@]}" | sed '/^$/d' | sort)
[ "$installed_helpers" = "$expected_helpers" ] ||
  fail "usr/lib/xuediao holds [$installed_helpers], expected [$expected_helpers]"
bundled=$(find "$root" -name '*.so*' -o -name '*.a' -o -name '*.ttf' -o -name '*.ttc' -o -name '*.otf')
[ -z "$bundled" ] || fail "libraries or fonts bundled: $bundled"

desktop="$usr/share/applications/xuediao.desktop"
metainfo=$(find "$usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
check "no desktop entry" test -f "$desktop"
check "no metainfo" test -n "$metainfo"
grep -qx 'Name\[zh_CN\]=雪貂发单软件' "$desktop" || fail "the desktop entry has no Chinese name"
grep -qx 'Icon=xuediao' "$desktop" || fail "the desktop entry names no xuediao icon"
for size in 16 22 24 32 48 64 128 256; do
  icon="$usr/share/icons/hicolor/${size}x${size}/apps/xuediao.png"
  if [ ! -f "$icon" ]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  dimensions=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dimensions" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dimensions"
done

echo "--- lintian"
lintian --fail-on error "$deb" >"$work/lintian" 2>&1
status=$?
grep -v 'running with root privileges' "$work/lintian"
[ "$status" -eq 0 ] || fail "lintian reports errors"
echo "--- desktop-file-validate"
check "desktop-file-validate" desktop-file-validate "$desktop"
echo "--- appstreamcli validate"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"

# --- the unpacked program on a fresh data folder. A marker in the installed tutorial page shows
# that the program read its data from the unpacked tree, not from its built-in copy.
marker="<!-- read from the installed data folder -->"
echo "$marker" >>"$usr/share/xuediao/app/tutorial/name.html"
before=$(cd "$root" && find . -printf '%p %s %T@\n' | sort)
home="$work/home"
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u XUEDIAO_ROOT HOME="$home" XDG_DATA_HOME="$home/data" \
     XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
     QT_QPA_PLATFORM=offscreen "$usr/bin/xuediao" --check-install >"$work/report" 2>"$work/stderr"; then
  cat "$work/stderr" >&2
  fail "the unpacked program did not start"
fi
echo "--- xuediao --check-install"
shown=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/xuediao" --version)
[ "$shown" = "xuediao $version" ] || fail "xuediao --version shows '$shown', the package is $version"
cat "$work/report"

value() { sed -n "s/^$1: //p" "$work/report"; }
folder="$home/data/xuediao"
[ "$(value installed)" = yes ] || fail "the unpacked program does not see itself installed"
[ "$(value 'program folder')" = "$folder" ] || fail "program folder is not $folder"
[ "$(value helpers)" = "$usr/lib/xuediao" ] || fail "helpers are not looked for in $usr/lib/xuediao"
for helper in "${helpers[@]}"; do
  grep -qx "helper: $usr/lib/xuediao/$helper" "$work/report" || fail "helper $helper not found"
done
[ "$(value data)" = "$usr/share/xuediao" ] || fail "data is not read from $usr/share/xuediao"
resources=$(value resource)
[ -n "$resources" ] || fail "no data file reported"
while read -r name file; do
  [ -z "$name" ] || [[ "$file" == "$usr/share/xuediao/"* ]] || fail "$name comes from $file"
done <<<"$resources"

for sub in config cache/api cache/images cache/cf RUdiz html; do
  check "$sub was not laid out in the program folder" test -d "$folder/$sub"
done
check "no config/services.ini" test -f "$folder/config/services.ini"
# The helpers the program starts from its folder are links to the installed ones.
for link in "$folder"/RUdiz/*; do
  [ -L "$link" ] || continue
  target=$(readlink "$link")
  [[ "$target" == "$usr/lib/xuediao/"* && -x "$target" ]] || fail "$(basename "$link") leads to $target"
done
if [[ " ${helpers[*]} " == *" xuediao-login "* ]]; then
  check "RUdiz/RudozurAzeza is no link to the login helper" test -L "$folder/RUdiz/RudozurAzeza"
fi
grep -qF "$marker" "$folder/html/name.html" 2>/dev/null || fail "html/name.html is not the installed tutorial page"
after=$(cd "$root" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the program wrote into its installed tree: $(diff <(echo "$before") <(echo "$after"))"

# --- the systemd user units of --service
units="$usr/lib/systemd/user"
for unit in xuediao.service xuediao@.service; do
  check "no $unit in usr/lib/systemd/user" test -f "$units/$unit"
done
grep -qx 'ExecStart=/usr/bin/xuediao --service' "$units/xuediao.service" ||
  fail "xuediao.service does not start xuediao --service"
grep -qx 'ExecStart=/usr/bin/xuediao --service --root %h/xuediao/%I' "$units/xuediao@.service" ||
  fail "xuediao@.service does not start xuediao --service on its instance's folder"
# Checked as installed, but starting the unpacked program (the real path does not exist here),
# and the template as one of its instances.
checked="$work/units"
mkdir -p "$checked" "$work/units-runtime"
chmod 700 "$work/units-runtime"
sed "s|/usr/bin/xuediao|$usr/bin/xuediao|" "$units/xuediao.service" >"$checked/xuediao.service"
sed "s|/usr/bin/xuediao|$usr/bin/xuediao|" "$units/xuediao@.service" >"$checked/xuediao@shop1.service"
if command -v systemd-analyze >/dev/null; then
  echo "--- systemd-analyze verify --user"
  # It ends with 0 even for a key it ignores: any word from it is a fault.
  said=$(XDG_RUNTIME_DIR="$work/units-runtime" systemd-analyze verify --user --man=no \
         "$checked/xuediao.service" "$checked/xuediao@shop1.service" 2>&1)
  [ -z "$said" ] || fail "systemd-analyze verify: $said"
else
  for unit in "$checked"/*.service; do
    awk '/^[[:space:]]*([#;]|$)/ { next }
         /^\[(Unit|Service|Install)\]$/ { section = $0; next }
         section == "" || !/^[A-Za-z]+=/ { print FILENAME ":" FNR ": " $0; bad = 1 }
         /^ExecStart=/ { start = 1 }
         END { exit bad || !start }' "$unit" || fail "$(basename "$unit") does not parse as a unit file"
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "package test: $failures failure(s)" >&2
  exit 1
fi
echo "package test: $(basename "$deb") passed"
