/*
 * The player's SDL side. RunPlayer mutes SDL's log and opens the video subsystem and a Player,
 * whose loop reads keys, pulls frames ahead from the PlaySource into a queue, shows the frame the
 * clock says is due, and redraws when something marks the window dirty. When a sound device is
 * open and the frames carry sound, the clock is the frame the device says is heard. Otherwise it
 * is wall time counted from a base frame. A seek or a settings change clears the queue and the
 * device and sets showFirst_, so the next frame pulled is shown at once. Window owns the SDL
 * window, the renderer and a texture that holds the screen at its own size, and scales that
 * texture into a centred square when it presents.
 */
#include "play/player.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

#include "commands/tool_error.h"
#include "output/bitmap_font.h"
#include "play/play_keys.h"
#include "play/sound_device.h"

namespace kest::tool {
namespace {

// Sound queued ahead of what is heard: enough to ride out a slow frame.
constexpr double kSoundAhead = 0.25;
// A cap on the frames pulled ahead, whatever sound is queued. Without a sound clock, Fill stops at
// 8 instead.
constexpr std::size_t kFramesAhead = 48;
// Seconds moved by the left/right arrow keys (short) and the down/up arrow keys (long).
constexpr double kSeekShort = 10, kSeekLong = 60;
// How long a message from Say stays in the overlay, in SDL_GetTicks milliseconds.
constexpr uint32_t kMessageMs = 4000;

// Keeps SDL's video subsystem up for as long as it lives. RunPlayer builds it before the Player,
// so it is torn down after the window is gone.
struct SdlVideo {
    SdlVideo() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw ToolError(std::string("cannot open a window: ") + SDL_GetError());
    }
    ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// Lets unique_ptr free each SDL object with that object's own destroy function.
template <typename T, void (*Free)(T*)>
struct SdlDeleter {
    void operator()(T* p) const { Free(p); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter<SDL_Window, SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_Renderer, SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_Texture, SDL_DestroyTexture>>;

// Rounds to the nearest hundredth and treats negative input as zero. Minutes do not wrap into
// hours: 75.456 gives 7546 hundredths, shown as "1:15.46".
std::string Clock(double seconds) {
    const auto hundredths = static_cast<int64_t>(std::max(0.0, seconds) * 100 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                  static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
    return text;
}

// The whole factor the window starts at: the largest at which the display
// side fits the screen with room for the window's frame.
int32_t FittingScale() {
    SDL_Rect bounds;
    // If the usable bounds of display 0 cannot be read, the factor is 1.
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return 1;
    // Takes 90% of the smaller usable side, divides it by kDisplaySide and rounds down, with 1 as
    // the least.
    return std::max(1, static_cast<int32_t>(std::min(bounds.w, bounds.h) * 9 / 10 / kDisplaySide));
}

class Window {
public:
    Window(const PlayerOptions& options, const std::string& title) : smooth_(options.smooth) {
        // A scale of zero or below means the fitting factor. The window stays resizable either
        // way.
        const int32_t scale = options.scale > 0 ? options.scale : FittingScale();
        window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kDisplaySide * scale, kDisplaySide * scale,
                                       SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0)));
        if (!window_) throw ToolError(std::string("cannot open a window: ") + SDL_GetError());
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
        if (!renderer_) throw ToolError(std::string("cannot draw in the window: ") + SDL_GetError());
        // Mirrors the window's flag so that ToggleFullscreen can flip it.
        fullscreen_ = options.fullscreen;
    }

    void SetTitle(const std::string& title) { SDL_SetWindowTitle(window_.get(), title.c_str()); }

