#pragma once

#include <string>
#include <string_view>

// Writing a whole file that the user named. What stands at the path decides
// how:
//   absent or a regular file  the bytes go to a temporary file beside it,
//                             which is renamed over it once complete (an
//                             existing file keeps its permission bits);
//   symbolic link             the same, beside the file the link resolves
//                             to; a dangling link gets its target created;
//                             the link itself stays;
//   FIFO, character device    the bytes are written into it (a FIFO nobody
//                             reads is refused at once, never waited for);
//   directory, socket,
//   block device              refused.
enum class FileWriteResult {
    Ok,
    CannotWrite,  // could not be created, written, flushed or renamed
    Refused,      // what stands at the path cannot take the bytes
};

const char* FileWriteResultText(FileWriteResult result);

// One log line names the path and the reason whenever the result is not Ok.
FileWriteResult WriteFileSafely(const std::string& path, std::string_view bytes);

// Reading a whole file that the user named: true with every byte of a regular
// file (a link is followed). Anything else (a folder, FIFO or device, a file
// that cannot be opened or read to its end, or one larger than any profile by
// far) gives false and one log line.
bool ReadFileWhole(const std::string& path, std::string* text);
