/*
 * Tests the round trip between an OutputSettings record and its fixed-size config blob.
 * SettingsToBlob writes every byte, or with no destination only reports the size. SettingsFromBlob
 * takes a source only if it is non-null and exactly kConfigBlobSize long.
 */
#include "kest/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kest {
namespace {

using Blob = std::array<uint8_t, kConfigBlobSize>;

class OutputSettingsTest : public ::testing::Test {
protected:
    // A freshly loaded module's record.
    OutputSettings record = DefaultSettings();

    // Prefilling with 0xEE makes any byte that SettingsToBlob leaves unwritten show up as a
    // mismatch.
    Blob Fetch() const {
        Blob blob;
        blob.fill(0xEE);
        EXPECT_EQ(SettingsToBlob(record, blob.data()), kConfigBlobSize);
        return blob;
    }

    // Every byte distinct from the defaults, the reserved bytes and the bytes
    // behind the comment's terminator included.
    static Blob Patterned() {
        Blob blob;
        // The pattern wraps in uint8_t; for example, byte 40 is 283 mod 256 = 27.
        for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7 + 3);
        blob[24 + 10] = 0;  // comment "..." of 10 bytes, then leftovers
        return blob;
    }
};

TEST_F(OutputSettingsTest, FreshRecordIsZeroExceptGammaOne) {
    Blob expected{};
    const uint8_t one[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
    std::memcpy(expected.data() + 16, one, sizeof one);
    EXPECT_EQ(Fetch(), expected);
}

TEST_F(OutputSettingsTest, NullDestinationOnlyReportsTheSize) {
    EXPECT_EQ(SettingsToBlob(record, nullptr), 1016);
}

TEST_F(OutputSettingsTest, FullRoundTripKeepsEveryByte) {
    const Blob in = Patterned();
    EXPECT_EQ(SettingsFromBlob(record, in.data(), kConfigBlobSize), 1016);
    EXPECT_EQ(Fetch(), in);
    // The record's memory equals the blob byte for byte, so the blob is the record's raw layout.
    EXPECT_EQ(std::memcmp(&record, in.data(), in.size()), 0);
}

TEST_F(OutputSettingsTest, WrongSizeOrNullSourceIsRefusedWhole) {
    const Blob in = Patterned();
    ASSERT_EQ(SettingsFromBlob(record, in.data(), kConfigBlobSize), kConfigBlobSize);

    Blob other;
    other.fill(0x55);
    // Empty, one-short, one-long and negative sizes all return 0 and leave the patterned record as
    // it was.
    for (int32_t size : {0, 1015, 1017, -1016}) {
        EXPECT_EQ(SettingsFromBlob(record, other.data(), size), 0) << size;
        EXPECT_EQ(Fetch(), in) << size;
    }
    EXPECT_EQ(SettingsFromBlob(record, nullptr, kConfigBlobSize), 0);
    EXPECT_EQ(Fetch(), in);
}

TEST_F(OutputSettingsTest, CommentLengthStopsAtTheTerminatorOrAt983) {
    OutputSettings& s = record;
    EXPECT_EQ(CommentLength(s), 0u);
    std::memset(s.comment, 'k', kCommentBytes);
    // With no terminator the length stops at 983 instead of running to the array's end.
    EXPECT_EQ(CommentLength(s), 983u);
    s.comment[983] = '\0';
    EXPECT_EQ(CommentLength(s), 983u);
    s.comment[500] = '\0';
    EXPECT_EQ(CommentLength(s), 500u);
}

}  // namespace
}  // namespace kest
