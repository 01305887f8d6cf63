// Writes 16-bit sound as a WAV file through FFmpeg's WAV muxer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kest::tool {

// Writes a WAV file to `fd`; messages call it `name`. The sound comes from
// `next`, which replaces the vector's content with the next interleaved
// samples and returns false when there are no more; it is written as it
// comes, so its length does not matter, and the file is finished properly
// whenever `next` stops. On a stream, where the sizes in the header cannot
// be filled in at the end, they say "to the end of the data", as ffmpeg's
// do. Returns the sample frames written. Throws ToolError naming the file
// and the reason.
uint64_t WriteWav(int fd, const std::string& name, int32_t rate, int32_t channels,
                  const std::function<bool(std::vector<int16_t>&)>& next);

}  // namespace kest::tool