    void ToggleFullscreen() {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

    // The screen as the player shows it, at its own size, into the texture:
    // the window scales it to the display as the monitor does.
    void Upload(const PlayFrame& f) {
        // The texture is remade only when the visible size changes. The scale mode belongs to each
        // texture, so it is set again on every new one. The row pitch is width × 3 bytes for
        // RGB24.
        const ScreenWindow visible = VisibleScreen(*f.layout);
        screen_.width = visible.width;
        screen_.height = visible.lines;
        DrawScreen(*f.layout, f.frame, visible, screen_);
        if (!texture_ || textureWidth_ != screen_.width || textureHeight_ != screen_.height) {
            texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                             screen_.width, screen_.height));
            if (!texture_) throw ToolError(std::string("cannot draw in the window: ") + SDL_GetError());
            SDL_SetTextureScaleMode(texture_.get(), smooth_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
            textureWidth_ = screen_.width;
            textureHeight_ = screen_.height;
        }
        SDL_UpdateTexture(texture_.get(), nullptr, screen_.rgb.data(), screen_.width * 3);
    }

    // Draws the picture and, when `overlay` has lines, them over it; with
    // `pixels`, the picture as the window shows it is read back first.
    void Present(const std::vector<std::string>& overlay, RgbImage* pixels) {
        // Black fills the bars around the square picture.
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        const SDL_Rect to = PictureRect();
        if (texture_) SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &to);
        // The read-back happens before the overlay is drawn and before present, so the hook sees
        // the picture alone.
        if (pixels) {
            pixels->width = to.w;
            pixels->height = to.h;
            pixels->rgb.resize(static_cast<std::size_t>(to.w) * to.h * 3);
            SDL_RenderReadPixels(renderer_.get(), &to, SDL_PIXELFORMAT_RGB24, pixels->rgb.data(), to.w * 3);
        }
        if (!overlay.empty()) DrawOverlay(overlay);
        SDL_RenderPresent(renderer_.get());
    }

private:
    // The display side scaled by the largest whole factor that fits, or,
    // smoothed or in a window smaller than the side, as large as fits.
    SDL_Rect PictureRect() const {
        int w = 0, h = 0;
        // Recomputed on each call, so resizes and fullscreen changes take effect at the next
        // Present.
        SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
        int side = std::min(w, h);
        // If the display side were 256, an output 800 wide and 1000 high would give side 768,
        // placed at (16, 116).
        if (!smooth_ && side >= kDisplaySide) side = side / kDisplaySide * kDisplaySide;
        return {(w - side) / 2, (h - side) / 2, side, side};
    }

    // Builds the text box as an image each call and draws it, made translucent by an alpha of 200,
    // at (8, 8). If the texture cannot be made, the overlay is silently left out.
    void DrawOverlay(const std::vector<std::string>& lines) {
        constexpr int32_t margin = 6;
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
        // Twice the font's size where the lines fit the window so.
        const auto widest = [&](int32_t scale) {
            int32_t width = 0;
            for (const std::string& line : lines) width = std::max(width, TextWidth(line, scale));
            return width;
        };
        // The extra 16 pixels leave room for the box's 8-pixel offset on both sides.
        const int32_t scale = widest(2) + 2 * margin + 16 <= w ? 2 : 1;
        const int32_t width = widest(scale);
        // Each line takes the font height plus 4 pixels. The background bytes are all 16, a
        // near-black grey.
        RgbImage box{width + 2 * margin, static_cast<int32_t>(lines.size()) * (TextHeight(scale) + 4) + 2 * margin, {}};
        box.rgb.assign(static_cast<std::size_t>(box.width) * box.height * 3, 16);
        constexpr uint8_t white[3] = {240, 240, 240};
        for (std::size_t i = 0; i < lines.size(); ++i)
            DrawText(box, margin, margin + static_cast<int32_t>(i) * (TextHeight(scale) + 4), lines[i], scale, white);
        // This temporary texture is freed when the call ends.
        TexturePtr texture(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, box.width, box.height));
        if (!texture) return;
        SDL_UpdateTexture(texture.get(), nullptr, box.rgb.data(), box.width * 3);
        SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(texture.get(), 200);
        const SDL_Rect at{8, 8, box.width, box.height};
        SDL_RenderCopy(renderer_.get(), texture.get(), nullptr, &at);
    }

