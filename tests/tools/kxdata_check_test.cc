// kxdata check and kxdata unlock on the demonstration practice and on damaged
// copies of it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "records/layouts.h"
#include "runtime/files/record_codec.h"
#include "runtime/values/text.h"
#include "tests/support/fixture.h"
#include "tests/support/kxdata_run.h"
#include "tools/kxdata/commands.h"
#include "tools/kxdata/lock_record.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using Result = test::KxdataResult;

// Runs the kxdata command line on a generated demonstration practice and checks its exit status,
// its JSON report and the bytes it leaves behind. The fixture builds an undamaged practice in a
// temporary folder; a test then damages one record, file, permission or environment variable, runs
// the check and looks for a line with the expected check name, status and words. In the check
// tests a FAIL line goes with exit status 1, while warnings alone leave it at 0, and bad usage
// gives 2. The unlock tests build on the same fixture and compare DRGLOCK byte for byte before and
// after.
Result kxdata(const std::vector<std::string>& args) { return test::run_kxdata(args); }

// The lines of a JSON report for one check, as "STATUS reason".
std::vector<std::string> lines_for(const json& report, const std::string& check) {
  std::vector<std::string> found;
  for (const json& l : report.at("lines"))
    if (l.at("check") == check)
      found.push_back(l.at("status").get<std::string>() + " " + l.at("reason").get<std::string>());
  return found;
}

// True when at least one line of the check has this status and contains the words. rfind with
// position 0 is a prefix test, and the space added to the status makes it match as a whole word.
// Callers pass fragments, so parts that vary, such as a time or a user name, can be left out.
bool has_line(const json& report, const std::string& check, const std::string& status,
              const std::string& words) {
  for (const std::string& l : lines_for(report, check))
    if (l.rfind(status + " ", 0) == 0 && l.find(words) != std::string::npos) return true;
  return false;
}

// The members are public because the damage functions reach them through a CheckTest&. A TEST_F
// body belongs to a derived class, and C++ does not let that class use protected members through a
// reference to its base.
class CheckTest : public ::testing::Test {
 public:
  CheckTest() {
    // The practice is made anew for each test, with a fixed date so that counts such as 48
    // patients records and 8 note records can be written into the expectations. Mode 0755 on both
    // folders lets the child process that turns into nobody reach the files, and keeps the
    // group-writable warning out of the other tests.
    EXPECT_EQ(kxdata({"demo", "--date", test::kDemoDate, demo}).status, 0);
    ::chmod(tmp.path().c_str(), 0755);
    ::chmod(demo.c_str(), 0755);
  }
  std::string file(const std::string& name) const { return demo + "/" + name; }

  Result check() { return kxdata({"check", "--json", demo}); }
  // Output that is not JSON is recorded as a test failure with the raw text, and an empty list of
  // lines is returned, so that lines_for and has_line find nothing instead of throwing.
  json report(const Result& r) {
    try {
      return json::parse(r.out);
    } catch (const json::exception&) {
      ADD_FAILURE() << "no JSON report: " << r.out << r.err;
      return json{{"lines", json::array()}};
    }
  }

