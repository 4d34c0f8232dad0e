#pragma once
// The spooler command: KX_PRINTER=|command. Each job is one run of
// /bin/sh -c command reading the print bytes on its stdin; its own output is
// discarded, and the first line it writes to stderr joins the error text. A
// non-zero exit status is a RuntimeError at end_job. Print bytes are held and
// written 64 KB at a time and at the job's end. Jobs are never gathered: the
// spooler gets each job as it ends.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "runtime/printers/print_destination.h"

namespace kx {

class CommandDestination : public PrintDestination {
 public:
  // setting is KX_PRINTER's text ("|command"), which error texts name.
  // show_screen is called before every write.
  CommandDestination(std::string setting, std::function<void()> show_screen);
  ~CommandDestination() override;
  CommandDestination(const CommandDestination&) = delete;
  CommandDestination& operator=(const CommandDestination&) = delete;

  void begin_job(const PrintJob& job) override;
  void write(std::string_view bytes) override {
    buf_.append(bytes);
    if (buf_.size() >= kPrintBuffer) flush();
  }
  // The wait for the command.
  void end_job() override;
  bool can_block() override { return true; }

 private:
  void flush();
  // Waits for the command of the open job; its failure as text.
  std::string finish_command();

  const std::string setting_;
  std::function<void()> show_screen_;
  int fd_ = -1;      // the command's stdin
  pid_t pid_ = -1;   // the command
  int err_fd_ = -1;  // its stderr, kept in an unnamed temporary file
  std::string buf_;  // print bytes not yet written
};

}  // namespace kx
