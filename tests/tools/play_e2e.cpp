// kest play: the window under SDL's dummy video driver and the sound through
// its disk audio driver, in this process, so that keys go in as SDL events
// and the hooks see each frame as the window shows it; and the command's own
// refusals through the binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "commands/export_command_line.h"
#include "commands/settings_options.h"
#include "tool_runner.h"

#if KEST_HAVE_SDL
#include <SDL.h>

#include "input/media_input.h"
#include "play/live_export.h"
#include "play/movie_play_source.h"
#include "play/player.h"
#endif

namespace kest::testing {
namespace {

// True when part occurs anywhere in text; an empty part always matches, since find of an empty
// string returns 0.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An environment variable set for one scope, as it was afterwards.
class ScopedEnv {
public:
    // The old value is read before the change so the destructor can put it back; a null value
    // unsets the variable for the scope instead of setting it.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // A variable that was unset before goes back to unset. Only name_ is kept as a pointer, so the
    // name must outlive the object, as the string literals used here do.
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A small clip with a picture that changes every frame and a loud tone, so
// that frames and sound differ wherever they are taken from.
std::string MakeClip(const std::string& dir, const std::string& size, int fps, double seconds, bool sound) {
    // Every call in the same directory writes the same clip.mkv, and -y overwrites it. ffv1 video
    // and pcm_s16le sound are lossless, so later exports start from exactly the generated frames
    // and samples.
    const std::string path = dir + "clip.mkv";
    std::vector<std::string> args = {"-v", "error", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + size + ":rate=" + std::to_string(fps) + ":duration=" + std::to_string(seconds)};
    // The second lavfi input adds the beeping sine, raised by volume=6; clips without sound have a
    // video stream only.
    if (sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=330:beep_factor=3:sample_rate=48000:duration=" +
                                                                  std::to_string(seconds), "-af", "volume=6"});
    args.insert(args.end(), {"-c:v", "ffv1", "-c:a", "pcm_s16le", "-y", path});
    RunFfmpeg(args);
    return path;
}

TEST(KestPlay, ExportCommandLineAndSettingsBlobMakeTheSameMovie) {
    // What keys e and w hand the user must give the movie the player showed.
    const std::string dir = ScratchDir();
    const std::string clip = MakeClip(dir, "80x60", 10, 1, true);
    OutputSettings settings = DefaultSettings();
    settings.reduceMode = 4;
    settings.gamma = 1.4;
    settings.useIntensityBit = 1;
    settings.centerHorizontally = 1;
    settings.lineSpacing = 2;
    settings.audioFormatIndex = 13;
    std::strcpy(settings.comment, "it's");
    tool::InputOptions taken;
    taken.size = "72x40";
    taken.duration = "0.8";
    tool::WriteSettingsBlob(dir + "chosen.settings", tool::Overwrite::Never, {}, settings);
    std::string line = tool::ExportCommandLine(clip, dir + "from-line.KTD", taken, settings);
    // The line must begin with the command name and a space, since the next step cuts exactly the
    // four characters of "kest".
    ASSERT_EQ(line.rfind("kest export ", 0), 0u) << line;
    // The built binary replaces the name and the line runs through sh, so the apostrophe in the
    // comment makes real shell quoting part of the check.
    line = std::string(KEST_TOOL) + line.substr(4) + " -q";
    const ToolRun shell = RunProgram("sh", {"-c", line});
    ASSERT_EQ(shell.status, 0) << line << "\n" << shell.err;
    ASSERT_EQ(RunKest({"export", clip, "-q", "-o", dir + "from-blob.KTD", "--size", "72x40", "--duration", "0.8",
                       "--settings", dir + "chosen.settings"}).status, 0);
    // Identical bytes show that the printed command line and the saved blob carry the same
    // settings into the export.
    EXPECT_EQ(ReadBytes(dir + "from-line.KTD"), ReadBytes(dir + "from-blob.KTD"));
    EXPECT_EQ(ReadBytes(dir + "chosen.settings").size(), 1016u);
}

#if KEST_HAVE_SDL

TEST(KestPlay, RefusesWhatItCannotPlay) {
    const std::string dir = ScratchDir();
    const std::string garbage = dir + "garbage.KTD";
    // Two thousand 'x' bytes, long enough to be read as a file but not a movie.
    const std::string text(2000, 'x');
    WriteBytes(garbage, text.data(), text.size());
    ASSERT_EQ(RunKest({"export", "-q", "-o", dir + "movie.KTD", "--duration", "1", MakeClip(dir, "64x48", 10, 1, false)}).status, 0);

    ScopedEnv video("SDL_VIDEODRIVER", "dummy"), audio("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", "/dev/null");
    const ToolRun notMovie = RunKest({"play", garbage});
    EXPECT_EQ(notMovie.status, 1);
    EXPECT_TRUE(Has(notMovie.err, "not a KEST movie")) << notMovie.err;
    // The refusal is a single line of stderr, with no trace or usage text after it.
    EXPECT_EQ(std::count(notMovie.err.begin(), notMovie.err.end(), '\n'), 1) << notMovie.err;

    // Status 2, not 1: reduction options are refused for a movie before anything plays.
    const ToolRun settingsOnMovie = RunKest({"play", dir + "movie.KTD", "--reduce", "bit"});
    EXPECT_EQ(settingsOnMovie.status, 2);
    EXPECT_TRUE(Has(settingsOnMovie.err, "plays with the settings it was made with")) << settingsOnMovie.err;

    // The gain export's --normalize chooses is said, for play to take as --gain.
    const ToolRun normalize = RunKest({"play", "--normalize"});
    EXPECT_EQ(normalize.status, 2);
    EXPECT_TRUE(Has(normalize.err, "as --gain")) << normalize.err;

    {
        // These inner scopes end first and restore in reverse order; noVideo captured "dummy" from
        // the outer scope, so the later tests run on the dummy driver again.
        ScopedEnv noVideo("SDL_VIDEODRIVER", nullptr), noX("DISPLAY", nullptr), noWayland("WAYLAND_DISPLAY", nullptr);
        const ToolRun noDisplay = RunKest({"play", dir + "movie.KTD"});
        EXPECT_EQ(noDisplay.status, 1);
        EXPECT_TRUE(Has(noDisplay.err, "no display")) << noDisplay.err;
        EXPECT_TRUE(Has(noDisplay.err, "extract MOVIE --preview")) << noDisplay.err;
    }
}

// The player in this process, its window and sound on SDL's stand-ins.
class PlayerRun {
public:
    // soundFile is copied by setenv, so the file's path string need not outlive the constructor.
    explicit PlayerRun(const std::string& soundFile)
        : video_("SDL_VIDEODRIVER", "dummy"), audio_("SDL_AUDIODRIVER", "disk"), file_("SDL_DISKAUDIOFILE", soundFile.c_str()) {
        options.scale = 1;
        // The hooks find this object only through user, so a copy of a PlayerRun would still
        // report to the original.
        hooks.user = this;
        hooks.pixels = true;
        // The frame is stored before onShown runs, so inside onShown run.shown.size() already
        // counts this frame.
        hooks.frameShown = [](void* user, int64_t frame, const tool::RgbImage& window) {
            auto* run = static_cast<PlayerRun*>(user);
            run->shown.push_back({frame, window});
            if (run->onShown) run->onShown(frame);
        };
        // Called on each pass of the player's loop, whether or not a frame was shown; the pause
        // test measures time in these turns.
        hooks.turn = [](void* user) {
            auto* run = static_cast<PlayerRun*>(user);
            ++run->turns;
            if (run->onTurn) run->onTurn();
        };
    }