    bool smooth_;
    bool fullscreen_ = false;
    WindowPtr window_;
    RendererPtr renderer_;
    TexturePtr texture_;
    int32_t textureWidth_ = 0, textureHeight_ = 0;
    RgbImage screen_;
};

PlayKey KeyOfEvent(const SDL_Event& e) {
    // Only single-byte text input becomes a key, so multi-byte UTF-8 characters are ignored.
    // Letters arrive only as text input, which keeps a key from being counted twice.
    if (e.type == SDL_TEXTINPUT) return e.text.text[1] == 0 ? KeyOfCharacter(e.text.text[0]) : PlayKey::None;
    if (e.type != SDL_KEYDOWN) return PlayKey::None;
    switch (e.key.keysym.sym) {
        case SDLK_LEFT: return PlayKey::Back10;
        case SDLK_RIGHT: return PlayKey::Forward10;
        case SDLK_DOWN: return PlayKey::Back60;
        case SDLK_UP: return PlayKey::Forward60;
        case SDLK_ESCAPE: return PlayKey::Quit;
        default: return PlayKey::None;
    }
}

class Player {
public:
    // window_ is built with Title(), which reads source_. That works because source_ is declared
    // before window_. A failed sound device is not fatal: the reason is recorded and reported, and
    // play runs on the wall clock.
    Player(PlaySource& source, const PlayerOptions& options, const PlayerHooks* hooks)
        : source_(source), options_(options), hooks_(hooks), window_(options, Title()), volume_(options.volume),
          overlay_(options.overlay) {
        try {
            sound_.emplace();
            sound_->SetVolume(volume_, false);
            summary_.soundDevice = true;
        } catch (const ToolError& e) {
            summary_.soundProblem = e.what();
            if (options.noSound) options.noSound(summary_.soundProblem);
        }
        silentBase_ = SDL_GetPerformanceCounter();
    }

    // Each turn reads events first, so a quit stops before any more frames are pulled. Fill comes
    // before ShowDue so the newest frames can be shown. The loop sleeps 2 ms only when nothing is
    // waiting to be redrawn.
    PlayerSummary Run() {
        const uint64_t opened = SDL_GetPerformanceCounter();
        while (!done_) {
            HandleEvents();
            // Show clears dirty_, so the redraw below runs only for changes that brought no new
            // frame.
            if (done_) break;
            Fill();
            ShowDue();
            if (hooks_ && hooks_->turn) hooks_->turn(hooks_->user);
            CheckEnd();
            SDL_Delay(dirty_ ? 0 : 2);
            if (dirty_) Redraw(false);
        }
        summary_.seconds = static_cast<double>(SDL_GetPerformanceCounter() - opened) / static_cast<double>(SDL_GetPerformanceFrequency());
        summary_.lastFrame = current_ ? current_->index : -1;
        return summary_;
    }

private:
    std::string Title() const {
        // The source's description appears in the title only when the source has settings, with
        // its lines joined by commas.
        std::string settings = source_.Settings() ? " - " + source_.Describe() : "";
        std::replace(settings.begin(), settings.end(), '\n', ',');
        return source_.Name() + settings + " - kest play";
    }

    // soundRate_ is the rate of the latest pulled frame, so silent frames switch the clock to wall
    // time.
    bool SoundClock() const { return sound_ && soundRate_ > 0; }

    // Frames pulled ahead of the clock: their sound queued, their pictures waiting.
    void Fill() {
        while (!ended_ && pending_.size() < kFramesAhead) {
            // With a sound clock, pulling stops once kSoundAhead seconds are queued. Without one,
            // it stops at 8 frames.
            if (SoundClock() && sound_->QueuedSeconds() >= kSoundAhead) break;
            if (!SoundClock() && pending_.size() >= 8) break;
            PlayFrame f;
            const Pull pull = source_.Next(f);
            // Wait means the source has nothing ready yet, so the next turn tries again.
            if (pull == Pull::Wait) break;
            if (pull == Pull::End) {
                ended_ = true;
                // Finish pushes what the resampler still holds into the device queue, so the
                // sound's tail is heard.
                if (sound_) sound_->Finish();
                break;
            }
            soundRate_ = f.soundRate;
            if (sound_ && f.soundRate > 0)
                sound_->Queue(f.index, f.sound.data(), f.sound.size() / f.soundChannels, f.soundRate, f.soundChannels);
            pending_.push_back(std::move(f));
        }
        // The sound starts once some is queued, or all there is.
        if (sound_ && !paused_ && !soundRunning_ && (sound_->QueuedSeconds() >= kSoundAhead / 2 || ended_)) {
            sound_->Pause(false);
            soundRunning_ = true;
        }
    }