  // Reads the whole record as one string field. Records count from 1, and the string comes back
  // without its length byte, so it may be shorter than the fields that layout::put is to write
  // into.
  std::string text_record(const std::string& name, size_t reclen, double n) {
    return as_string(test::read_record(file(name), reclen, "s", n).at(0));
  }
  void write_text_record(const std::string& name, size_t reclen, double n,
                         const std::string& text) {
    rewrite(name, reclen, n, encode_record("s", {text}, reclen));
  }
  // Replaces one record in place by reading the whole file, changing it and writing it back.
  // Record n starts at byte (n - 1) * reclen: record 3 of PMAS, with 210 bytes a record, starts at
  // 420. The new bytes must be exactly reclen long, or the records after it shift.
  void rewrite(const std::string& name, size_t reclen, double n, const std::string& bytes) {
    std::string all = test::read_text_file(file(name));
    all.replace(static_cast<size_t>(n - 1) * reclen, reclen, bytes);
    test::write_text_file(file(name), all);
  }
  // Patients (PMAS2 records) with a note link, and their first records.
  std::vector<std::pair<double, double>> notes() {
    std::vector<std::pair<double, double>> found;
    // The division is between integers, so a partial record at the end is not counted.
    const double count = static_cast<double>(fs::file_size(file("PMAS2")) / 50);
    for (double n = 1; n <= count; ++n) {
      const double link =
          numeric_value(layout::get(text_record("PMAS2", 50, n), layout::pmas2::kNoteLink));
      // A link of 0 means no note. The pairs come out in ascending record order, which the
      // cross-link test uses when it takes the first two.
      if (link > 0) found.push_back({n, link});
    }
    return found;
  }
  // Writes the link as six digits, 900 as "000900", and leaves the rest of the text alone. A link
  // of 0 takes the note away.
  void set_note_link(double patient, double link) {
    std::string text = text_record("PMAS2", 50, patient);
    // A stored text can be shorter than the fields it holds; it is filled with blanks first so
    // that the link has a place to go.
    if (text.size() < 42) text.resize(42, ' ');
    layout::put(text, layout::pmas2::kNoteLink, zero_padded(link, 6));
    write_text_record("PMAS2", 50, patient, text);
  }
  // A patient with transactions: its master record and first link.
  std::pair<double, std::string> patient_with_chain() {
    // Starts at record 2 because record 1 of PMAS is the header. The loop has no end of its own,
    // so the practice must hold at least one patient with transactions. The number returned is the
    // PMAS record, which is one more than the patient number.
    for (double rec = 2;; ++rec) {
      const std::string link = layout::get(text_record("PMAS", 210, rec), layout::pmas::kFirstLink);
      if (link != layout::link::kNone && link.size() == 7) return {rec, link};
    }
  }

  // tmp must stay declared before demo: members are initialised in the order of declaration, and
  // demo takes its path from tmp.
  test::TempDir tmp;
  std::string demo = tmp.file("demo");
};

TEST_F(CheckTest, DemonstrationPracticeIsAllOk) {
  const Result r = check();
  EXPECT_EQ(r.status, 0) << r.out;
  const json j = report(r);
  EXPECT_EQ(j.at("fail"), 0) << r.out;
  EXPECT_EQ(j.at("warn"), 0) << r.out;
  // Each of these checks must report exactly one line on an undamaged practice. None at all would
  // mean that the check did not run, which the zero counts of failures and warnings would not
  // show.
  for (const char* c : {"PMAS", "TRANSREC", "PTNOTES", "DRGLOCK", "chains", "note links", "lock",
                        "write PTNOTES", "advisory locks", "patient end", "name index"})
    EXPECT_EQ(lines_for(j, c).size(), 1u) << c << "\n" << r.out;
  EXPECT_TRUE(has_line(j, "lock", "OK", "free"));
  EXPECT_TRUE(has_line(j, "advisory locks", "OK", "held off a second process"));

  const Result table = kxdata({"check", demo});
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find("\nOK    PMAS            48 records of 210 bytes\n"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find(" OK, 0 WARN, 0 FAIL\n"), std::string::npos) << table.out;
}