    // Blocks until the player stops, by the end of the source or by a quit key; the hooks run on
    // this thread meanwhile.
    tool::PlayerSummary Play(tool::PlaySource& source) { return tool::RunPlayer(source, options, &hooks); }

    struct Shown {
        int64_t frame;
        tool::RgbImage window;
    };
    tool::PlayerOptions options;
    tool::PlayerHooks hooks;
    std::vector<Shown> shown;
    std::function<void(int64_t)> onShown;
    std::function<void()> onTurn;
    int64_t turns = 0;

private:
    ScopedEnv video_, audio_, file_;
};

// e{} zeroes the event, and the copy stops one byte short, so the text stays terminated even when
// too long.
void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

// Only the key symbol is set; scancode and modifiers stay zero.
void Press(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// The window's picture against `kest extract --png` of the same frame.
void ExpectExtracted(const std::string& movie, int64_t frame, const tool::RgbImage& window, const std::string& dir) {
    const std::string png = dir + "frame" + std::to_string(frame) + ".png";
    ASSERT_EQ(RunKest({"extract", movie, "--frame", std::to_string(frame), "--png", png, "-y"}).status, 0);
    EXPECT_EQ(DecodeRgb(png, window.width, window.height), window.rgb) << movie << " frame " << frame;
}

// The bytes are taken as int16 values in the host's byte order; an odd trailing byte is dropped.
std::vector<int16_t> ReadSamples(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Without the silence a device plays before the sound starts and after it ends.
std::vector<int16_t> Trimmed(std::vector<int16_t> s) {
    const auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
    const auto last = std::find_if(s.rbegin(), s.rend(), [](int16_t v) { return v != 0; }).base();
    return first < last ? std::vector<int16_t>(first, last) : std::vector<int16_t>{};
}

TEST(KestPlay, MovieFramesAndSoundAreWhatExtractGives) {
    const std::string dir = ScratchDir();
    const std::string movie = dir + "movie.KTD";
    // 1.2 s at 10 fps gives frames 0 to 11, hence lastFrame 11.
    ASSERT_EQ(RunKest({"export", "-q", "-o", movie, "--reduce", "dither4x4", "--center", MakeClip(dir, "96x64", 10, 1.2, true)}).status, 0);

    PlayerRun run(dir + "sound.raw");
    tool::MoviePlaySource source(movie);
    const tool::PlayerSummary summary = run.Play(source);
    EXPECT_FALSE(summary.quit);
    ASSERT_TRUE(summary.soundDevice) << summary.soundProblem;
    EXPECT_EQ(summary.lastFrame, 11);
    ASSERT_FALSE(run.shown.empty());
    EXPECT_EQ(run.shown.front().frame, 0);
    for (const auto& s : run.shown) {
        ASSERT_EQ(s.window.width, 512);
        ExpectExtracted(movie, s.frame, s.window, dir);
    }

    // The sound heard is the movie's, decoded as extract decodes it and
    // resampled to the device's 48 kHz stereo.
    ASSERT_EQ(RunKest({"extract", movie, "--wav", dir + "sound.wav"}).status, 0);
    RunFfmpeg({"-v", "error", "-i", dir + "sound.wav", "-ar", "48000", "-ac", "2", "-f", "s16le", "-y", dir + "expected.raw"});
    const std::vector<int16_t> heard = Trimmed(ReadSamples(dir + "sound.raw"));
    const std::vector<int16_t> expected = Trimmed(ReadSamples(dir + "expected.raw"));
    // More than one second of 48 kHz stereo, 96000 values; the 1.2 s clip gives about 115200.
    ASSERT_GT(expected.size(), 48000u * 2);
    // The lengths may differ by 128 values, that is 64 stereo sample frames.
    EXPECT_NEAR(static_cast<double>(heard.size()), static_cast<double>(expected.size()), 2 * 64.0);
    int worst = 0;
    for (std::size_t i = 0; i < std::min(heard.size(), expected.size()); ++i)
        worst = std::max(worst, std::abs(heard[i] - expected[i]));
    // At most 2 off in any sample, allowing only rounding between the player's path and ffmpeg's
    // resampling.
    EXPECT_LE(worst, 2);
}

TEST(KestPlay, SeekTakesUpTheSoundAStraightPlayHasThere) {
    // Loud sound, so that the ADPCM predictor differs from frame to frame.
    const std::string dir = ScratchDir();
    const std::string movie = dir + "movie.KTD";
    // 4 s at 5 fps gives the 20 frames checked below.
    ASSERT_EQ(RunKest({"export", "-q", "-o", movie, MakeClip(dir, "32x24", 5, 4, true)}).status, 0);
    std::vector<std::vector<int16_t>> straight;
    tool::MoviePlaySource whole(movie);
    tool::PlayFrame f;
    while (whole.Next(f) == tool::Pull::Frame) straight.push_back(f.sound);
    ASSERT_EQ(straight.size(), 20u);
    tool::MoviePlaySource jumping(movie);
    // Seeks go backwards as well as forwards and to frame 0, so each must rebuild the sound state
    // instead of carrying it from the last position.
    for (const int64_t to : {13, 4, 19, 0, 7}) {
        jumping.Seek(to);
        ASSERT_EQ(jumping.Next(f), tool::Pull::Frame);
        EXPECT_EQ(f.index, to);
        EXPECT_EQ(f.sound, straight[to]) << "after a seek to frame " << to;
    }
    // 5 frames a second of 15625 Hz sound: 3125 samples a frame.
    EXPECT_EQ(jumping.FrameAt(2.0), 10);
    // FrameAt rounds down: 1.999 s times 5 is 9.995, giving frame 9.
    EXPECT_EQ(jumping.FrameAt(1.999), 9);
}

TEST(KestPlay, PauseHoldsTheFrameAndASeekLandsOnItsTime) {
    const std::string dir = ScratchDir();
    const std::string movie = dir + "movie.KTD";
    // 14 s at 5 fps is 70 frames, enough for a pause near frame 2 plus 50 more.
    ASSERT_EQ(RunKest({"export", "-q", "-o", movie, MakeClip(dir, "32x24", 5, 14, true)}).status, 0);
    PlayerRun run(dir + "sound.raw");
    int64_t pausedAt = -1, turnsPaused = 0;
    std::size_t shownWhenPaused = 0;
    // The space is typed once, at the first frame shown from index 2 on.
    run.onShown = [&](int64_t frame) {
        if (frame >= 2 && pausedAt < 0) {
            pausedAt = frame;
            Type(" ");
        }
    };
    run.onTurn = [&] {
        if (pausedAt < 0) return;
        // The first turn after the pause records how many frames had been shown by then.
        if (turnsPaused++ == 0) shownWhenPaused = run.shown.size();
        if (turnsPaused == 200) {
            // Held all this while (200 turns take 0.4 s or more).
            EXPECT_EQ(run.shown.size(), shownWhenPaused);
            Press(SDLK_RIGHT);
        }
        // q ends the run here, so summary.quit must be true.
        if (turnsPaused == 400) Type("q");
    };
    tool::MoviePlaySource source(movie);
    const tool::PlayerSummary summary = run.Play(source);
    EXPECT_TRUE(summary.quit);
    ASSERT_GE(pausedAt, 2);
    // 10 s on at 5 frames a second, shown while paused.
    ASSERT_EQ(run.shown.size(), shownWhenPaused + 1);
    EXPECT_EQ(run.shown.back().frame, pausedAt + 50);
    ExpectExtracted(movie, run.shown.back().frame, run.shown.back().window, dir);
}

TEST(KestPlay, ReductionKeysShowWhatAnExportFromThatFrameStores) {
    const std::string dir = ScratchDir();
    const std::string clip = MakeClip(dir, "96x64", 10, 3, false);
    tool::MediaOptions media;
    // The factory lambda lets the live export open the clip again whenever it needs a fresh input.
    tool::LiveExport live(clip, [&] { return tool::OpenMediaInput(clip, media); }, DefaultSettings());

    // At frame 4 key 6 (planar error diffusion), then on; at frame
    // 12, key 5 (temporal error diffusion, whose frames carry state).
    PlayerRun run(dir + "sound.raw");
    struct Change {
        int64_t at;
        const char* key;
        const char* mode;
    };
    const Change changes[] = {{4, "6", "planar-ed"}, {12, "5", "temporal-ed"}};
    std::vector<std::pair<std::size_t, Change>> marks;  // from which shown frame a change holds
    std::size_t next = 0;
    run.onShown = [&](int64_t frame) {
        if (next < 2 && frame >= changes[next].at) {
            Type(changes[next].key);
            // run.shown.size() already counts the triggering frame, so the mark points at the next
            // frame shown, which is expected to repeat the frame the key was typed on.
            marks.push_back({run.shown.size(), {frame, changes[next].key, changes[next].mode}});
            ++next;
        }
    };
    run.Play(live);
    ASSERT_EQ(marks.size(), 2u);
    std::map<std::string, int> checked;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        const Change& c = marks[m].second;
        const std::string movie = dir + c.mode + ".KTD";
        char start[32];
        // The clip runs at 10 fps, so frame 4 becomes the start time "0.4" and frame 12 becomes
        // "1.2".
        std::snprintf(start, sizeof start, "%.1f", static_cast<double>(c.at) / 10);
        ASSERT_EQ(RunKest({"export", clip, "-q", "-o", movie, "--start", start, "--reduce", c.mode}).status, 0);
        // A change holds until the next mark, or to the last frame shown.
        const std::size_t end = m + 1 < marks.size() ? marks[m + 1].first : run.shown.size();
        // The changed frame first, shown again at once, then the run on.
        ASSERT_LT(marks[m].first, end);
        EXPECT_EQ(run.shown[marks[m].first].frame, c.at);
        for (std::size_t i = marks[m].first; i < end && i < marks[m].first + 4; ++i) {
            // The new export begins at the changed frame, so its frame numbers are the shown frame
            // minus c.at.
            ExpectExtracted(movie, run.shown[i].frame - c.at, run.shown[i].window, dir);
            ++checked[c.mode];
        }
    }
    EXPECT_GE(checked["planar-ed"], 3);
    EXPECT_GE(checked["temporal-ed"], 3);
}

TEST(KestPlay, DamagedMoviePlaysToItsLastWholeFrameAndSaysWhy) {
    const std::string dir = ScratchDir();
    const std::string movie = dir + "cut.KTD";
    ASSERT_EQ(RunKest({"export", "-q", "-o", dir + "whole.KTD", MakeClip(dir, "32x24", 10, 1, true)}).status, 0);
    std::vector<uint8_t> bytes = ReadBytes(dir + "whole.KTD");
    // Takes the movie as a 1024-byte header followed by ten frame blocks of equal size.
    const std::size_t block = (bytes.size() - 1024) / 10;
    // Keeps frames 0 to 5 whole and only 100 bytes of frame 6, which the message below must name.
    bytes.resize(1024 + 6 * block + 100);
    WriteBytes(movie, bytes.data(), bytes.size());
    ScopedEnv video("SDL_VIDEODRIVER", "dummy"), audio("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", "/dev/null");
    const ToolRun cut = RunKest({"play", movie});
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(Has(cut.err, "stopped after frame 5: the file ends 100 bytes into frame 6")) << cut.err;
}

#else

TEST(KestPlay, BuiltWithoutSdlSaysWhatItLacks) {
    const ToolRun run = RunKest({"play"});
    // Without SDL, play fails with status 1 and names what the build lacks.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "built without SDL2")) << run.err;
}

#endif

}  // namespace
}  // namespace kest::testing
