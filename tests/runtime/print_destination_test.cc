// The destination each KX_PRINTER text chooses, driven through the one
// interface; and what the printer does around any destination (a fake that
// records the calls): chosen once per setting, the old run ended before a new
// destination takes a job, gathering handed on, the end of printing.
#include "runtime/printers/print_destination.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/printers/printer.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using test::read_text_file;

TEST(PrintDestination, EachSettingChoosesItsDestination) {
  ::signal(SIGPIPE, SIG_IGN);  // as the runtime has it
  struct Case {
    const char* setting;
    const char* file;  // what the job leaves, in the current folder
    PrintForm form;
    bool can_block;
    const char* expected;  // the file's bytes ("" for a PDF: its first bytes are checked)
  } cases[] = {
      {"", "LPT1", PrintForm::kText, false, "LINE\r\n"},
      {"printer.txt", "printer.txt", PrintForm::kText, false, "LINE\r\n"},
      {"|cat > spooled", "spooled", PrintForm::kText, true, "LINE\r\n"},
      {"csv:%p.csv", "57.csv", PrintForm::kCsv, false, "head\r\nLINE\r\n"},
      {"json:%p.json", "57.json", PrintForm::kJson, false, "LINE\r\n\n"},
      {"pdf:%p.pdf", "57.pdf", PrintForm::kText, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    test::TempDir dir;
    test::CurrentFolder here(dir.path(), {"KX_CHARSET"});
    Settings settings;
    settings.printer = c.setting;
    int shown = 0;
    const std::unique_ptr<PrintDestination> dest =
        choose_print_destination(settings, [&] { ++shown; });
    EXPECT_EQ(dest->form(), c.form);
    EXPECT_EQ(dest->can_block(), c.can_block);
    PrintJob job;
    job.patient = "57";
    job.data_head = "head\r\n";
    dest->begin_job(job);
    dest->write("LINE\r\n");
    dest->end_job();
    dest->end_run();
    const std::string bytes = read_text_file(dir.file(c.file));
    if (*c.expected != '\0') EXPECT_EQ(bytes, c.expected);
    else EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    dest->finish();
  }
}

// A destination that records what the printer asks of it.
class RecordingDestination : public PrintDestination {
 public:
  RecordingDestination(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}
  void begin_job(const PrintJob&) override { note("begin"); }
  void write(std::string_view bytes) override { note("write " + std::string(bytes)); }
  void end_job() override { note("end"); }
  void end_run() override { note("end run"); }
  void gather(bool on) override { note(on ? "gather on" : "gather off"); }
  void write_gathered() override { note("write gathered"); }
  bool can_block() override { return false; }
  void finish() override { note("finish"); }

 private:
  void note(const std::string& what) { log_.push_back(name_ + ": " + what); }
  std::string name_;
  std::vector<std::string>& log_;
};

TEST(PrintDestination, ThePrinterKeepsOneDestinationPerSetting) {
  std::vector<std::string> log;
  int chosen = 0;
  Settings settings;
  settings.printer = "A";
  Printer printer(
      settings, [&] { log.push_back("screen"); },
      [&](const Settings& s, const std::function<void()>&) {
        ++chosen;
        return std::make_unique<RecordingDestination>(s.printer, log);
      });
  auto job = [&](const char* text) {
    printer.on({});
    printer.write(text);
    printer.off();
  };
  printer.write_gathered();  // nothing chosen yet: nothing to write
  printer.gather(true);
  job("1");
  job("2");
  EXPECT_EQ(chosen, 1);
  printer.on({});
  settings.printer = "B";  // changed within a job: the job stays where it began
  printer.write("3");
  printer.off();
  printer.write_gathered();
  job("4");
  printer.end_run();
  printer.on({});
  printer.finish();  // the open job is ended first
  EXPECT_EQ(chosen, 2);
  EXPECT_FALSE(printer.printing());
  EXPECT_THROW(printer.write("x"), RuntimeError);
  const std::vector<std::string> expected = {
      "screen", "A: gather on", "A: begin", "A: write 1", "screen", "A: end",
      "screen", "A: begin", "A: write 2", "screen", "A: end",
      "screen", "A: begin", "A: write 3", "screen", "A: end",
      "A: write gathered",
      // B takes over: gathering goes on there, A's run ends.
      "screen", "B: gather on", "A: gather off", "A: end run", "B: begin", "B: write 4",
      "screen", "B: end",
      "B: gather off", "B: end run",
      "screen", "B: begin", "screen", "B: end", "B: finish",
  };
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace kx
