#pragma once
// Files on the host file system. Used by PosixRuntime and by the test fake.

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace kx {

// Opens a file; throws RuntimeError naming the path and the system's reason.
std::unique_ptr<File> posix_open_file(const std::string& path, FileMode mode);
bool posix_file_exists(const std::string& path);
// True for a regular file, false when nothing is there; throws on any other
// failure to look.
bool posix_file_present(const std::string& path);

// Whether a stamp is settled at the wall-clock time now_ns (nanoseconds since
// 1970, as file times count): the file's times lie far enough behind it.
bool stamp_settled_at(const FileStamp& s, int64_t now_ns);
// The stamp of the file the path names now, by one stat (no open); a missing
// file is the RuntimeError "File not found: PATH".
FileStamp posix_path_stamp(const std::string& path);
// The stamp a stat gave, settled or not by the clock now.
FileStamp posix_stamp_of(const struct stat& st);
void posix_remove_file(const std::string& path);
// Runtime::write_refusal on the host: the access the effective user has.
std::string posix_write_refusal(const std::string& path);

// Reads up to n bytes at offset from the descriptor (again after an
// interruption or a short read), fewer only at the end of the file; throws
// RuntimeError "Cannot read PATH: reason".
size_t pread_all(int fd, uint64_t offset, char* buf, size_t n, const std::string& path);

// Writes all bytes to the descriptor (again after an interruption); 0 or the
// errno of the failure.
int write_all(int fd, std::string_view bytes);

// Appends the bytes with one write and flushes them to the file system,
// creating the file when it is missing (never through a link to nothing).
// The open never waits: anything but a regular file (after links are
// followed) is refused. When the file does not end with a line end (an
// earlier write cut short), the bytes start with one, so that they begin a
// line of their own; nothing is cut back. Throws RuntimeError "<what> PATH:
// reason", also when fewer bytes than all were written.
void posix_append_synced(const std::string& path, std::string_view bytes, const std::string& what);

// Why a file to be appended to cannot be used ("" when it can): anything but
// a regular file once links are followed, or a link to nothing. Opens nothing.
std::string posix_append_refusal(const std::string& path);

// The absolute path of the current directory.
std::string posix_current_directory();

// The local time now, ISO 8601 with the offset ("2026-12-31T07:40:00+0000").
std::string posix_local_time();

// errno as a RuntimeError: "<what> <path>: <reason>".
[[noreturn]] void throw_system_error(const std::string& what, const std::string& path, int err);

}  // namespace kx