TEST_F(CheckTest, DamagedCopiesFailOrWarnWithTheirReason) {
  // Each damage function gets the fixture as an argument and asks it for file paths when it runs,
  // so it works on the folder made for its own case. The exit status is listed separately because
  // a WARN case must still end with 0.
  struct Case {
    const char* name;
    std::function<void(CheckTest&)> damage;
    const char* check;
    const char* status;
    const char* words;
    int exit;
  } cases[] = {
      {"short file",
       [](CheckTest& t) {
         // TRANSREC records are 65 bytes long, so taking 3 bytes off the end leaves 65 - 3 = 62
         // bytes of the last one.
         fs::resize_file(t.file("TRANSREC"), fs::file_size(t.file("TRANSREC")) - 3);
       },
       "TRANSREC", "FAIL", "62 bytes of a partial record", 1},
      {"missing file", [](CheckTest& t) { fs::remove(t.file("RVS")); }, "RVS", "FAIL", "missing",
       1},
      {"chain past the end",
       [](CheckTest& t) {
         auto [rec, link] = t.patient_with_chain();
         std::string text = t.text_record("PMAS", 210, rec);
         // The first digit of a link chooses the file and the other six give the record: "0099999"
         // is record 99999 of TRANSREC.
         layout::put(text, layout::pmas::kFirstLink, "0099999");
         t.write_text_record("PMAS", 210, rec, text);
       },
       "chains", "FAIL", "link 0099999 past the end of TRANSREC", 1},
      {"chain that loops",
       [](CheckTest& t) {
         auto [rec, link] = t.patient_with_chain();
         // The first transaction's next link names itself.
         const char digit = link[0];
         // The first digit of the link decides which file holds the transaction: 0 is TRANSREC, 1
         // is TRANSRC2 and anything else here is PAYMENTS. The record length, field list and
         // position of the next link must all come from that same file, or the record would be
         // decoded and written back wrongly.
         const layout::FileSpec& f = digit == '0'   ? layout::kTransrec
                                     : digit == '1' ? layout::kTransrc2
                                                    : layout::kPayments;
         const std::string_view fields = digit == '0'   ? layout::transrec::kFields
                                         : digit == '1' ? layout::transrc2::kFields
                                                        : layout::payments::kFields;
         const int next = digit == '0'   ? int{layout::transrec::kNext}
                          : digit == '1' ? int{layout::transrc2::kNext}
                                         : int{layout::payments::kNext};
         // Drops the file digit: "0000012" names record 12.
         const double n = numeric_value(link.substr(1));
         std::vector<Value> v = test::read_record(t.file(std::string(f.name)), f.reclen, fields, n);
         v[static_cast<size_t>(next)] = link;
         t.rewrite(std::string(f.name), f.reclen, n, encode_record(fields, v, f.reclen));
       },
       "chains", "FAIL", "loops back", 1},
      {"patient end past the file",
       [](CheckTest& t) {
         std::vector<Value> h =
             test::read_record(t.file("PMAS"), 210, layout::pmas::kHeaderFields, 1);
         // Only the end mark in the header changes; the file keeps its 48 records, so the mark and
         // the file size disagree.
         h[layout::pmas::kHeaderPatientEnd] = 400.0;
         t.rewrite("PMAS", 210, 1, encode_record(layout::pmas::kHeaderFields, h, 210));
       },
       "patient end", "FAIL", "end mark 400 but PMAS holds 48 records", 1},
      {"next free note record below the end",
       [](CheckTest& t) { t.rewrite("PTNOTES", 100, 1, encode_record("r", {2.0}, 100)); },
       "PTNOTES free", "FAIL", "next free record 2 with 8 records", 1},
      {"next free record far past the end and every link",
       [](CheckTest& t) { t.rewrite("PTNOTES", 100, 1, encode_record("r", {200.0}, 100)); },
       "PTNOTES free", "FAIL", "next free record 200 with 8 records", 1},
      {"held lock",
       [](CheckTest& t) {
         // The lock is held when record 1 of DRGLOCK names a workstation; the marker DUMY3 only
         // supplies the time. A held lock may be ordinary work in progress, so it is a warning and
         // the exit status stays 0.
         t.write_text_record("DRGLOCK", 10, 1, "3");
         test::write_text_file(t.file("DUMY3"), "\"DUMY\"\r\n");
         const utimbuf times{1700000000, 1700000000};
         ::utime(t.file("DUMY3").c_str(), &times);
       },
       "lock", "WARN", "held by workstation \"3\" since ", 0},
      // What would stop the program where it reads the record.
      {"transaction code past the end of RVS",
       [](CheckTest& t) {
         std::vector<Value> v =
             test::read_record(t.file("TRANSREC"), 65, layout::transrec::kFields, 1);
         v[layout::transrec::kRvsRecord] = int16_t{99};
         t.rewrite("TRANSREC", 65, 1, encode_record(layout::transrec::kFields, v, 65));
       },
       "TRANSREC", "FAIL", "record 1: RVS record 99 past the end of RVS (10 records)", 1},
      {"RVS cut short",
       [](CheckTest& t) { fs::resize_file(t.file("RVS"), 2 * 60); },
       "TRANSREC", "FAIL", "past the end of RVS (2 records)", 1},
      {"fee of Inf",
       [](CheckTest& t) {
         std::vector<Value> v = test::read_record(t.file("RVS"), 60, layout::rvs::kFields, 3);
         v[layout::rvs::kFee] = std::numeric_limits<double>::infinity();
         t.rewrite("RVS", 60, 3, encode_record(layout::rvs::kFields, v, 60));
       },
       "RVS", "FAIL", "record 3: fee ", 1},
      {"amount of -Inf",
       [](CheckTest& t) {
         std::vector<Value> v =
             test::read_record(t.file("PAYMENTS"), 50, layout::payments::kFields, 2);
         v[layout::payments::kAmount] = -std::numeric_limits<double>::infinity();
         t.rewrite("PAYMENTS", 50, 2, encode_record(layout::payments::kFields, v, 50));
       },
       "PAYMENTS", "FAIL", "record 2: amount -", 1},
      {"text past the end of its record",
       [](CheckTest& t) {
         std::string all = test::read_text_file(t.file("ZIP"));
         // ZIP records are 30 bytes long, so index 30 is the first byte of record 2. A length of
         // 200 cannot fit in the 29 bytes left after it.
         all[30] = static_cast<char>(200);  // record 2's length byte
         test::write_text_file(t.file("ZIP"), all);
       },
       "ZIP", "FAIL", "record 2: Field 1 runs past the end of the record", 1},
      {"family link to itself",
       [](CheckTest& t) {
         // PMAS record 3 is patient 2, because the header takes record 1. Its family link is given
         // its own record number, 000003, so following the family never gets to an end, and the
         // report names the patient and not the record.
         std::string text = t.text_record("PMAS", 210, 3);
         if (text.size() < layout::pmas::kTextLength) text.resize(layout::pmas::kTextLength, ' ');
         layout::put(text, layout::pmas::kFamilyLink, "000003");
         layout::put(text, layout::pmas::kHeadLink, "000000");
         t.write_text_record("PMAS", 210, 3, text);
       },
       "patients", "FAIL", "patient 2: Damaged family chain", 1},
      {"held lock without a marker",
       [](CheckTest& t) { t.write_text_record("DRGLOCK", 10, 1, "7"); }, "lock", "WARN",
       "(no marker DUMY7: since when is not known)", 0},
  };
  // Each case gets a practice in a new folder, so one case's damage cannot cause another's report
  // line. The ASSERT ends the whole test if the practice cannot be made, since the damage would
  // have nothing to work on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir fresh;
    demo = fresh.file("demo");
    ASSERT_EQ(kxdata({"demo", "--date", test::kDemoDate, demo}).status, 0);
    c.damage(*this);
    const Result r = check();
    EXPECT_EQ(r.status, c.exit) << r.out;
    const json j = report(r);
    EXPECT_TRUE(has_line(j, c.check, c.status, c.words)) << r.out;
  }
}

