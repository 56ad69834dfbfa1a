#!/usr/bin/env bash
# Installs Quorvanta for the current user in the layout that updates itself:
#   ~/.local/lib/quorvanta/versions/<version>/   the program and its engine
#   ~/.local/lib/quorvanta/current -> versions/<version>
#   ~/.local/bin/quorvanta                       the launcher
# An update installs the next version beside this one and moves `current`.
# Usage: install.sh [BUILD_DIR]   (default: a fresh release tree, build/install;
#   a BUILD_DIR must be built without the test seams, so build/release is refused)
set -euo pipefail
build="${1:-}"
# A folder named relative to where the command was given, not to the repository.
[[ -n "$build" && "$build" != /* ]] && build="$PWD/$build"
cd "$(dirname "$0")/.."
if [[ -z "$build" ]]; then
  scripts/setup.sh
  build=build/install
  # Never with the test seams: dialogs must be the user's.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANTA_BENCH=OFF \
    -DQUORVANTA_TEST_SEAMS=OFF >/dev/null
  cmake --build "$build" --target quorvanta quorvanta-engine
fi
program="$build/desktop/quorvanta"
engine="$build/engine/host/quorvanta-engine"
for f in "$program" "$engine"; do
  [[ -x "$f" ]] || { echo "install: $f was not built" >&2; exit 1; }
done
# A program built with the test seams lets a file named in its environment answer
# its file dialogs. The seam's variable name is in the program exactly when the
# seam is, so the program itself is asked, whatever its tree's cache says now.
if grep -aq QUORVANTA_TEST_ANSWERS "$program"; then
  echo "install: $program was built with the test seams (QUORVANTA_TEST_SEAMS=ON), which are never installed;" \
    "build without them, or run scripts/install.sh without a folder to build a clean tree." >&2
  exit 1
fi
version=$(sed -n 's/^inline constexpr std::string_view kVersion = "\(.*\)";$/\1/p' desktop/config.h)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+ ]] || { echo "install: no version in desktop/config.h" >&2; exit 1; }

root="$HOME/.local/lib/quorvanta"
bin="$HOME/.local/bin"
mkdir -p "$root/versions" "$bin"
staging=$(mktemp -d "$root/.install-XXXXXX")
chmod 755 "$staging"
trap 'rm -rf "$staging"' EXIT
install -m 755 "$program" "$engine" "$staging/"
sync "$staging"/* "$staging"

target="$root/versions/$version"
if [[ "$(readlink -f "$root/current" 2>/dev/null || true)" == "$(readlink -f "$target" 2>/dev/null || echo none)" ]]; then
  # Reinstalling the version in use: its folder moves aside first.
  rm -rf "$target.old" && mv "$target" "$target.old"
fi
rm -rf "$target"
mv "$staging" "$target"
ln -sfn "versions/$version" "$root/current.new"
mv -T "$root/current.new" "$root/current"
rm -rf "$target.old"
sync "$root"

launcher="$bin/quorvanta"
tmp="$launcher.new"
printf '#!/bin/sh\nexec "$HOME/.local/lib/quorvanta/current/quorvanta" "$@"\n' >"$tmp"
chmod 755 "$tmp"
mv -f "$tmp" "$launcher"
echo "Quorvanta $version installed in $root; start it with $launcher"
case ":$PATH:" in *":$bin:"*) ;; *) echo "(add $bin to PATH to start it as \"quorvanta\")" ;; esac
