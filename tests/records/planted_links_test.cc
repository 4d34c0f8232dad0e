// A second member of the practice's group plants symbolic links in the
// group-shared folder, in place of each file the program writes there, all
// pointing at a file of the operator's own. The operator's program writes
// through none of them and names the file and why. Runs as root only: it
// makes two throw-away users and their group.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "screens/note/ledger_note.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/files/posix_file.h"
#include "runtime/printers/printer.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

const std::string kVictim(450, 'V');

struct User {
  uid_t uid = 0;
  gid_t gid = 0;
};

class PlantedLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) return;
    const std::string n = std::to_string(::getpid());
    group_ = "kxg" + n;
    operator_ = "kxa" + n;
    planter_ = "kxb" + n;
    made_ = std::system(("groupadd " + group_ + " && useradd -M -N -g " + group_ +
                         " -s /usr/sbin/nologin " + operator_ + " && useradd -M -N -g " + group_ +
                         " -s /usr/sbin/nologin " + planter_)
                            .c_str()) == 0;
  }
  static void TearDownTestSuite() {
    if (group_.empty()) return;
    [[maybe_unused]] const int a = std::system(("userdel " + operator_ + " 2>/dev/null").c_str());
    [[maybe_unused]] const int b = std::system(("userdel " + planter_ + " 2>/dev/null").c_str());
    [[maybe_unused]] const int c = std::system(("groupdel " + group_ + " 2>/dev/null").c_str());
  }
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: it makes a second Unix user and a group";
    ASSERT_TRUE(made_) << "useradd or groupadd failed";
    a_ = user(operator_);
    b_ = user(planter_);
    // The practice folder: the group's, setgid, rwxrws---.
    ::chmod(dir.path().c_str(), 0711);
    test::write_practice(practice(), test::demo_practice());
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(practice())) {
      ASSERT_EQ(::chown(e.path().c_str(), 0, a_.gid), 0);
      ::chmod(e.path().c_str(), e.is_directory() ? 02770 : 0660);
    }
    ASSERT_EQ(::chown(practice().c_str(), 0, a_.gid), 0);
    ::chmod(practice().c_str(), 02770);
    // The operator's own file, which nobody else may read or write.
    test::write_text_file(victim(), kVictim);
    ASSERT_EQ(::chown(victim().c_str(), a_.uid, a_.gid), 0);
    ::chmod(victim().c_str(), 0600);
  }
  static User user(const std::string& name) {
    const passwd* pw = ::getpwnam(name.c_str());
    return pw ? User{pw->pw_uid, pw->pw_gid} : User{};
  }
  std::string practice() const { return dir.file("practice"); }
  std::string victim() const { return dir.file("victim"); }

  // Runs work as the user in a forked child, in the practice folder with the
  // group's umask; the error it reports comes back ("" when none).
  std::string as(const User& u, const std::function<std::string()>& work) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(out[0]);
      std::string said;
      if (::setgroups(1, &u.gid) != 0 || ::setgid(u.gid) != 0 || ::setuid(u.uid) != 0 ||
          ::chdir(practice().c_str()) != 0) {
        said = "cannot become the user";
      } else {
        ::umask(007);
        try {
          said = work();
        } catch (const RuntimeError& e) {
          said = e.what();
        } catch (...) {
          said = "another exception";
        }
      }
      [[maybe_unused]] const ssize_t n = ::write(out[1], said.data(), said.size());
      ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return said;
  }
  void plant(const std::string& name) {
    const std::string to = victim(), at = practice() + "/" + name;
    EXPECT_EQ(as(b_, [&] {
                ::unlink(at.c_str());  // the group may remove a file of the folder
                return ::symlink(to.c_str(), at.c_str()) == 0 ? std::string()
                                                              : std::string("cannot plant");
              }),
              "");
  }
  // A note change of patient 1 by the operator's workstation 1.
  std::string change_note() {
    return as(a_, [&] {
      test::FakeRuntime rt(practice());
      Program p(rt);
      test::set_test_context(p.ctx, practice());
      p.ctx[ctx::kWorkstations] = 2;
      p.ctx[ctx::kWorkstationId] = "1";
      p.frame.note_index_present = true;
      p.frame.notes_file_present = true;
      p.frame.action = "CH";
      p.frame.current_record = 2;
      rt.type("CHANGED ONE\rCHANGED TWO\r");
      change_ledger_note(p);
      return std::string();
    });
  }

  test::TempDir dir;
  User a_, b_;
  static inline std::string group_, operator_, planter_;
  static inline bool made_ = false;
};

const char* const kRefused = ": it is a symbolic link, and no file is written through one";

TEST_F(PlantedLinks, NothingIsWrittenThroughALinkInTheWorkingFolder) {
  struct Case {
    const char* name;
    std::function<std::string()> write;
    std::string said;
  };
  const Case cases[] = {
      // The printer file when KX_PRINTER is unset.
      {"LPT1",
       [] {
         const Settings settings;  // KX_PRINTER unset
         Printer printer(settings, [] {});
         printer.on(PrintJob{});
         printer.write("LEDGER\r\n");
         printer.off();
         return std::string();
       },
       std::string("Cannot open printer LPT1") + kRefused},
      // The context file written for a child program.
      {"TMPV3",
       [] {
         test::FakeRuntime rt(".");
         SeqOutput out = SeqOutput::create(rt, "TMPV3");
         out.write("s", {std::string("CONTEXT")});
         return std::string();
       },
       std::string("Cannot open ./TMPV3") + kRefused},
      // The hand-off file, as the hand-off writes it.
      {"TMPH3",
       [this] {
         posix_open_file(practice() + "/TMPH3", FileMode::kCreate)->write_at(0, "FIELDS\r\n");
         return std::string();
       },
       "Cannot open " + practice() + "/TMPH3" + kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plant(c.name);
    EXPECT_EQ(as(a_, c.write), c.said);
    EXPECT_EQ(test::read_text_file(victim()), kVictim);
  }
}

TEST_F(PlantedLinks, NothingIsWrittenThroughALinkInTheDataFolder) {
  const std::string notes_before = test::read_text_file(practice() + "/PTNOTES");
  const std::string pmas2_before = test::read_text_file(practice() + "/PMAS2");
  for (const char* name : {"PMAS2", "DRGLOCK", "DUMY1", "PTNOTES"}) {
    SCOPED_TRACE(name);
    const std::string kept = practice() + "/" + name + ".kept";
    if (fs::exists(practice() + "/" + name)) fs::rename(practice() + "/" + name, kept);
    plant(name);
    EXPECT_EQ(change_note(), "Cannot open " + practice() + "/" + name + kRefused);
    EXPECT_EQ(test::read_text_file(victim()), kVictim);
    fs::remove(practice() + "/" + name);
    if (fs::exists(kept)) fs::rename(kept, practice() + "/" + name);
    // Nothing else was written; the lock is free again.
    EXPECT_EQ(test::read_text_file(practice() + "/PMAS2"), pmas2_before);
    if (std::string(name) != "PTNOTES") {
      EXPECT_EQ(test::read_text_file(practice() + "/PTNOTES"), notes_before);
    }
    EXPECT_EQ(test::read_text_file(practice() + "/DRGLOCK").substr(0, 2), std::string("\x01") + "0");
  }
}

}  // namespace
}  // namespace kx