    // The time of silentFrame_ plus the wall time since silentBase_. While paused, the clock stays
    // at that frame's time.
    double SilentNow() const {
        const double since = paused_ ? 0
                                     : static_cast<double>(SDL_GetPerformanceCounter() - silentBase_) /
                                           static_cast<double>(SDL_GetPerformanceFrequency());
        return source_.FrameTime(silentFrame_) + since;
    }

    void ShowDue() {
        if (pending_.empty()) return;
        int64_t due = -1;
        // After a restart, the front frame is due at once, whatever the clock says.
        if (showFirst_) due = pending_.front().index;
        else if (paused_) return;
        else if (SoundClock()) due = sound_->FrameHeard();
        else due = source_.FrameAt(SilentNow() + 1e-9);
        // FrameHeard returns -1 before any sound is heard, which holds everything back.
        if (due < pending_.front().index) return;
        // The latest frame due is drawn; those before it came too late.
        std::optional<PlayFrame> show;
        // With frames 10, 11 and 12 pending and 11 due, frame 10 counts as dropped, 11 is shown
        // and 12 waits.
        while (!pending_.empty() && pending_.front().index <= due) {
            if (show) ++summary_.dropped;
            show = std::move(pending_.front());
            pending_.pop_front();
        }
        Show(std::move(*show));
    }

    void Show(PlayFrame f) {
        // The first frame after a restart rebases the wall clock on itself, so silent play runs on
        // from there.
        if (showFirst_ && !SoundClock()) {
            silentFrame_ = f.index;
            silentBase_ = SDL_GetPerformanceCounter();
        }
        showFirst_ = false;
        current_ = std::move(f);
        source_.Release(current_->index);
        window_.Upload(*current_);
        ++summary_.shown;
        Redraw(true);
    }

    void Redraw(bool newFrame) {
        dirty_ = false;
        // Pixels are read back only for a new frame and only when the hook asks for them.
        // Otherwise the hook gets an empty image.
        const bool wantPixels = newFrame && hooks_ && hooks_->frameShown && hooks_->pixels;
        RgbImage pixels;
        window_.Present(OverlayLines(), wantPixels ? &pixels : nullptr);
        if (newFrame && hooks_ && hooks_->frameShown) hooks_->frameShown(hooks_->user, current_->index, pixels);
    }

    std::vector<std::string> OverlayLines() {
        std::vector<std::string> lines;
        // Unsigned subtraction stays correct when SDL_GetTicks wraps. An expired message
        // disappears at the next redraw.
        const bool message = !message_.empty() && SDL_GetTicks() - messageAt_ < kMessageMs;
        if (!overlay_) {
            if (message) lines.push_back(message_);
            return lines;
        }
        const int64_t count = source_.FrameCount();
        const int64_t frame = current_ ? current_->index : 0;
        char rate[64];
        const double length = source_.FrameTime(count);
        // The rate is the frame count divided by the time at which the frame after the last one
        // would start. It is 0 when that time is 0.
        std::snprintf(rate, sizeof rate, "%.3f fps", length > 0 ? static_cast<double>(count) / length : 0.0);
        lines.push_back("frame " + std::to_string(frame) + " of " + std::to_string(count));
        lines.push_back(Clock(source_.FrameTime(frame)) + " / " + Clock(length) + ", " + rate);
        const std::string described = source_.Describe();
        // find returns npos on the last line, which is clamped to the size. Setting from past the
        // size ends the loop, so an empty description still gives one empty line.
        for (std::size_t from = 0; from <= described.size();) {
            const std::size_t end = std::min(described.find('\n', from), described.size());
            lines.push_back(described.substr(from, end - from));
            from = end + 1;
        }
        std::string state = paused_ ? "paused" : "playing";
        if (!sound_) state += ", no sound device";
        else state += muted_ ? ", muted" : ", volume " + std::to_string(volume_) + "%";
        lines.push_back(state);
        if (message) lines.push_back(message_);
        return lines;
    }

