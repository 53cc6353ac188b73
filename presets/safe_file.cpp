#include "presets/safe_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/log.h"

namespace {

std::atomic<unsigned> g_tempCounter{0};

// The kernel's own limit on a chain of links.
constexpr int kMaxLinkHops = 40;

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::string DirName(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a symbolic link finally leads to. realpath answers for a link that
// resolves; a dangling link is followed by hand up to the missing name, which
// the caller then creates.
bool ResolveLink(const std::string& link, std::string* out) {
    char resolved[PATH_MAX];
    if (realpath(link.c_str(), resolved) != nullptr) {
        *out = resolved;
        return true;
    }
    if (errno != ENOENT) return false;
    std::string current = link;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            *out = current;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *out = current;
            return true;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), target, sizeof target);
        if (n < 0) return false;
        if (size_t(n) >= sizeof target) {  // readlink cuts silently
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(target, size_t(n));
        current = next[0] == '/' ? next : DirName(current) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// Temporary file beside `target`, renamed over it once complete: a failed
// write leaves the old file (or none), never a half one. `old` (null when
// there is no file yet) gives the permission bits and owner to keep.
FileWriteResult ReplaceRegular(const std::string& target, std::string_view bytes,
                               const struct stat* old) {
    const std::string temp = target + ".tmp" + std::to_string(getpid()) + "_" +
                             std::to_string(g_tempCounter.fetch_add(1));
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        old != nullptr ? 0600 : 0666);
    if (fd < 0) {
        LogPrint("write %s: cannot create %s: %s\n", target.c_str(), temp.c_str(),
                 std::strerror(errno));
        return FileWriteResult::CannotWrite;
    }
    int error = 0;  // the first failure's errno
    auto step = [&error](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
    };
    if (old != nullptr) {
        // Owner first: a change of owner clears the set-id bits that the mode
        // then restores. Only root can give a file away; others keep theirs.
        if ((old->st_uid != geteuid() || old->st_gid != getegid()) &&
            fchown(fd, old->st_uid, old->st_gid) != 0) {
            LogPrint("write %s: owner %u:%u not kept: %s\n", target.c_str(), unsigned(old->st_uid),
                     unsigned(old->st_gid), std::strerror(errno));
        }
        step(fchmod(fd, old->st_mode & 07777) == 0);
    }
    if (error == 0) step(WriteAll(fd, bytes));
    if (error == 0) step(fsync(fd) == 0);
    step(close(fd) == 0);
    if (error == 0) step(std::rename(temp.c_str(), target.c_str()) == 0);
    if (error != 0) {
        LogPrint("write %s: %s\n", target.c_str(), std::strerror(error));
        unlink(temp.c_str());
        return FileWriteResult::CannotWrite;
    }
    return FileWriteResult::Ok;
}

// A FIFO or character device takes the bytes as they are. Opened without
// waiting: a FIFO with no reader gives ENXIO instead of blocking forever.
FileWriteResult WriteInto(const std::string& target, std::string_view bytes,
                          const struct stat& seen) {
    const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO) {
            LogPrint("write %s: nobody reads it, refused\n", target.c_str());
            return FileWriteResult::Refused;
        }
        LogPrint("write %s: cannot open: %s\n", target.c_str(), std::strerror(errno));
        return FileWriteResult::CannotWrite;
    }
    // Something else may have been put in its place since it was looked at.
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino ||
        (now.st_mode & S_IFMT) != (seen.st_mode & S_IFMT)) {
        close(fd);
        LogPrint("write %s: replaced while being opened, refused\n", target.c_str());
        return FileWriteResult::Refused;
    }
    // Now that a reader is known, the writes may wait for it.
    const int flags = fcntl(fd, F_GETFL);
    int error = 0;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !WriteAll(fd, bytes))
        error = errno != 0 ? errno : EIO;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        LogPrint("write %s: %s\n", target.c_str(), std::strerror(error));
        return FileWriteResult::CannotWrite;
    }
    return FileWriteResult::Ok;
}

const char* KindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    return "not a file";
}

}  // namespace

const char* FileWriteResultText(FileWriteResult result) {
    switch (result) {
        case FileWriteResult::Ok:
            return "ok";
        case FileWriteResult::CannotWrite:
            return "cannot be written";
        case FileWriteResult::Refused:
            return "refused";
    }
    return "?";
}

FileWriteResult WriteFileSafely(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        LogPrint("write: no file name\n");
        return FileWriteResult::CannotWrite;
    }
    std::string target = path;
    struct stat st;
    bool exists = lstat(target.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // The link stays; what it names is written.
        if (!ResolveLink(path, &target)) {
            LogPrint("write %s: cannot follow the link: %s\n", path.c_str(), std::strerror(errno));
            return FileWriteResult::CannotWrite;
        }
        exists = lstat(target.c_str(), &st) == 0;
    }
    if (!exists) {
        if (errno != ENOENT) {
            LogPrint("write %s: %s\n", target.c_str(), std::strerror(errno));
            return FileWriteResult::CannotWrite;
        }
        return ReplaceRegular(target, bytes, nullptr);
    }
    if (S_ISREG(st.st_mode)) return ReplaceRegular(target, bytes, &st);
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return WriteInto(target, bytes, st);
    // A block device is a disk: a file's bytes over its first blocks are
    // never what saving a file means.
    LogPrint("write %s: %s, refused\n", target.c_str(), KindName(st.st_mode));
    return FileWriteResult::Refused;
}

bool ReadFileWhole(const std::string& path, std::string* text) {
    // A whole configuration is well under a megabyte.
    constexpr off_t kMaxBytes = off_t(64) << 20;
    // Non-blocking, so that a FIFO is turned away instead of waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        LogPrint("read %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        LogPrint("read %s: %s, refused\n", path.c_str(), KindName(st.st_mode));
        ok = false;
    } else if (ok && st.st_size > kMaxBytes) {
        LogPrint("read %s: %lld bytes, too large\n", path.c_str(), (long long)st.st_size);
        ok = false;
    }
    std::string bytes;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                LogPrint("read %s: %s\n", path.c_str(),
                         n == 0 ? "shorter than its size" : strerror(errno));
                ok = false;
            } else {
                done += size_t(n);
            }
        }
    }
    close(fd);
    if (ok) *text = std::move(bytes);
    return ok;
}
