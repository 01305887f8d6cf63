// A video of what the player shows, with its sound, for watching and
// sharing, in the container its name says: MP4, MOV and Matroska with H.264
// (else MPEG-4 part 2) and AAC, WebM with VP9 (else VP8) and Opus (else
// Vorbis), or an animated GIF without sound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

#include "movie/movie_file.h"
#include "movie/movie_sound.h"
#include "movie/player_screen.h"

namespace kest::tool {

// Throws a usage error naming the containers when `name`'s extension is
// none of them or, for a `stream` (a pipe, which cannot go back), one that
// must go back to finish its file; or a failure when this FFmpeg has no
// encoder for it.
void CheckPreviewName(const std::string& name, bool stream);

struct PreviewResult {
    uint64_t frames = 0;     // frames in the video
    bool cancelled = false;  // keepGoing said stop before the last frame
    std::string note;        // the codecs used
};

// Writes a preview to `fd` in the container `formatName`'s extension says;
// messages call it `name`. Its pictures are `view` of each frame (a picture
// of odd width or height gets a black line more, as the encoders need even
// sizes). `sound` may be null for a movie without sound; frames and sound
// are read from the movie a record at a time.
// `keepGoing(done, total)` is asked before each frame; when it says no, the
// video ends there and is finished properly. Throws ToolError naming the
// file and the reason.
PreviewResult WritePreview(int fd, const std::string& name, const std::string& formatName, MovieFile& movie,
                           ScreenView view,
                           MovieSoundDecoder* sound, const std::function<bool(uint64_t, uint64_t)>& keepGoing);

// The frame rate a preview plays at: the movie's (PlayRate), else the middle
// of what its tick counts allow, else 30.
AVRational PreviewFrameRate(const MovieLayout& layout);

}  // namespace kest::tool
