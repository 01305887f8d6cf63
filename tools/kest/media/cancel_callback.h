// FFmpeg asks this before each read and between its waits, so that a cancel
// ends a probe, or a read of a pipe that nobody feeds, at once.
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include "commands/cancel.h"

namespace kest::tool {

inline AVIOInterruptCB CancelCallback() {
    return AVIOInterruptCB{[](void*) { return CancelRequested() ? 1 : 0; }, nullptr};
}

}  // namespace kest::tool
