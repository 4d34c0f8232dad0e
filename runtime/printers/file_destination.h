#pragma once
// The printer file: KX_PRINTER naming a file, or unset for LPT1 in the
// current folder.
//
// The file is opened for appending at the first job and kept open after its
// end; the next job takes the kept descriptor again while the name still
// names the file (a stat of the path against the file's device and inode),
// so a batch opens its file once. Print bytes are held and written 64 KB at a
// time and at the job's end, so a write failure is a RuntimeError at the
// write that overflows or at end_job at the latest. While jobs are gathered
// (a batch), whole jobs to a regular file are kept after end_job and written
// together once 256 KB have gathered, or earlier by write_gathered; the first
// job after each write makes the stat of the name.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "runtime/printers/print_destination.h"

namespace kx {

class FileDestination : public PrintDestination {
 public:
  // A file KX_PRINTER names (named) may be a device, a FIFO or a link, as the
  // administrator set it up. The default LPT1 (not named) is the program's
  // own: a symbolic link or anything but a regular file planted under that
  // name is refused. show_screen is called before every write.
  FileDestination(std::string path, bool named, std::function<void()> show_screen);
  ~FileDestination() override;
  FileDestination(const FileDestination&) = delete;
  FileDestination& operator=(const FileDestination&) = delete;

  void begin_job(const PrintJob& job) override;
  void write(std::string_view bytes) override {
    buf_.append(bytes);
    // A long job is written in pieces, after the whole jobs gathered before it.
    if (buf_.size() - gathered_ >= kPrintBuffer) flush();
  }
  void end_job() override;
  void gather(bool on) override;
  void write_gathered() override;
  // A regular file never waits; a device or a FIFO (a printer port, a pipe to
  // a spooler) may. A missing file is made as a regular one.
  bool can_block() override;
  void finish() override;

 private:
  int open_file() const;
  // The kept descriptor when the name still names its file, otherwise -1
  // (the kept descriptor is closed).
  int take_kept();
  void flush();
  void throw_gathered_failure();

  const std::string path_;
  const bool named_;
  std::function<void()> show_screen_;
  int fd_ = -1;  // the open job's descriptor
  std::string buf_;  // print bytes not yet written
  // Gathering whole jobs to a regular file: buf_ begins with gathered_ bytes
  // of whole jobs, for the kept descriptor (for fd_ while a job is open).
  bool gathering_ = false;
  size_t gathered_ = 0;
  std::string gathered_failure_;  // a failed write of gathered jobs, not yet told
  // The descriptor kept open between jobs, and the identity the name must
  // still give for it to be taken again (known: fstat answered).
  int kept_fd_ = -1;
  bool kept_known_ = false;
  dev_t kept_dev_ = 0;
  ino_t kept_ino_ = 0;
  bool kept_regular_ = false;
};

}  // namespace kx
