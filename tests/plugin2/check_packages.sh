#!/usr/bin/env bash
# What a user downloads: the 64-bit package as the editor installs it and
# the 32-bit module's zip, each with its read-me.
#   check_packages.sh AU2PKG.zip AUO.zip KEST_OUTPUT.auo2 KEST_OUTPUT.auo
#
# The editor's package rules, each checked below:
# - package.ini's id is optional and defaults to the zip's name; a package
#   with the same id is uninstalled before it is installed. Ours states the
#   id, the zip's name, so that a download the browser renamed
#   ("kest_output (1).au2pkg.zip") still replaces the installed version
#   instead of going in beside it, and keeps it from version to version.
# - Only the folders Plugin Script Language Alias Figure Transition Preset
#   Default are unpacked; files at the root may be there for the user and
#   are not installed. Anything in another folder would silently be lost.
# - uninstallSubFolderFile=1 removes files in sub-folders at uninstall. Ours
#   leaves it unset: the defaults file, which the module writes beside itself
#   in Plugin\, is no package file and must outlive the uninstall that every
#   update begins with.
set -euo pipefail
pkg=$1 auo=$2
for z in "$pkg" "$auo"; do [ -f "$z" ] || { echo "not built: $z"; exit 1; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

list() { cmake -E tar tf "$1" | LC_ALL=C sort | tr '\n' ' '; }
want="Plugin/kest_output.auo2 README-ja.txt config-dialog.png package.ini package.txt reductions.png "
[ "$(list "$pkg")" = "$want" ] || { echo "$pkg holds: $(list "$pkg"); expected: $want"; exit 1; }
want="README-ja.txt config-dialog.png kest_output.auo reductions.png "
[ "$(list "$auo")" = "$want" ] || { echo "$auo holds: $(list "$auo"); expected: $want"; exit 1; }

# Every file in a folder is in one the editor unpacks.
while IFS= read -r entry; do
  case $entry in
  */) ;;
  Plugin/* | Script/* | Language/* | Alias/* | Figure/* | Transition/* | Preset/* | Default/*) ;;
  */*) echo "$pkg: $entry is in a folder the editor does not unpack"; exit 1 ;;
  esac
done < <(cmake -E tar tf "$pkg")

mkdir "$work/pkg" "$work/auo"
(cd "$work/pkg" && cmake -E tar xf "$pkg")
(cd "$work/auo" && cmake -E tar xf "$auo")
ini=$(tr -d '\r' <"$work/pkg/package.ini")
stem=$(basename "$pkg" .au2pkg.zip)
for line in '[package]' "id=$stem" 'name=KEST 出力'; do
  printf '%s\n' "$ini" | grep -xF -- "$line" >/dev/null || { echo "package.ini lacks the line $line"; exit 1; }
done
[ "$stem" = kest_output ] || { echo "the package's id changed to $stem: the installed version would stay beside it"; exit 1; }
printf '%s\n' "$ini" | grep -E '^information=KEST \(KEST-V3\.0/4\.0\) 出力 version [0-9.]+ \(64-bit\)$' >/dev/null ||
  { echo "package.ini has no information line with the version"; exit 1; }
if printf '%s\n' "$ini" | grep -iE '^[[:space:]]*uninstallSubFolderFile[[:space:]]*=[[:space:]]*[^0[:space:]]' >/dev/null; then
  echo "package.ini sets uninstallSubFolderFile: an update would take the user's defaults with it"
  exit 1
fi
# The modules in the zips are the built ones, byte for byte.
cmp "$work/pkg/Plugin/kest_output.auo2" "$3" && cmp "$work/auo/kest_output.auo" "$4"
for readme in "$work/pkg/README-ja.txt" "$work/auo/README-ja.txt"; do
  grep '■ インストール' "$readme" >/dev/null || { echo "no install section in $readme"; exit 1; }
done
# Where the defaults file lies, and that it stays, is the user's to know.
grep -F 'Plugin\kest_output.settings' "$work/pkg/README-ja.txt" >/dev/null ||
  { echo "the read-me does not say where the defaults file is"; exit 1; }
echo "packages hold what they should"