TEST_F(CheckTest, HeldLockShowsTheMarkersTime) {
  write_text_record("DRGLOCK", 10, 1, "3");
  test::write_text_file(file("DUMY3"), "\"DUMY\"\r\n");
  const utimbuf times{1700000000, 1700000000};
  ASSERT_EQ(::utime(file("DUMY3").c_str(), &times), 0);
  // The time as the file system gives it back (a faked clock shifts it).
  struct stat st{};
  // The expected text is built from the time read back, through the same local_time_text that the
  // tool offers, so the test does not depend on the time zone of the machine.
  ASSERT_EQ(::stat(file("DUMY3").c_str(), &st), 0);
  const json j = report(check());
  EXPECT_TRUE(has_line(j, "lock", "WARN",
                       "held by workstation \"3\" since " + kxdata::local_time_text(st.st_mtime) +
                           " (the time of its marker DUMY3)"))
      << j.dump(1);
}

TEST_F(CheckTest, PtnotesTheUserCannotWriteFails) {
  ASSERT_EQ(::chmod(file("PTNOTES").c_str(), 0444), 0);
  // root may write any file: the check runs as an ordinary user then.
  int pipe_fds[2];
  // The check runs in a child process because giving up root cannot be undone; the parent still
  // needs its rights for the remaining tests. The report comes back through the pipe and the
  // check's status as the child's exit status.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipe_fds[0]);
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      // The group must change before the user: once setuid has given root away, setgid would be
      // refused. Status 99 marks a failure here and 98 a failed write to the pipe, so neither can
      // be taken for the status 1 that the check should give.
      if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        ::_exit(99);
    }
    std::ostringstream out, err;
    const int status = kxdata::run_command({"check", "--json", demo}, out, err);
    const std::string text = out.str();
    // The child leaves by _exit and not by return, so it runs no destructors, which belong to the
    // parent's copy of the fixture, and does not go on with the other tests.
    if (::write(pipe_fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ::_exit(98);
    ::_exit(status);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buf[4096];
  // Reading ends only when no process has the write end open, which is why the parent closed its
  // own copy first. The pipe is emptied before waitpid: a child blocked on a full pipe would never
  // exit, and both would wait for each other.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status, so this must hold before WEXITSTATUS means
  // anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << text;
  const json j = json::parse(text);
  EXPECT_TRUE(has_line(j, "write PTNOTES", "FAIL", "PTNOTES not writable by ")) << text;
  EXPECT_TRUE(has_line(j, "PTNOTES", "OK", "8 records")) << text;  // still readable
}

// Three kinds of wrong link are made one after another in the same practice, so each must be
// replaced or undone before the next.
TEST_F(CheckTest, NoteCrossLinksAreWarnedWithThePatientNumbers) {
  const auto with_notes = notes();
  ASSERT_GE(with_notes.size(), 2u);
  const auto [first_patient, first_record] = with_notes[0];
  const auto [second_patient, second_record] = with_notes[1];
  // A patient without a note (PMAS2 record) to link somewhere.
  double plain = 1;
  while (
      std::any_of(with_notes.begin(), with_notes.end(), [&](auto& n) { return n.first == plain; }))
    ++plain;

  set_note_link(plain, first_record);  // two patients, one record
  Result r = check();
  EXPECT_EQ(r.status, 0) << r.out;  // a warning, not a failure
  // The patients are expected in ascending order, hence min and max: plain may come before or
  // after the first patient with a note.
  EXPECT_TRUE(has_line(report(r), "note links", "WARN",
                       "record " + string_form(first_record) + ": patients " +
                           string_form(std::min(first_patient, plain)) + ", " +
                           string_form(std::max(first_patient, plain))))
      << r.out;

  // Overwrites the shared link, which also ends the case before. PTNOTES has 8 records, so 900
  // names nothing; the free record mark of 9 is still right for the file, and the line stays OK
  // while saying that new notes start past 900.
  set_note_link(plain, 900);  // past the end
  r = check();
  EXPECT_TRUE(has_line(report(r), "note links", "WARN",
                       "links past the end of PTNOTES (8 records), shown as no note: patients " +
                           string_form(plain) + " (900)"))
      << r.out;
  // As after restoring an older PTNOTES: new notes go past that link.
  EXPECT_TRUE(has_line(report(r), "PTNOTES free", "OK",
                       "next free record 9; new notes start past the highest link, 900"))
      << r.out;
  // Takes the stray link away so that only the next mistake is left to report.
  set_note_link(plain, 0);

  // The second patient's first record becomes the second record of the first's note.
  std::vector<Value> first = test::read_record(file("PTNOTES"), 100, "sr", first_record);
  first[1] = second_record;
  rewrite("PTNOTES", 100, first_record, encode_record("sr", first, 100));
  r = check();
  EXPECT_TRUE(has_line(report(r), "note links", "WARN",
                       "second-record links naming a first record: patients " +
                           string_form(first_patient) + " (second record " +
                           string_form(second_record) + ", the first record of patients " +
                           string_form(second_patient) + ")"))
      << r.out;
}

TEST_F(CheckTest, NamedJournalIsCheckedForWriting) {
  ::setenv("KX_JOURNAL", tmp.file("notes.journal").c_str(), 1);
  // KX_JOURNAL is a setting of the whole process and stays set from one check to the next until it
  // is changed. The test has not created this file: a name in an existing folder is enough for OK.
  json j = report(check());
  EXPECT_TRUE(has_line(j, "write journal", "OK", "KX_JOURNAL " + tmp.file("notes.journal")));
  ::setenv("KX_JOURNAL", tmp.file("no/such/folder/notes.journal").c_str(), 1);
  const Result r = check();
  EXPECT_EQ(r.status, 0);  // the note changes go ahead without it
  EXPECT_TRUE(has_line(report(r), "write journal", "WARN", "note changes go ahead")) << r.out;
  // A FIFO would keep KXPL waiting: it refuses every note change.
  ASSERT_EQ(::mkfifo(tmp.file("fifo.journal").c_str(), 0600), 0);
  ::setenv("KX_JOURNAL", tmp.file("fifo.journal").c_str(), 1);
  // Unlike the folder that does not exist, which gives a warning and status 0, a FIFO is a
  // failure, because here the note changes themselves are stopped.
  const Result fifo = check();
  EXPECT_EQ(fifo.status, 1);
  EXPECT_TRUE(has_line(report(fifo), "write journal", "FAIL",
                       "KX_JOURNAL " + tmp.file("fifo.journal") + " is a FIFO, not a regular file"))
      << fifo.out;
  ::unsetenv("KX_JOURNAL");
  // Without the variable the check leaves the line out altogether. Removing it also keeps it from
  // later tests in the same process.
  EXPECT_TRUE(lines_for(report(check()), "write journal").empty());
}

// The context files of workstations sharing the practice: a copied TMPV2
// still saying workstation 1 fails; a workstation that says it is alone among
// several, or in a folder shared with a group, is warned about.
TEST_F(CheckTest, ContextFileMistakesOfASharedOffice) {
  struct Case {
    const char* what;
    std::function<void()> set_up;
    std::vector<std::string> lines;  // "check STATUS words" expected
    bool fails;
  } cases[] = {
      {"TMPV1 copied to TMPV2",
       [&] { fs::copy_file(file("TMPV1"), file("TMPV2")); },
       {"TMPV2 FAIL holds the workstation id \"1\", not \"2\"",
        "workstations WARN 2 context files (TMPV1, TMPV2), but TMPV1, TMPV2 say one workstation"},
       true},
      {"kxdata workstations 2",
       [&] { EXPECT_EQ(kxdata({"workstations", "2", demo}).status, 0); },
       {"workstations OK TMPV1, TMPV2 each hold their own id; 2 workstations share the practice"},
       false},
      {"one context file in a folder shared with a group",
       [&] { ::chmod(demo.c_str(), 02770); },
       {"workstations WARN is writable by its group, but TMPV1 says one workstation"},
       false},
      {"three workstations, then two",
       [&] {
         // Going from three to two rewrites TMPV1 and TMPV2 and leaves TMPV3 in place, still
         // saying 3.
         EXPECT_EQ(kxdata({"workstations", "3", demo}).status, 0);
         EXPECT_EQ(kxdata({"workstations", "2", demo}).status, 0);
       },
       {"workstations WARN different numbers of workstations (field 14: 2 in TMPV1, TMPV2; 3 in "
        "TMPV3)"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same path is used again for each case, so the old folder is removed first; a TMPV2 or
    // TMPV3 left by the case before would otherwise be counted. The mode is set again because the
    // new folder starts with whatever the umask gives.
    fs::remove_all(demo);
    EXPECT_EQ(kxdata({"demo", "--date", test::kDemoDate, demo}).status, 0);
    ::chmod(demo.c_str(), 0755);
    c.set_up();
    const Result r = check();
    EXPECT_EQ(r.status, c.fails ? 1 : 0) << r.out;
    const json j = report(r);
    for (const std::string& l : c.lines) {
      // Splits at the first two spaces: in "TMPV2 FAIL holds ..." they are at 5 and 10, giving
      // "TMPV2", "FAIL" and the rest. This works only for check names without a space, so "note
      // links" could not be listed this way.
      const size_t a = l.find(' '), b = l.find(' ', a + 1);
      EXPECT_TRUE(has_line(j, l.substr(0, a), l.substr(a + 1, b - a - 1), l.substr(b + 1)))
          << l << "\n" << r.out;
    }
  }
}

TEST_F(CheckTest, WorkstationsWritesOneContextFileForEach) {
  // With the lock file gone beforehand, the free record found further down can only have been
  // written by the command.
  fs::remove(file("DRGLOCK"));
  const Result r = kxdata({"workstations", "3", demo});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = test::read_text_file(file("TMPV1"));
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    std::istringstream lines(test::read_text_file(file("TMPV" + std::to_string(k))));
    std::vector<std::string> fields;
    // getline splits at the line feed and leaves the carriage return, so the expected fields end
    // in \r. Indexes count from 0: field 14 of the report is fields[13].
    for (std::string l; std::getline(lines, l);) fields.push_back(l);
    ASSERT_EQ(fields.size(), 51u);
    EXPECT_EQ(fields[13], "3\r");                                 // workstations
    EXPECT_EQ(fields[14], "\"" + std::to_string(k) + "\"\r");  // its own id
    EXPECT_EQ(fields[16], "\"./\"\r");                          // the rest as TMPV1 has it
  }
  // The shared lock record, free, written because it was missing.
  EXPECT_EQ(as_string(test::read_record(file("DRGLOCK"), 10, "s", 1).at(0)), "0");
  EXPECT_NE(r.out.find("wrote TMPV1 to TMPV3"), std::string::npos) << r.out;

  // A count of 0 and a missing folder are usage errors with status 2; a proper command on a folder
  // without context files gives 1 instead. All three files have to go for that, since the command
  // starts from an existing one.
  EXPECT_EQ(kxdata({"workstations", "0", demo}).status, 2);
  EXPECT_EQ(kxdata({"workstations", "2"}).status, 2);
  fs::remove(file("TMPV1"));
  fs::remove(file("TMPV2"));
  fs::remove(file("TMPV3"));
  const Result none = kxdata({"workstations", "2", demo});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no context file TMPV*"), std::string::npos) << none.err;
}

TEST_F(CheckTest, UsageErrors) {
  EXPECT_EQ(kxdata({"check"}).status, 2);
  EXPECT_EQ(kxdata({"check", "--bogus", demo}).status, 2);
  EXPECT_EQ(kxdata({"unlock"}).status, 2);
  // A folder that does not exist is not a usage error: it becomes a FAIL line of the report on
  // stdout, with status 1.
  const Result missing = kxdata({"check", tmp.file("nowhere")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("FAIL  folder"), std::string::npos) << missing.out;
  // Help and version on stdout, with status 0; the usage names every command.
  const Result help = kxdata({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* c : {"build", "dump", "demo", "generate", "check", "unlock", "journal",
                        "workstations", "--charset", "--raw", "--version"}) {
    EXPECT_NE(help.out.find(c), std::string::npos) << c;
  }
  const Result version = kxdata({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kxdata ", 0), 0u) << version.out;
}

// A folder in place of a record file reads as no records at all, yet the
// program stops at it.
TEST_F(CheckTest, AFolderInPlaceOfARecordFileFails) {
  for (const char* name : {"DOCTORS", "ZIP", "PMAS2", "RESPART2"}) {
    SCOPED_TRACE(name);
    test::TempDir fresh;
    demo = fresh.file("demo");
    ASSERT_EQ(kxdata({"demo", "--date", test::kDemoDate, demo}).status, 0);
    fs::remove(file(name));
    fs::create_directory(file(name));
    const Result r = check();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has_line(report(r), name, "FAIL", "is a folder, not a record file")) << r.out;
  }
}

// ---- unlock -----------------------------------------------------------------

class UnlockTest : public CheckTest {
 protected:
  // DRGLOCK held by "3", with bytes after record 1 that must survive.
  void hold(const std::string& tail_of_record_one = std::string(8, '\0')) {
    // Record 1 is 10 bytes: the length 1, the holder "3" and eight bytes of tail. The literals are
    // separate because a hex escape takes in all hex digits that follow, and "\x013" would be a
    // single character. The explicit length 10 on the next record fixes its size. A workstation's
    // marker DUMY1 is written too, to show that it is left alone.
    std::string bytes = std::string("\x01") + "3" + tail_of_record_one;
    bytes += std::string("\x05OTHER\xff\x01\x02\x03", 10) + "record three";
    test::write_text_file(file("DRGLOCK"), bytes);
    test::write_text_file(file("DUMY3"), "\"DUMY\"\r\n");
    test::write_text_file(file("DUMY1"), "\"DUMY\"\r\n");
    before = bytes;
  }
  std::string before;
};

TEST_F(UnlockTest, RefusesWithoutYesAndChangesNothing) {
  hold();
  const Result r = kxdata({"unlock", demo});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("the lock is held by workstation \"3\" since "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kxdata unlock " + demo + " --yes"), std::string::npos) << r.out;
  // Without --yes the command only reports and shows the line to type, so both the lock file and
  // the marker must be as hold left them.
  EXPECT_EQ(test::read_text_file(file("DRGLOCK")), before);
  EXPECT_TRUE(fs::exists(file("DUMY3")));
}

TEST_F(UnlockTest, FreesRecordOneInItsDocumentedFormAndNothingElse) {
  // The second tail has bytes other than zero after the holder's name. Both must come out as the
  // same ten bytes, length 1, "0" and eight zeros, so unlock has to write the whole record and not
  // just the name.
  for (const std::string& tail : {std::string(8, '\0'), std::string("\x07junk\x01\x02\x03", 8)}) {
    SCOPED_TRACE(tail.size());
    hold(tail);
    const Result r = kxdata({"unlock", demo, "--yes"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string after = test::read_text_file(file("DRGLOCK"));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 10), std::string("\x01"
                                               "0\0\0\0\0\0\0\0\0",
                                               10));
    EXPECT_EQ(after.substr(10), before.substr(10));  // every other byte as it was
    EXPECT_FALSE(fs::exists(file("DUMY3")));
    EXPECT_TRUE(fs::exists(file("DUMY1")));  // another workstation's marker stays
    EXPECT_NE(r.out.find("removed the marker"), std::string::npos) << r.out;
  }
  // The lock is free after the last round, so a repeated unlock succeeds without doing anything.
  const Result again = kxdata({"unlock", demo, "--yes"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("the lock is free; nothing to do"), std::string::npos) << again.out;
}

// What the holder's marker tells: locked (a live KXPL process), there and not
// locked (gone), or missing (unknown). Only a live holder's lock is kept.
TEST_F(UnlockTest, TellsTheLivingFromTheGoneAndNeverFreesALiveHolder) {
  struct Case {
    const char* name;
    bool marker, locked;
    const char* life;
    int status;
  };
  for (const Case& c : {Case{"live", true, true, "a live KXPL process (its marker DUMY3 is locked)", 1},
                        Case{"gone", true, false, "gone (its marker DUMY3 is there and not locked)", 0},
                        Case{"unknown", false, false, "unknown (no marker", 0}}) {
    SCOPED_TRACE(c.name);
    hold();
    if (!c.marker) fs::remove(file("DUMY3"));
    int held = -1;
    if (c.locked) {
      // flock belongs to the open file and not to the process, so this lock is seen even by a
      // second open of DUMY3 within the same process. O_CLOEXEC keeps a program started meanwhile
      // from inheriting the descriptor, which would hold the lock past the close below.
      held = ::open(file("DUMY3").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    // Without --yes the command still tells the state of the holder, so a user can see it before
    // deciding.
    const Result look = kxdata({"unlock", demo});
    EXPECT_NE(look.out.find(std::string("the holder is ") + c.life), std::string::npos) << look.out;
    const Result r = kxdata({"unlock", demo, "--yes"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.locked) {
      EXPECT_NE(r.err.find("refused: the lock is held by workstation \"3\" since "),
                std::string::npos)
          << r.err;
      // --yes does not override a live holder: record and marker must be untouched. Closing the
      // descriptor drops the flock, and the same command then succeeds.
      EXPECT_EQ(test::read_text_file(file("DRGLOCK")), before);
      EXPECT_TRUE(fs::exists(file("DUMY3")));
      ::close(held);  // the holder ends: now it is freed
      EXPECT_EQ(kxdata({"unlock", demo, "--yes"}).status, 0);
    }
    // All three cases end with the lock free, the live one only after its holder has gone.
    EXPECT_EQ(test::read_text_file(file("DRGLOCK")).substr(0, 2), std::string("\x01"
                                                                             "0"));
  }
}

// Unlike the workstations command, which writes a missing lock record, unlock must report the
// missing file and leave the folder without one.
TEST_F(UnlockTest, MissingLockFileIsAnErrorAndCreatesNothing) {
  fs::remove(file("DRGLOCK"));
  const Result r = kxdata({"unlock", demo, "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(file("DRGLOCK")));
}

}  // namespace
}  // namespace kx
