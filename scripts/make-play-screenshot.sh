#!/usr/bin/env bash
# Regenerates docs/play-window.png, the README's picture of `kest play`: the
# built-in demo clip exported live with planar error diffusion, the overlay
# on, in a window on a virtual display (Xvfb) grabbed by ffmpeg's x11grab.
#
# Usage: scripts/make-play-screenshot.sh [BUILD_DIR]   (default build/native,
# where the kest tool must be built with SDL2)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kest=${1:-$root/build/native}/tools/kest
[[ -x $kest ]] || { echo "missing $kest: build the kest target first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed (Debian: xvfb)" >&2; exit 1; }

work=$(mktemp -d)
xvfb= player=
cleanup() {
  [[ -n $player ]] && kill "$player" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A screen of the window's own size: with no window manager the window
# opens at its top left, so the grab is the window.
Xvfb -displayfd 3 -screen 0 512x512x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
display=:$(cat "$work/display")

DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  "$kest" play --reduce planar-ed --overlay --scale 1 2>"$work/play.log" &
player=$!
# Into the clip's colour bars and gradients, past the start.
sleep 4
ffmpeg -v error -f x11grab -draw_mouse 0 -video_size 512x512 -i "$display" -frames:v 1 -y "$root/docs/play-window.png"
echo "wrote $root/docs/play-window.png"
