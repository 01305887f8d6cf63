/*
 * Maps a typed character to a player key, and a settings key to its change in OutputSettings.
 * ChangeSetting returns false for keys that only steer playing, leaving them to the caller.
 */
#include "play/play_keys.h"

#include <algorithm>
#include <cmath>

#include "sound/audio_format.h"

namespace kest::tool {

// The arrow keys have no character, so their PlayKeys never come from here.
PlayKey KeyOfCharacter(char c) {
    switch (c) {
        case ' ': case 'p': return PlayKey::Pause;
        case '.': return PlayKey::Step;
        case 'f': return PlayKey::Fullscreen;
        case 'm': return PlayKey::Mute;
        case '9': return PlayKey::VolumeDown;
        case '0': return PlayKey::VolumeUp;
        case 'q': return PlayKey::Quit;
        case 'i': return PlayKey::Overlay;
        case 'g': return PlayKey::GammaDown;
        case 'G': return PlayKey::GammaUp;
        case 'b': return PlayKey::Intensity;
        case 'c': return PlayKey::Centre;
        case 'l': return PlayKey::Lines;
        case 'a': return PlayKey::Sound;
        case 'w': return PlayKey::SaveSettings;
        case 'e': return PlayKey::SaveCommand;
        default: break;
    }
    // Relies on Reduce1 to Reduce6 following each other in the enum: '3' gives Reduce1 + 2, which
    // is Reduce3.
    if (c >= '1' && c <= '6') return static_cast<PlayKey>(static_cast<int>(PlayKey::Reduce1) + (c - '1'));
    return PlayKey::None;
}

bool ChangeSetting(PlayKey key, OutputSettings& s) {
    if (key >= PlayKey::Reduce1 && key <= PlayKey::Reduce6) {
        // Gives reduceMode 0 to 5.
        s.reduceMode = static_cast<uint16_t>(static_cast<int>(key) - static_cast<int>(PlayKey::Reduce1));
        return true;
    }
    switch (key) {
        case PlayKey::GammaDown:
        case PlayKey::GammaUp: {
            // Tenths, as the dialog offers them, within its 0.1 to 3.0.
            const double tenths = std::round(s.gamma * 10) + (key == PlayKey::GammaUp ? 1 : -1);
            // A gamma of 1.04 rounds to 10 tenths, and GammaUp then makes 1.1; at 3.0 it stays
            // 3.0.
            s.gamma = std::clamp(tenths, 1.0, 30.0) / 10;
            return true;
        }
        case PlayKey::Intensity: s.useIntensityBit = !s.useIntensityBit; return true;
        case PlayKey::Centre: {
            // Off, both ways, across only, down only, and round again.
            const int now = (s.centerHorizontally ? 1 : 0) + (s.centerVertically ? 2 : 0);
            const int next = now == 0 ? 3 : now == 3 ? 1 : now == 1 ? 2 : 0;
            // Bit 1 centres across and bit 2 centres down.
            s.centerHorizontally = next & 1;
            s.centerVertically = next >> 1;
            return true;
        }
        // Steps 0, 1, 2 and back to 0; a value above 2 is taken as 2, so it goes to 0.
        case PlayKey::Lines: s.lineSpacing = static_cast<uint16_t>((std::min<int>(s.lineSpacing, 2) + 1) % 3); return true;
        case PlayKey::Sound:
            // An out-of-range index is clamped first, then stepped; the last row wraps to row 0.
            s.audioFormatIndex = static_cast<int16_t>((std::clamp<int>(s.audioFormatIndex, 0, kAudioFormatCount - 1) + 1) %
                                                      kAudioFormatCount);
            return true;
        default: return false;
    }
}

}  // namespace kest::tool
