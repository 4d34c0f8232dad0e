// The csv: and json: destinations: the files a pattern names, the header row
// once per CSV file, a run's JSON documents as one array, and a failure that
// leaves nothing under the final name.
#include "runtime/printers/data_printer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "runtime/values/error.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

PrintJob job_of(const std::string& patient) {
  PrintJob job;
  job.patient = patient;
  job.name = "JOHN DOE";
  job.date = "261222";
  job.data_head = "ledger,amount\r\n";
  return job;
}

void print(DataPrinter& printer, PrintForm form, const std::string& pattern, const std::string& patient,
           const std::string& bytes) {
  printer.begin_job(form, pattern, job_of(patient));
  printer.write(bytes);
  printer.end_job();
}

TEST(DataPrinter, FilesPerJobAndPerRun) {
  test::TempDir dir;
  test::CurrentFolder here(dir.path(), {"KX_CHARSET"});
  const Settings settings;
  DataPrinter printer(settings);
  // With %p a file per ledger, each with its header row, written at once.
  print(printer, PrintForm::kCsv, "%p-%n.csv", "1", "1,2.00\r\n");
  EXPECT_EQ(test::read_text_file(dir.file("1-JOHN_DOE.csv")), "ledger,amount\r\n1,2.00\r\n");
  print(printer, PrintForm::kJson, "%p.json", "2", "{\"ledger\":2}");
  EXPECT_EQ(test::read_text_file(dir.file("2.json")), "{\"ledger\":2}\n");

  // Without it one file for the run, complete when the run ends.
  print(printer, PrintForm::kCsv, "all-%d.csv", "1", "1,2.00\r\n");
  print(printer, PrintForm::kCsv, "all-%d.csv", "2", "2,3.00\r\n");
  EXPECT_NE(::access(dir.file("all-261222.csv").c_str(), F_OK), 0) << "nothing under the final name before the end";
  printer.end_run();
  EXPECT_EQ(test::read_text_file(dir.file("all-261222.csv")), "ledger,amount\r\n1,2.00\r\n2,3.00\r\n");

  print(printer, PrintForm::kJson, "all.json", "1", "{\"ledger\":1}");
  print(printer, PrintForm::kJson, "all.json", "2", "{\"ledger\":2}");
  printer.end_run();
  const nlohmann::json all = nlohmann::json::parse(test::read_text_file(dir.file("all.json")));
  ASSERT_TRUE(all.is_array());
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["ledger"], 2);
  EXPECT_EQ(test::names_in(dir.path()),
            (std::vector<std::string>{"1-JOHN_DOE.csv", "2.json", "all-261222.csv", "all.json"}));
}

TEST(DataPrinter, ARunHoldsEachEndedJobOnceAndNoneLeftUnended) {
  test::TempDir dir;
  test::CurrentFolder here(dir.path(), {"KX_CHARSET"});
  const Settings settings;
  DataPrinter printer(settings);
  // The first job is begun and never ended: its rows are left out, the
  // file's head stays. The run is larger than what is gathered before a write.
  printer.begin_job(PrintForm::kCsv, "run.csv", job_of("1"));
  printer.write("1,lost\r\n");
  std::string expected = "ledger,amount\r\n";
  for (int k = 2; k <= 3000; ++k) {
    const std::string row = std::to_string(k) + "," + std::string(100, 'x') + "\r\n";
    print(printer, PrintForm::kCsv, "run.csv", std::to_string(k), row);
    expected += row;
  }
  printer.end_run();
  const std::string run = test::read_text_file(dir.file("run.csv"));
  EXPECT_TRUE(run == expected) << run.size() << " bytes of " << expected.size() << ", beginning "
                               << run.substr(0, 40);

  printer.begin_job(PrintForm::kJson, "run.json", job_of("1"));
  printer.write("{\"ledger\":1}");
  print(printer, PrintForm::kJson, "run.json", "2", "{\"ledger\":2}");
  print(printer, PrintForm::kJson, "run.json", "3", "{\"ledger\":3}");
  printer.end_run();
  EXPECT_EQ(test::read_text_file(dir.file("run.json")), "[\n{\"ledger\":2},\n{\"ledger\":3}\n]\n");
}

TEST(DataPrinter, AFolderThatCannotBeWrittenNamesTheFileAndLeavesNone) {
  test::TempDir dir;
  test::CurrentFolder here(dir.path(), {"KX_CHARSET"});
  test::write_text_file(dir.file("plain"), "a file, not a folder\n");
  const Settings settings;
  DataPrinter printer(settings);
  for (const auto& [form, pattern, text] :
       {std::tuple{PrintForm::kCsv, "plain/%p.csv", "Cannot write CSV plain/7.csv"},
        std::tuple{PrintForm::kJson, "missing/all.json", "Cannot write JSON missing/all.json"}}) {
    try {
      printer.begin_job(form, pattern, job_of("7"));
      ADD_FAILURE() << pattern;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(text, 0), 0u) << e.what();
    }
  }
  EXPECT_THROW(printer.begin_job(PrintForm::kCsv, "%q.csv", job_of("7")), RuntimeError);
  EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"plain"}));
}

TEST(DataPrinter, FormsOfTheDestination) {
  EXPECT_EQ(print_form_of("csv:a.csv"), PrintForm::kCsv);
  EXPECT_EQ(print_form_of("json:a.json"), PrintForm::kJson);
  EXPECT_EQ(print_form_of("pdf:a.pdf"), PrintForm::kText);
  EXPECT_EQ(print_form_of("csv.prn"), PrintForm::kText);
  EXPECT_EQ(print_form_of("|lp"), PrintForm::kText);
}

}  // namespace
}  // namespace kx
