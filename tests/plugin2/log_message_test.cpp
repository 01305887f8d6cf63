#include "plugin2/log_message.h"

#include <gtest/gtest.h>

#include <string>

namespace kest::host2 {
namespace {

// Every byte sequence whole: a cut inside a character would show as
// garbage in the host's log.
bool WholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

TEST(LogMessage, CountsUtf16Units) {
    EXPECT_EQ(Utf16Units(""), 0u);
    EXPECT_EQ(Utf16Units("C:\\a"), 4u);
    EXPECT_EQ(Utf16Units("動画"), 2u);
    EXPECT_EQ(Utf16Units("🎬.KTD"), 6u);  // a surrogate pair and four
}

TEST(LogMessage, ShortensAPathInItsMiddle) {
    const struct {
        std::string path;
        std::size_t units;
        std::string shortened;
    } cases[] = {
        // Fits: as it is.
        {"C:\\videos\\out.KTD", 17, "C:\\videos\\out.KTD"},
        // The drive, the file and its folder always; then names from the
        // front and the back in turn.
        {"C:\\aaaa\\bbbb\\cccc\\dddd\\eeee\\out.KTD", 20, "C:\\…\\eeee\\out.KTD"},
        {"C:\\aaaa\\bbbb\\cccc\\dddd\\eeee\\out.KTD", 25, "C:\\aaaa\\…\\eeee\\out.KTD"},
        {"C:\\aaaa\\bbbb\\cccc\\dddd\\eeee\\out.KTD", 30, "C:\\aaaa\\…\\dddd\\eeee\\out.KTD"},
        {"C:\\aaaa\\bbbb\\cccc\\dddd\\eeee\\out.KTD", 34, "C:\\aaaa\\bbbb\\…\\dddd\\eeee\\out.KTD"},
        // A long name on one side leaves room for the other's.
        {"C:\\" + std::string(20, 'a') + "\\bb\\cc\\dd\\out.KTD", 30, "C:\\…\\bb\\cc\\dd\\out.KTD"},
        // A share, or a device prefix, is the root.
        {"\\\\server\\share\\aaaa\\bbbb\\cccc\\out.KTD", 30, "\\\\server\\share\\…\\cccc\\out.KTD"},
        {"\\\\?\\UNC\\server\\share\\aaaa\\bbbb\\out.KTD", 35, "\\\\?\\UNC\\server\\share\\…\\bbbb\\out.KTD"},
        {"\\\\?\\D:\\aaaa\\bbbb\\cccc\\out.KTD", 21, "\\\\?\\D:\\…\\cccc\\out.KTD"},
        // Forward slashes as they are.
        {"C:/aaaa/bbbb/cccc/out.KTD", 18, "C:/…/cccc/out.KTD"},
        // The folder dropped when it alone is too long; then the text cut
        // in its middle.
        {"C:\\" + std::string(40, 'f') + "\\out.KTD", 20, "C:\\…\\out.KTD"},
        {"C:\\" + std::string(40, 'f') + "\\out.KTD", 9, "C:\\f….KTD"},
    };
    for (const auto& c : cases) {
        const std::string got = ShortenPath(c.path, c.units);
        EXPECT_EQ(got, c.shortened) << c.path << " in " << c.units;
        EXPECT_LE(Utf16Units(got), c.units) << got;
    }
}

TEST(LogMessage, NeverSplitsACharacter) {
    // Japanese names and a character beyond the basic plane, cut at every
    // width.
    const std::string path = "D:\\" + Repeat("長いフォルダー名🎬\\", 6) + Repeat("動画🎬", 20) + ".KTD";
    for (std::size_t units = 0; units <= Utf16Units(path); ++units) {
        const std::string got = ShortenPath(path, units);
        ASSERT_TRUE(WholeUtf8(got)) << units;
        ASSERT_LE(Utf16Units(got), units) << got;
    }
}

TEST(LogMessage, APathGivesWayToTheReason) {
    const std::string path = "C:\\" + Repeat("folder\\", 140) + "recognised\\movie.KTD";
    ASSERT_EQ(Utf16Units(path), 1003u);
    const std::string message = MessageNamingPath("cannot create ", path, " (error 5): choose another folder.");
    EXPECT_LE(Utf16Units(message), kLogMessageUnits);
    EXPECT_EQ(message.rfind("cannot create C:\\folder\\", 0), 0u) << message;
    EXPECT_NE(message.find("…\\"), std::string::npos) << message;
    const std::string end = "\\recognised\\movie.KTD (error 5): choose another folder.";
    EXPECT_EQ(message.compare(message.size() - end.size(), end.size(), end), 0) << message;
}

}  // namespace
}  // namespace kest::host2
