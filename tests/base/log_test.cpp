#include "base/log.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/base/temp_cwd.h"

namespace {

const std::regex kStamp(R"(^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\] )");

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line without its time stamp; fails the test when the stamp is missing.
std::string Unstamped(const std::string& line) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, kStamp)) << "no time stamp: " << line;
    return m.empty() ? line : m.suffix().str();
}

class LogTest : public TempCwdTest {
  protected:
    void TearDown() override {
        LogClose();
        TempCwdTest::TearDown();
    }
    // Closes the log (flushing it) and returns what it holds.
    std::string Finish() {
        LogClose();
        return ReadFile(dir_ / "save.log");
    }
};

TEST_F(LogTest, EveryMessageStartsWithTheLocalTimeOfDay) {
    // A zone half an hour off any whole-hour zone, so that UTC or a wrong
    // offset cannot pass by accident.
    const char* oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "XYZ-05:30", 1);
    tzset();
    constexpr long long kOffsetMs = (5 * 60 + 30) * 60 * 1000LL;
    constexpr long long kDayMs = 24 * 3600 * 1000LL;
    auto msOfDay = [](std::chrono::system_clock::time_point t) {
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
        return (ms + kOffsetMs) % kDayMs;
    };

    ASSERT_TRUE(LogOpen("save.log"));
    const long long before = msOfDay(std::chrono::system_clock::now());
    EXPECT_EQ(LogPrint("first\n"), 6);
    EXPECT_EQ(LogPrint("second %d\n", 2), 9);
    const long long after = msOfDay(std::chrono::system_clock::now());
    const auto lines = Lines(Finish());

    if (oldTz) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Unstamped(lines[0]), "first");
    EXPECT_EQ(Unstamped(lines[1]), "second 2");
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, kStamp));
        const long long stamp =
            ((std::stoll(m[1]) * 60 + std::stoll(m[2])) * 60 + std::stoll(m[3])) * 1000 +
            std::stoll(m[4]);
        if (after >= before) {  // not across midnight
            EXPECT_GE(stamp, before) << line;
            EXPECT_LE(stamp, after) << line;
        }
    }
}

TEST_F(LogTest, ContinuationWithoutStampStaysOnTheLine) {
    ASSERT_TRUE(LogOpen("save.log"));
    LogPrint("send: ");
    LogSetTimestamp(false);
    LogPrint("AA 55 ");
    LogPrint("%02X\n", 0x1F);
    LogSetTimestamp(true);
    LogPrint("next\n");
    const auto lines = Lines(Finish());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Unstamped(lines[0]), "send: AA 55 1F");
    EXPECT_EQ(Unstamped(lines[1]), "next");
}

TEST_F(LogTest, FormattedTextIsWrittenVerbatim) {
    const std::string longText(3000, 'x');
    const std::wstring longWide(3000, L'y');
    ASSERT_TRUE(LogOpen("save.log"));
    EXPECT_EQ(LogPrint("%s\n", "gain 100% %d %s %n"), 19);
    EXPECT_EQ(LogPrint(L"%ls\n", L"50% %ls"), 8);
    EXPECT_EQ(LogPrint("%s\n", longText.c_str()), 3001);
    EXPECT_EQ(LogPrint(L"%ls\n", longWide.c_str()), 3001);
    const auto lines = Lines(Finish());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Unstamped(lines[0]), "gain 100% %d %s %n");
    EXPECT_EQ(Unstamped(lines[1]), "50% %ls");
    EXPECT_EQ(Unstamped(lines[2]), longText);
    EXPECT_EQ(Unstamped(lines[3]), std::string(3000, 'y'));
}

TEST_F(LogTest, NonAsciiTextIsWrittenAsUtf8) {
    ASSERT_TRUE(LogOpen("save.log"));
    // Wide format and wide argument: CJK, Latin-1 and a character outside the BMP.
    EXPECT_EQ(LogPrint(L"scene %ls: caf\u00e9 \U0001F3B5\n", L"\u4e2d\u6587"), 17);
    // Narrow format with a wide argument.
    LogPrint("name %ls\n", L"\u00c5\u4e2d");
    const auto lines = Lines(Finish());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Unstamped(lines[0]), "scene \xE4\xB8\xAD\xE6\x96\x87: caf\xC3\xA9 \xF0\x9F\x8E\xB5");
    EXPECT_EQ(Unstamped(lines[1]), "name \xC3\x85\xE4\xB8\xAD");
}

