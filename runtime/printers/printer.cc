#include "runtime/printers/printer.h"

#include <exception>

#include "runtime/printers/command_destination.h"
#include "runtime/printers/data_destination.h"
#include "runtime/printers/file_destination.h"
#include "runtime/printers/pdf_destination.h"

namespace kx {

std::unique_ptr<PrintDestination> choose_print_destination(
    const Settings& settings, const std::function<void()>& show_screen) {
  const std::string& dest = settings.printer;
  if (dest.empty()) return std::make_unique<FileDestination>("LPT1", false, show_screen);
  if (dest[0] == '|') return std::make_unique<CommandDestination>(dest, show_screen);
  if (dest.starts_with("pdf:")) return std::make_unique<PdfDestination>(settings, dest.substr(4));
  if (const PrintForm form = print_form_of(dest); form != PrintForm::kText) {
    return std::make_unique<DataDestination>(settings, form, dest.substr(dest.find(':') + 1));
  }
  return std::make_unique<FileDestination>(dest, true, show_screen);
}

Printer::Printer(const Settings& settings, std::function<void()> show_screen, Choose choose)
    : settings_(settings), show_screen_(std::move(show_screen)), choose_(std::move(choose)) {}

PrintDestination& Printer::destination() {
  if (dest_ && (printing_ || chosen_for_ == settings_.printer)) return *dest_;
  // The setting changed: the run of the destination it named ends (its
  // gathered jobs written, its document completed), and it goes.
  std::unique_ptr<PrintDestination> old = std::move(dest_);
  dest_ = choose_(settings_, show_screen_);
  chosen_for_ = settings_.printer;
  dest_->gather(gathering_);
  if (old) {
    old->gather(false);
    old->end_run();
  }
  return *dest_;
}

void Printer::on(const PrintJob& job) {
  if (printing_) return;  // already on: the job goes on
  // The screen is shown before the destination is opened: a spooler, a FIFO
  // or a device may keep the program waiting.
  show_screen_();
  destination().begin_job(job);
  printing_ = true;
}

void Printer::off() {
  if (!printing_) return;
  // The screen is shown before the wait for the spooler; a terminal that
  // cannot be written is reported once the job is closed.
  std::exception_ptr screen_failure;
  try {
    show_screen_();
  } catch (const RuntimeError&) {
    screen_failure = std::current_exception();
  }
  printing_ = false;
  dest_->end_job();
  if (screen_failure) std::rethrow_exception(screen_failure);
}

void Printer::gather(bool on) {
  gathering_ = on;
  if (dest_) dest_->gather(on);
}

void Printer::end_run() {
  gather(false);
  if (dest_) dest_->end_run();
}

void Printer::finish() {
  if (printing_) {
    try {
      off();
    } catch (const RuntimeError&) {
    }
  }
  if (dest_) dest_->finish();
}

}  // namespace kx
