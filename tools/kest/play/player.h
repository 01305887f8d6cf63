// The player's window: a PlaySource shown as the player shows it, scaled by
// a whole factor, in step with its sound, and the keys ffplay's users know.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "movie/player_screen.h"
#include "play/play_source.h"

namespace kest::tool {

struct PlayerOptions {
    int32_t scale = 0;       // the window's whole factor; 0: the largest that fits the display
    bool smooth = false;     // filter when scaling instead of repeating pixels
    bool fullscreen = false;
    int32_t volume = 100;    // percent
    bool overlay = false;    // the frame number, time and formats over the picture
    // The keys w and e: save the settings as a blob, or as the export's
    // command line; each returns the line the overlay shows.
    std::function<std::string(const OutputSettings&)> saveSettings;
    std::function<std::string(const OutputSettings&)> saveCommand;
    // Told once, at the start, when there is no sound device and why.
    std::function<void(const std::string&)> noSound;
};

// For tests: told of each frame as it is shown, with the window's pixels
// when `pixels` is set (the picture alone, without the overlay); and once a
// turn of the player's loop.
struct PlayerHooks {
    void* user = nullptr;
    bool pixels = false;
    void (*frameShown)(void* user, int64_t frame, const RgbImage& window) = nullptr;
    void (*turn)(void* user) = nullptr;
};

struct PlayerSummary {
    int64_t shown = 0;    // frames drawn
    int64_t dropped = 0;  // frames passed by without being drawn: they came late
    int64_t lastFrame = -1;
    bool quit = false;    // the user ended it before the end
    bool soundDevice = false;
    std::string soundProblem;  // why there was no sound device
    double seconds = 0;   // wall-clock time the window was open
};

// Why no window can be opened here (no display), or empty.
std::string NoDisplayReason();

// Plays `source` until its end or until the user quits. Throws ToolError
// when the window cannot be opened or the source fails.
PlayerSummary RunPlayer(PlaySource& source, const PlayerOptions& options, const PlayerHooks* hooks = nullptr);

}  // namespace kest::tool
