// The station's small parts: SHA-256, JSON lines, UTC time text, the append-only log file.
#include <gtest/gtest.h>

#include <string>

#include "base/AppendFile.h"
#include "station/JsonLine.h"
#include "station/Sha256.h"
#include "station/TraceLog.h"
#include "tests/support/TempFolder.h"

namespace {

// Feeds the whole text in one Update and returns the digest as hex text.
std::string Digest(const std::string& text) {
    Sha256 sha;
    sha.Update(text.data(), text.size());
    return sha.FinishHex();
}

// The inputs cover the empty message, a message that fits in one 64-byte block, and the 56-byte
// and 112-byte messages, which need one more block than their length suggests because padding adds
// at least 9 bytes (56 + 9 = 65 > 64). The last input is a million bytes spread over many blocks.
TEST(Sha256, KnownVectors) {
    struct Case {
        std::string input, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The failure message shows the input's size rather than its text, so the million-byte case
    // does not flood the output.
    for (const Case& c : cases) EXPECT_EQ(Digest(c.input), c.digest) << c.input.size() << " bytes";
}

// Feeding the same 1000 bytes in pieces of 1, 3, 63, 64, 65 and 200 bytes must give the same
// digest as one Update. This means pieces that end in the middle of a 64-byte block have to be
// carried over to the next one.
TEST(Sha256, PiecesGiveTheWholeDigest) {
    std::string text;
    // char(i * 7) wraps around, so the text contains every byte value, including zero bytes.
    for (int i = 0; i < 1000; ++i) text += char(i * 7);
    const std::string whole = Digest(text);
    for (size_t step : {1u, 3u, 63u, 64u, 65u, 200u}) {
        Sha256 sha;
        // The last piece is shorter than a step when 1000 is not a multiple of it. For example, a
        // step of 64 gives 15 full pieces (960 bytes) and then a piece of 40.
        for (size_t at = 0; at < text.size(); at += step) sha.Update(text.data() + at, std::min(step, text.size() - at));
        EXPECT_EQ(sha.FinishHex(), whole) << step;
    }
}

TEST(JsonLine, EscapesAndKeepsOrder) {
    JsonLine line;
    line.Str("a", "q\"b\\s\n\r\t\x01\x7f").Num("n", 42).Int("i", -1).Bool("t", true).Null("z");
    line.Fixed3("s", 1.23456).Strings("l", {"x", "y"}).Str("u", "d\xc3\xa9 \xff");
    EXPECT_EQ(line.Text(),
              "{\"a\":\"q\\\"b\\\\s\\n\\r\\t\\u0001\\u007f\",\"n\":42,\"i\":-1,\"t\":true,\"z\":null,"
              "\"s\":1.235,\"l\":[\"x\",\"y\"],\"u\":\"d\xc3\xa9 \xef\xbf\xbd\"}\n");
}

// The cases cover the epoch, a leap day in a year divisible by 400, and a time with 999 ms.
// Milliseconds always take three digits, followed by "Z".
TEST(UtcTimeText, MillisecondsAndDates) {
    using namespace std::chrono;
    struct Case {
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782400123, "2000-02-29T00:00:00.123Z"},
        {1797164709999, "2026-12-13T12:25:09.999Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(UtcTimeText(system_clock::time_point(milliseconds(c.ms))), c.text);
}

// Opening an existing file keeps what it held: the first writer appends after "earlier line", and
// a second writer, opened after the first is closed at the end of its block, appends after that.
TEST(AppendFile, AddsLinesAndNeverTruncates) {
    TempFolder dir;
    dir.Write("log", "earlier line\n");
    {
        hxw::AppendFile log;
        ASSERT_TRUE(log.Open(dir.file("log")));
        EXPECT_TRUE(log.Append("one\n"));
        EXPECT_TRUE(log.Append("two\n"));
    }
    hxw::AppendFile again;
    ASSERT_TRUE(again.Open(dir.file("log")));
    EXPECT_TRUE(again.Append("three\n"));
    EXPECT_EQ(dir.Read("log"), "earlier line\none\ntwo\nthree\n");
    // Opening in a folder that does not exist fails, and Append on a file that was never opened
    // returns false instead of writing.
    hxw::AppendFile none;
    EXPECT_FALSE(none.Open(dir.file("missing-folder/log")));
    EXPECT_FALSE(none.Append("x\n"));
    EXPECT_FALSE(hxw::HostName().empty());
}

}  // namespace
