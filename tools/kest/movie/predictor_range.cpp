/*
 * Watches the predictor of a movie's ADPCM sound as the movie's bytes arrive. MovieStreamWatch
 * collects the bytes into the header and then one record at a time, and feeds each record's audio
 * to a PredictorWatch, which decodes the codes and counts where the predictor leaves the player's
 * range. Take must be given the bytes in file order, because each piece is cut off by a running
 * byte count.
 */
#include "movie/predictor_range.h"

#include <algorithm>
#include <cstdio>

#include "format/movie_format.h"
#include "format/movie_reader.h"

namespace kest::tool {
namespace {

// Turns a sample index into minutes:seconds.milliseconds at `rate`; for example, sample 22050 at
// 15625 Hz is 1411 ms, giving "0:01.411". A rate of 0 or less gives "0:00.000".
std::string Clock(int64_t sample, int32_t rate) {
    const int64_t ms = rate > 0 ? sample * 1000 / rate : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace

void PredictorWatch::Feed(uint8_t code) {
    const int16_t predicted = AdpcmDecodeCode(state_, code);
    const bool outside = predicted < kPlayerPredictorMin || predicted > kPlayerPredictorMax;
    if (outside) {
        // An excursion is counted only on the step from inside to outside, so a run of codes
        // outside counts once; the indices are taken before `codes` grows, so they are zero-based.
        if (!outside_) ++result_.excursions;
        if (result_.firstOutside < 0) result_.firstOutside = result_.codes;
        result_.lastOutside = result_.codes;
        ++result_.outside;
    }
    outside_ = outside;
    ++result_.codes;
}

void PredictorWatch::FeedBytes(const uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // The low nibble is decoded first, because the decoder state carries from one code to the
        // next.
        Feed(bytes[i] & 15);
        Feed(static_cast<uint8_t>(bytes[i] >> 4));
    }
}

void MovieStreamWatch::Take(const uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        // The header size until the header is read, then one block per record.
        const std::size_t wanted = headerRead_ ? layout_.blockSize : kMovieHeaderSize;
        if (headerRead_ && !watched_) return;
        // Takes only what completes the current piece, and pending_ keeps it across calls.
        const std::size_t take = std::min(count, wanted - pending_.size());
        pending_.insert(pending_.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (pending_.size() < wanted) return;
        if (!headerRead_) {
            const MovieReport header = InspectMovie(pending_.data(), pending_.size());
            layout_ = header.layout;
            headerRead_ = true;
            // Only version 30 with sound and a known format is watched; every later byte is then
            // ignored by the return above.
            watched_ = header.readable && layout_.version == 30 && layout_.audioCode != 0 && layout_.audioFormatIndex >= 0;
            if (watched_) result_.sampleRate = kAudioFormats[layout_.audioFormatIndex].sampleRate;
        } else {
            MovieFrame frame;
            std::string why;
            // A record that fails to read is skipped: its codes are never fed, and the decoder
            // goes on from its earlier state.
            if (ReadMovieRecord(layout_, pending_.data(), pending_.size(), 0, frame, why))
                watch_.FeedBytes(frame.audio, frame.audioLength);
        }
        pending_.clear();
    }
}

std::optional<MoviePredictor> MovieStreamWatch::Result() const {
    if (!watched_) return std::nullopt;
    MoviePredictor result = result_;
    result.excursions = watch_.Result();
    return result;
}

std::string DescribeExcursions(const PredictorExcursions& e, int32_t sampleRate) {
    return std::to_string(e.excursions) + (e.excursions == 1 ? " time, in " : " times, in ") +
           std::to_string(e.outside) + " of " + std::to_string(e.codes) + " samples from " +
           Clock(e.firstOutside, sampleRate) + " to " + Clock(e.lastOutside, sampleRate);
}

}  // namespace kest::tool