TEST_F(LogTest, OffWritesNothingAndCreatesNoFile) {
    LogClose();
    EXPECT_FALSE(LogIsOpen());
    EXPECT_EQ(LogPrint("hello %d\n", 1), 0);
    EXPECT_EQ(LogPrint(L"hello %d\n", 1), 0);
    LogSetTimestamp(false);
    LogSetTimestamp(true);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(LogTest, FileThatCannotBeOpenedLeavesLoggingOff) {
    EXPECT_FALSE(LogOpen((dir_ / "missing" / "save.log").string()));
    EXPECT_FALSE(LogIsOpen());
    EXPECT_EQ(LogPrint("lost\n"), 0);
}

TEST_F(LogTest, StartWithoutMarkerLeavesAnOldLogUntouched) {
    LogStartFromMarker();
    EXPECT_FALSE(LogIsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "save.log"));

    WriteFile(dir_ / "save.log", "old run\n");
    LogStartFromMarker();
    EXPECT_FALSE(LogIsOpen());
    EXPECT_EQ(LogPrint("x\n"), 0);
    EXPECT_EQ(ReadFile(dir_ / "save.log"), "old run\n");
}

TEST_F(LogTest, StartWithMarkerTruncatesAndWritesTheHeader) {
    WriteFile(dir_ / "savelog.ini", "");
    WriteFile(dir_ / "save.log", "old run, much longer than anything the header could hold\n");
    LogStartFromMarker();
    ASSERT_TRUE(LogIsOpen());
    LogPrint("after\n");
    const auto lines = Lines(Finish());
    const std::vector<std::string> expected = {"MODEL_NAME: VELDORAN-6.8", "MODEL_ID: 89",
                                               "VERSION: v6.8.7", "INNER_FW: 1, 20", "after"};
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Unstamped(lines[i]), expected[i]);
}

TEST_F(LogTest, FileIsFlushedEveryEleventhMessage) {
    ASSERT_TRUE(LogOpen("save.log"));
    const auto path = dir_ / "save.log";
    std::vector<uintmax_t> sizes;  // size on disk after message i (1-based)
    sizes.push_back(0);
    for (int i = 1; i <= 34; ++i) {
        LogPrint("message %02d\n", i);
        sizes.push_back(std::filesystem::file_size(path));
    }
    // The counter starts at 0 when the log opens: the first flush follows
    // message 12, then one every 11 messages.
    const std::string stamp = "[00:00:00.000] ";
    const uintmax_t lineSize = stamp.size() + std::string("message 00\n").size();
    for (int i = 1; i <= 34; ++i) {
        const int flushedThrough = i >= 34 ? 34 : i >= 23 ? 23 : i >= 12 ? 12 : 0;
        EXPECT_EQ(sizes[i], flushedThrough * lineSize) << "after message " << i;
    }
}

TEST_F(LogTest, ConcurrentWritersKeepMessagesWhole) {
    ASSERT_TRUE(LogOpen("save.log"));
    constexpr int kThreads = 4;
    constexpr int kMessages = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kMessages; ++i) {
                if (i % 2) {
                    LogPrint("thread %d message %d end\n", t, i);
                } else {
                    LogPrint(L"thread %d message %d end\n", t, i);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    const auto lines = Lines(Finish());
    ASSERT_EQ(lines.size(), size_t(kThreads * kMessages));
    const std::regex whole(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] thread \d message \d+ end$)");
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
        // Each thread's messages appear in its own order.
        const int t = line[22] - '0';
        const int i = std::stoi(line.substr(line.find("message ") + 8));
        EXPECT_EQ(i, next[t]++);
    }
}

}  // namespace