    // Marks the window dirty so the message appears on the next turn.
    void Say(const std::string& text) {
        message_ = text;
        messageAt_ = SDL_GetTicks();
        dirty_ = true;
    }

    void HandleEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                summary_.quit = done_ = true;
                return;
            }
            // Window events such as resizes and exposes need a redraw.
            if (e.type == SDL_WINDOWEVENT) dirty_ = true;
            const PlayKey key = KeyOfEvent(e);
            if (key != PlayKey::None) Act(key);
            // Stops at a quit, so later events stay unread.
            if (done_) return;
        }
    }

    void SetPaused(bool paused) {
        if (paused == paused_) return;
        // When silent play resumes, the clock is rebased on the frame being shown, so the paused
        // time is not counted.
        if (!paused && !SoundClock()) {
            silentFrame_ = current_ ? current_->index : silentFrame_;
            silentBase_ = SDL_GetPerformanceCounter();
        }
        paused_ = paused;
        // Sound not yet started starts when enough is queued (Fill).
        if (sound_ && soundRunning_) sound_->Pause(paused);
        dirty_ = true;
    }

    // Everything queued goes; the source gives `frame` next and it shows at once.
    void Restart() {
        pending_.clear();
        ended_ = false;
        if (sound_) {
            sound_->Pause(true);
            sound_->Flush();
        }
        // Clearing soundRunning_ lets Fill start the device again once the queue is refilled.
        soundRunning_ = false;
        showFirst_ = true;
    }

    void SeekBy(double seconds) {
        const int64_t from = current_ ? current_->index : 0;
        // The target is the frame at the current frame's time plus the offset. If it equals the
        // current frame, nothing happens, but only when a frame has already been shown.
        const int64_t to = source_.FrameAt(source_.FrameTime(from) + seconds + 1e-9);
        if (to == from && current_) return;
        try {
            source_.Seek(to);
        } catch (const ToolError& e) {
            Say(e.what());
            return;
        }
        Restart();
        Say("to " + Clock(source_.FrameTime(to)));
    }

    void Step() {
        if (!paused_) SetPaused(true);
        // Waits up to 5 s for the source, because Fill may return nothing while the source answers
        // Wait.
        const uint64_t limit = SDL_GetTicks64() + 5000;
        while (pending_.empty() && !ended_ && SDL_GetTicks64() < limit) {
            Fill();
            if (pending_.empty()) SDL_Delay(1);
        }
        if (pending_.empty()) return;
        PlayFrame f = std::move(pending_.front());
        pending_.pop_front();
        // Drops the sound queued before this frame, so that on resume the sound clock starts here.
        if (sound_) sound_->SkipTo(f.index);
        silentFrame_ = f.index;
        Show(std::move(f));
    }

    void ChangeSettings(PlayKey key) {
        const OutputSettings* now = source_.Settings();
        // Movies have no settings to change.
        if (!now) {
            Say("a movie plays with the settings it was made with");
            return;
        }
        OutputSettings settings = *now;
        if (!ChangeSetting(key, settings)) return;
        const int64_t at = current_ ? current_->index : 0;
        std::string why = source_.ChangeSettings(settings, at);
        // A sound format the export refuses for this input is passed over.
        for (int tries = 1; !why.empty() && key == PlayKey::Sound && tries < 17; ++tries) {
            ChangeSetting(key, settings);
            why = source_.ChangeSettings(settings, at);
        }
        if (!why.empty()) {
            Say(why);
            return;
        }
        Restart();
        window_.SetTitle(Title());
        std::string described = source_.Describe();
        std::replace(described.begin(), described.end(), '\n', ',');
        Say(described);
    }

    void Act(PlayKey key) {
        switch (key) {
            case PlayKey::Quit: summary_.quit = done_ = true; return;
            case PlayKey::Pause: SetPaused(!paused_); return;
            case PlayKey::Back10: SeekBy(-kSeekShort); return;
            case PlayKey::Forward10: SeekBy(kSeekShort); return;
            case PlayKey::Back60: SeekBy(-kSeekLong); return;
            case PlayKey::Forward60: SeekBy(kSeekLong); return;
            case PlayKey::Step: Step(); return;
            case PlayKey::Fullscreen: window_.ToggleFullscreen(); dirty_ = true; return;
            case PlayKey::Overlay: overlay_ = !overlay_; dirty_ = true; return;
            case PlayKey::Mute:
            case PlayKey::VolumeDown:
            case PlayKey::VolumeUp:
                if (key == PlayKey::Mute) muted_ = !muted_;
                else volume_ = std::clamp(volume_ + (key == PlayKey::VolumeUp ? 10 : -10), 0, 100), muted_ = false;
                if (sound_) sound_->SetVolume(volume_, muted_);
                Say(muted_ ? "muted" : "volume " + std::to_string(volume_) + "%");
                return;
            case PlayKey::SaveSettings:
            case PlayKey::SaveCommand: {
                const auto& save = key == PlayKey::SaveSettings ? options_.saveSettings : options_.saveCommand;
                if (!source_.Settings() || !save) Say("a movie plays with the settings it was made with");
                else Say(save(*source_.Settings()));
                return;
            }
            // The keys left over are setting keys.
            default: ChangeSettings(key); return;
        }
    }

    // Play ends only when the source has ended, nothing is pending and play is not paused. With
    // sound, it waits until the device queue is empty. Without sound, it waits until the last
    // frame's own time has passed.
    void CheckEnd() {
        if (!ended_ || !pending_.empty() || paused_) return;
        if (SoundClock()) {
            if (!sound_->Drained()) return;
        } else if (current_ && SilentNow() < source_.FrameTime(current_->index + 1)) {
            return;
        }
        done_ = true;
    }

    PlaySource& source_;
    // A reference to the caller's options, which stay alive for the whole of RunPlayer.
    const PlayerOptions& options_;
    const PlayerHooks* hooks_;
    Window window_;
    std::optional<SoundDevice> sound_;
    int32_t soundRate_ = 0;
    bool soundRunning_ = false;
    std::deque<PlayFrame> pending_;
    std::optional<PlayFrame> current_;
    // dirty_ asks for a redraw without a new frame. showFirst_ asks for the next pulled frame to
    // be shown regardless of the clock.
    bool showFirst_ = true, ended_ = false, paused_ = false, done_ = false, dirty_ = false;
    bool muted_ = false;
    int32_t volume_;
    bool overlay_;
    // The performance counter value at the moment silentFrame_'s time began on the wall clock.
    uint64_t silentBase_ = 0;
    int64_t silentFrame_ = 0;
    std::string message_;
    uint32_t messageAt_ = 0;
    PlayerSummary summary_;
};

}  // namespace

std::string NoDisplayReason() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset.
        return value && *value;
    };
    // SDL_VIDEODRIVER names a driver that needs none (dummy, offscreen, kmsdrm).
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return {};
    return "there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

PlayerSummary RunPlayer(PlaySource& source, const PlayerOptions& options, const PlayerHooks* hooks) {
    // SDL's own notes (a stand-in driver announcing itself) are not the
    // user's business; what fails reaches them through SDL_GetError.
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
    SdlVideo video;
    // Declared after video, so the window and renderer are destroyed before the video subsystem
    // quits.
    Player player(source, options, hooks);
    return player.Run();
}

}  // namespace kest::tool
