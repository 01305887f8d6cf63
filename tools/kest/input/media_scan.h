// The first read of an input: its streams as its header states them, then
// every packet's time and length, without decoding anything. FFmpeg's
// messages are held back meanwhile: the decoding read goes over the same
// bytes and reports what is wrong with them.
#pragma once

#include "input/media_facts.h"
#include "input/media_source.h"

namespace kest::tool {

MediaFacts ScanMedia(MediaSource& source, const MediaOptions& options);

}  // namespace kest::tool
