// The one file writer: what stands at the path decides whether the bytes go
// beside it and are renamed over it, into it, or nowhere. Links keep being
// links, FIFOs and devices keep being what they are, a FIFO nobody reads is
// refused at once, an existing file is replaced whole and keeps its mode.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "model/scene_config.h"
#include "presets/profile_codec.h"
#include "presets/safe_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Adds helpers that look at the test directory without following links. Kind uses lstat, so a link
// reports S_IFLNK rather than its target's kind. LinkText returns the text stored in a link, so a
// test can check that the writer left the link itself unchanged.
class SafeFileTest : public TempDirTest {
  protected:
    // Names in a folder of the test directory, temporaries included.
    std::vector<std::string> Entries(const std::string& sub = "") const {
        std::vector<std::string> names;
        // A folder that cannot be opened gives an empty list. Names starting with a dot are left
        // out, and that covers . and .. as well.
        if (DIR* d = opendir((dir_ + "/" + sub).c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        // Sorting makes the result independent of readdir order, so it can be compared with
        // literal vectors.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Read(const std::string& path) {
        // A path that cannot be opened reads back as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::string& path, const std::string& text) {
        // The temporary ofstream truncates any existing file and is closed at the end of the
        // statement.
        std::ofstream(path, std::ios::binary) << text;
    }
    static mode_t Kind(const std::string& path) {
        struct stat st;
        // Gives 0 when lstat fails, for example when nothing stands at the path, so it never
        // matches an S_IF* constant.
        return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
    }
    static std::string LinkText(const std::string& path) {
        char buf[4096];
        // readlink adds no terminating NUL, so the length n bounds the string; a failed call gives
        // an empty string.
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        return n < 0 ? std::string() : std::string(buf, size_t(n));
    }
};

// ------------------------------------------------------------ links

struct LinkCase {
    // Used verbatim as the suffix of the generated test name.
    const char* what;
    bool absolute;       // the link holds an absolute path
    bool targetExists;   // false: a dangling link
    bool viaSecondLink;  // the link names another link, which names the file
};

class SafeFileLinkTest : public SafeFileTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(SafeFileLinkTest, TheLinkStaysAndItsTargetIsWritten) {
    const LinkCase& c = GetParam();
    ASSERT_EQ(mkdir(At("real").c_str(), 0755), 0);
    const std::string target = At("real/scene.spf");
    if (c.targetExists) {
        Write(target, "old profile");
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    }
    // A relative link is resolved from the folder holding the link, which is the test directory,
    // so "real/scene.spf" reaches the target.
    std::string first = c.absolute ? target : "real/scene.spf";
    if (c.viaSecondLink) {
        ASSERT_EQ(symlink(first.c_str(), At("middle").c_str()), 0);
        first = c.absolute ? At("middle") : "middle";
    }
    ASSERT_EQ(symlink(first.c_str(), At("out.spf").c_str()), 0);

    EXPECT_EQ(WriteFileSafely(At("out.spf"), "new profile"), FileWriteResult::Ok);
    EXPECT_EQ(Kind(At("out.spf")), S_IFLNK);
    EXPECT_EQ(LinkText(At("out.spf")), first);
    EXPECT_EQ(Kind(target), S_IFREG);
    EXPECT_EQ(Read(target), "new profile");
    // Any temporary would be made beside the resolved target in "real", not beside the link, so
    // this is the folder that must be clean.
    EXPECT_EQ(Entries("real"), std::vector<std::string>{"scene.spf"}) << "no temporary left";
    if (c.targetExists) {
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // The mode is only checked when an old file existed; a dangling link's newly created file
        // is not checked.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// The lambda makes names such as
// Links/SafeFileLinkTest.TheLinkStaysAndItsTargetIsWritten/Relative.
INSTANTIATE_TEST_SUITE_P(Links, SafeFileLinkTest,
                         testing::Values(LinkCase{"Relative", false, true, false},
                                         LinkCase{"Absolute", true, true, false},
                                         LinkCase{"RelativeDangling", false, false, false},
                                         LinkCase{"AbsoluteDangling", true, false, false},
                                         LinkCase{"ChainDangling", false, false, true},
                                         LinkCase{"ChainAbsolute", true, true, true}),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(SafeFileTest, LinkIntoAMissingFolderWritesNothing) {
    // The target's folder does not exist, so nothing can be created beside it. The result is
    // CannotWrite, and the link is the only entry left.
    ASSERT_EQ(symlink("nowhere/scene.spf", At("out.spf").c_str()), 0);
    EXPECT_EQ(WriteFileSafely(At("out.spf"), "text"), FileWriteResult::CannotWrite);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.spf"});
    EXPECT_EQ(Kind(At("out.spf")), S_IFLNK);
}

TEST_F(SafeFileTest, LinkLoopIsNotFollowedForever) {
    // a and b name each other, so resolving either never reaches a file. The writer must give up
    // rather than loop, and must create no third entry.
    ASSERT_EQ(symlink("b", At("a").c_str()), 0);
    ASSERT_EQ(symlink("a", At("b").c_str()), 0);
    EXPECT_EQ(WriteFileSafely(At("a"), "text"), FileWriteResult::CannotWrite);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a", "b"}));
}

// ------------------------------------------------------------ regular files

TEST_F(SafeFileTest, ExistingFileIsReplacedWholeAndKeepsItsMode) {
    // Every round reuses scene.spf and removes old-name at the end, so the next round's link()
    // call does not fail with the name already taken.
    for (const mode_t mode : {0600u, 0640u, 0666u, 0604u}) {
        const std::string path = At("scene.spf");
        // 100000 bytes is far longer than "new". A write in place without truncation would leave
        // trailing x's, and a write in place at all would also change old-name.
        Write(path, std::string(100000, 'x'));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        // A second name for the old file: it keeps the old bytes only when
        // the new text arrives as a new file renamed over the old name.
        ASSERT_EQ(link(path.c_str(), At("old-name").c_str()), 0);

        // std::oct makes a failure message show the mode in octal, for example 640.
        EXPECT_EQ(WriteFileSafely(path, "new"), FileWriteResult::Ok) << std::oct << mode;
        EXPECT_EQ(Read(path), "new");
        EXPECT_EQ(Read(At("old-name")), std::string(100000, 'x'));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(Entries(), (std::vector<std::string>{"old-name", "scene.spf"}));
        unlink(At("old-name").c_str());
    }
}

TEST_F(SafeFileTest, NewFileIsCreated) {
    EXPECT_EQ(WriteFileSafely(At("new.spf"), "text"), FileWriteResult::Ok);
    EXPECT_EQ(Read(At("new.spf")), "text");
    EXPECT_EQ(Entries(), std::vector<std::string>{"new.spf"});
}

// ------------------------------------------------------------ other kinds

TEST_F(SafeFileTest, FifoWithoutReaderIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo(At("pipe").c_str(), 0600), 0);
    // Blocking here would hang the test until its time limit.
    EXPECT_EQ(WriteFileSafely(At("pipe"), "text"), FileWriteResult::Refused);
    EXPECT_EQ(Kind(At("pipe")), S_IFIFO);
    EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

TEST_F(SafeFileTest, FifoWithReaderGetsEveryByte) {
    ASSERT_EQ(mkfifo(At("pipe").c_str(), 0600), 0);
    // Opening the read end with O_NONBLOCK succeeds with no writer. Keeping it open before the
    // writer starts means the writer finds a reader.
    const int reader = open(At("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // More than a pipe holds, so the writer has to wait for the reader.
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 23);

    auto writer =
        std::async(std::launch::async, [&] { return WriteFileSafely(At("pipe"), bytes); });
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Stops when every byte has arrived or after 30 seconds. The 100 ms poll timeout lets the
    // deadline be checked, and a non-blocking read that finds nothing returns -1, which is
    // ignored.
    while (got.size() < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{reader, POLLIN, 0};
        poll(&p, 1, 100);
        char buf[8192];
        const ssize_t n = read(reader, buf, sizeof buf);
        if (n > 0) got.append(buf, size_t(n));
    }
    // get() waits for the writer thread to finish before the reader is closed.
    EXPECT_EQ(writer.get(), FileWriteResult::Ok);
    close(reader);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(Kind(At("pipe")), S_IFIFO);
}

TEST_F(SafeFileTest, DirectoryAndSocketAreRefused) {
    ASSERT_EQ(mkdir(At("folder").c_str(), 0755), 0);
    EXPECT_EQ(WriteFileSafely(At("folder"), "text"), FileWriteResult::Refused);
    // The folder stays empty, so no temporary was made inside it.
    EXPECT_EQ(Entries("folder"), std::vector<std::string>{});

    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = At("sock");
    // sun_path has a fixed size, so a deep temporary directory could not be bound; the copy below
    // includes the terminating NUL.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // bind creates the socket file at the path, giving WriteFileSafely something of kind S_IFSOCK
    // to find.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(WriteFileSafely(path, "text"), FileWriteResult::Refused);
    EXPECT_EQ(Kind(path), S_IFSOCK);
    close(s);
    // Closing the socket does not remove its file, so both entries remain.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "sock"}));
}

// Device nodes made for the test (the null and full devices' numbers), never
// the system's own. Needs the right to make nodes and a file system that
// allows them; skipped otherwise.
TEST_F(SafeFileTest, CharacterDeviceIsWrittenIntoAndStaysADevice) {
    struct Node {
        const char* name;
        unsigned minor;
        FileWriteResult expected;
    };
    for (const Node& n :
         {Node{"null", 3, FileWriteResult::Ok}, Node{"full", 7, FileWriteResult::CannotWrite}}) {
        const std::string path = At(n.name);
        // Making device nodes needs privileges; without them the whole test is skipped rather than
        // failed.
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, n.minor)) != 0)
            GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
        // Nodes can exist on a file system mounted without device access, where open fails; that
        // also skips the test.
        const int probe = open(path.c_str(), O_WRONLY);
        if (probe < 0) GTEST_SKIP() << "device nodes do not open here: " << std::strerror(errno);
        close(probe);

        EXPECT_EQ(WriteFileSafely(path, "text"), n.expected) << n.name;
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << n.name;
        // Matching st_rdev shows the node was not replaced by a regular file or a different
        // device.
        EXPECT_EQ(st.st_rdev, makedev(1, n.minor)) << n.name;
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"full", "null"}));
}

// ------------------------------------------------------------ profile files

TEST_F(SafeFileTest, ProfileWriterGoesThroughIt) {
    // The link dangles at first; the write must create target.spf through it.
    ASSERT_EQ(symlink("target.spf", At("link.spf").c_str()), 0);
    SceneConfig s;
    s.acc = 3;
    EXPECT_EQ(WriteSceneProfileFile(s, At("link.spf")), ProfileWriteResult::Ok);
    EXPECT_EQ(Kind(At("link.spf")), S_IFLNK);
    // The file holds exactly the encoder's output, so the profile writer adds nothing around the
    // encoded text.
    EXPECT_EQ(Read(At("target.spf")), WriteSceneProfile(s));

    ASSERT_EQ(mkfifo(At("pipe.spf").c_str(), 0600), 0);
    // A FIFO with no reader is refused here as well, carried through as
    // ProfileWriteResult::Refused.
    EXPECT_EQ(WriteSceneProfileFile(s, At("pipe.spf")), ProfileWriteResult::Refused);
}

}  // namespace
