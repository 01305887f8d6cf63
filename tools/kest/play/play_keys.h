// What the player's keys do, apart from how the window reports them: the
// keys of ffplay for playing, and those that change a live export's settings.
#pragma once

#include <cstdint>

#include "kest/settings.h"

namespace kest::tool {

enum class PlayKey {
    None,
    Pause,        // space, p
    Back10,       // left
    Forward10,    // right
    Back60,       // down
    Forward60,    // up
    Step,         // . : one frame while paused
    Fullscreen,   // f
    Mute,         // m
    VolumeDown,   // 9
    VolumeUp,     // 0
    Quit,         // q, Esc
    Overlay,      // i
    Reduce1,      // 1-6: the colour reductions in the dialog's order
    Reduce2,
    Reduce3,
    Reduce4,
    Reduce5,
    Reduce6,
    GammaDown,    // g
    GammaUp,      // G
    Intensity,    // b
    Centre,       // c
    Lines,        // l
    Sound,        // a
    SaveSettings, // w
    SaveCommand,  // e
};

// The key for a character typed (shift already applied, so 'G' is not 'g').
PlayKey KeyOfCharacter(char c);

// Applies a settings key to `settings`; false for a key that changes no
// setting. The sound format steps to the next row of the table; the caller
// steps again past a row the export refuses.
bool ChangeSetting(PlayKey key, OutputSettings& settings);

}  // namespace kest::tool
