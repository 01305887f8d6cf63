#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine: install, then the presets'
# workflows (CMakePresets.json): both Windows modules; the native tree with
# every test (the modules under Wine too, when this machine has a Wine that
# runs them); the same again under the address and undefined-behaviour
# sanitizers; each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --workflow --preset win32
cmake --workflow --preset win64

# Each Windows module is also loaded by a Windows loader (Wine) and compared
# with the native build, when that Wine can be had on this machine; the
# native-ci preset takes the choice from the environment.
if setup=$(scripts/wine-setup.sh | tee /dev/stderr); then
  export KEST_WINE=ON KEST_WINE_SKIPPED=
else
  export KEST_WINE=OFF
  KEST_WINE_SKIPPED=$(printf '%s\n' "$setup" | sed -n 's/^Wine tests skipped: //p' | tail -n 1)
  export KEST_WINE_SKIPPED
  echo "The 32-bit Wine tests will not run: kest_output.auo is checked natively only."
fi
if scripts/wine-setup.sh win64; then
  export KEST_WINE64=ON
else
  export KEST_WINE64=OFF
  echo "The 64-bit Wine tests will not run: kest_output.auo2 is checked natively only."
fi
cmake --workflow --preset native-ci

cmake --workflow --preset asan
cmake --workflow --preset fuzz
