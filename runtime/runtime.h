#pragma once
// Every host service the program uses, behind one interface. The program logic
// never calls the operating system itself: PosixRuntime is the real host, the
// tests use a fake (tests/support/fake_runtime.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/print_job.h"
#include "runtime/values/value.h"

namespace kx {

// What identifies one state of a file on disk: the file (device and inode),
// its size and its modification and change times in nanoseconds. Any write,
// truncation, time change (utime also sets the change time) or replacement
// by rename gives a different stamp, except a change within the same tick of
// the file system's clock. settled says that tick is over: the file's times
// lie far enough behind the host clock that any later change must carry later
// times. Only a settled stamp proves, when it is seen again, that the file is
// unchanged.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool settled = false;
  bool operator==(const FileStamp&) const = default;
};

// What one look at a path tells: whether a regular file is there (false also
// when it cannot be looked at) and, when one is, its stamp (nothing where the
// host gives none).
struct PathLook {
  bool regular_file = false;
  std::optional<FileStamp> stamp;
};

// An open file. Reads and writes are positioned; a record is read or written
// with one call, so another workstation never sees half a record.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; returns the count read (short at the end).
  // Throws RuntimeError on an I/O error.
  virtual size_t read_at(uint64_t offset, char* buf, size_t n) = 0;
  // Writes all bytes at offset with one positioned write, extending the file
  // (a gap reads as zero bytes). Throws RuntimeError when not all were written.
  virtual void write_at(uint64_t offset, std::string_view bytes) = 0;
  // Current size in bytes, as the file stands on disk now.
  virtual uint64_t size() = 0;
  // Waits for an exclusive advisory lock on the whole file, held until this
  // handle is closed; other handles that ask for it wait meanwhile. Where the
  // host or file system has no such locks it does nothing.
  virtual void lock_exclusive() {}
  // Takes the same exclusive lock without waiting: true when taken (or where
  // there are no such locks), false while another handle holds a lock.
  virtual bool try_lock_exclusive() { return true; }
  // Whether another handle holds an exclusive lock on the file, told by a
  // shared lock tried without waiting and given back at once: nothing where
  // the host or file system has no such locks.
  virtual std::optional<bool> locked_elsewhere() { return std::nullopt; }
  // The stamp of the file as it stands on disk now (taken afresh each call);
  // nothing where the host cannot give one. Throws RuntimeError on an I/O error.
  virtual std::optional<FileStamp> stamp() { return std::nullopt; }
  // While on, reads and size() give the file as its file server holds it now,
  // past every cache of this client (on a network or FUSE file system): for
  // what is read under the patient-file lock. A local file system's cache is
  // the file itself, and a file this handle created holds only what it wrote:
  // nothing changes for them.
  virtual void read_from_server(bool on) { (void)on; }
  // The writes made through this handle have reached the file server (or the
  // disk) when it returns (fdatasync): before the lock they were made under
  // is given back, so that the next holder reads them, and before a write
  // that must never be on the disk without them. Throws RuntimeError naming
  // the file when they cannot be flushed.
  virtual void flush() {}
};

// Every mode but kRead refuses a symbolic link in the file's last name (the
// file is never written through one), and every mode refuses anything but a
// regular file, without waiting on it (a FIFO, a device).
enum class FileMode {
  kOpen,    // existing file, read and write (read only when writing is not allowed)
  kRead,    // existing file, read only
  // Created afresh, read and write: a file already there is emptied, unless
  // it has other names (hard links), which is refused.
  kCreate,
  // Read and write: the existing file, never emptied, or else a new empty one
  // created exclusively. When another process creates it first, its file is
  // the one opened.
  kOpenOrCreate,
};

// The terminal window's size; 0 rows when unknown (not a terminal).
struct WindowSize {
  int rows = 0;
  int cols = 0;
};

// What wait_key returns, instead of a key, when the window's size changed.
inline constexpr int kWindowChanged = 0x100;

// The host's files: all that the practice's records and the ledger engine
// reach the host by. Runtime is one; the engine is never given more.
class FileHost {
 public:
  virtual ~FileHost() = default;

  // Throws RuntimeError naming the path when the file cannot be opened.
  virtual std::unique_ptr<File> open_file(const std::string& path, FileMode mode) = 0;
  virtual bool file_exists(const std::string& path) = 0;
  // True for a regular file, false when nothing is there (no such file, or a
  // folder on the way missing). Any other failure to look (permission, an I/O
  // error, a stale network handle) throws RuntimeError: never "absent".
  virtual bool file_present(const std::string& path) = 0;
  // The stamp of the file the path names now, taken without opening it where
  // the host can (one stat); nothing where the host gives no stamps. Throws
  // RuntimeError naming the path when there is no such file.
  virtual std::optional<FileStamp> path_stamp(const std::string& path) {
    return open_file(path, FileMode::kRead)->stamp();
  }
  // file_exists and path_stamp from one look where the host can.
  virtual PathLook look_at_path(const std::string& path) {
    PathLook look;
    if (!file_exists(path)) return look;
    look.stamp = path_stamp(path);
    look.regular_file = true;
    return look;
  }
  // Removes the file; a missing file is not an error.
  virtual void remove_file(const std::string& path) = 0;
};

class Runtime : public FileHost {
 public:
  ~Runtime() override = default;

  // ---- Console --------------------------------------------------------------
  // Bytes to the terminal, unchanged and in order.
  virtual void write_console(std::string_view bytes) = 0;
  // Printer mode: between printer_on and printer_off all print output goes to
  // the destination named by KX_PRINTER ("|command" pipes to /bin/sh -c,
  // "pdf:PATTERN" writes PDF files, "csv:PATTERN" and "json:PATTERN" the
  // ledger as data, otherwise a file opened for appending;
  // unset or empty: LPT1 in the current directory). The job describes what is
  // printed, for destinations that name their output by it. Throws
  // RuntimeError when the destination cannot be opened or the spooler fails
  // (reported at printer_off at the latest).
  virtual void printer_on(const PrintJob& job) = 0;
  virtual void write_printer(std::string_view bytes) = 0;
  virtual void printer_off() = 0;
  // The end of a print run (a batch, or a ledger printed on its own): a
  // destination that gathers the run's jobs in one document (pdf: without %p)
  // writes it now. Throws RuntimeError when it cannot be written.
  virtual void end_print_run() {}
  // While on (a batch), whole jobs to a regular file may be gathered and
  // written together: at the latest before the terminal is written, before
  // any wait (a key, a pause, a child, a spooler), when gathering is turned
  // off, at end_print_run and at the end of the program. A job to a command,
  // a device or a FIFO is written when it ends, as always. Turning it off
  // throws RuntimeError when gathered bytes could not be written.
  virtual void gather_print_jobs(bool on) { (void)on; }
  // Screen image save and restore (smcup / rmcup where the terminal has them).
  virtual void save_screen() = 0;
  virtual void restore_screen() = 0;
  // True while the screen the program found is kept by save_screen (the
  // terminal has an alternate screen) for restore_screen to give back.
  virtual bool screen_kept() { return true; }
  // Cursor position as row * 256 + column, both from 0; 0 when unknown.
  virtual int cursor_position() = 0;

  // ---- Keyboard -------------------------------------------------------------
  // Waits for a key and returns its code (13 Enter, 27 Esc, 8 Backspace). An
  // extended key gives 0 and then its second code at the next call.
  virtual int wait_key() = 0;
  // True when a key (or the pending second code of one) is waiting. Never waits
  // for a key to be typed; a key whose bytes are still arriving (an ESC that may
  // start a sequence) is waited for at most the Esc timer and then counts.
  virtual bool key_waiting() = 0;
  // Window size changes: wait_key gives kWindowChanged once a change happened
  // and no key is waiting (never between the two codes of an extended key);
  // key_waiting does not count it.
  virtual WindowSize window_size() { return {}; }

  // ---- Files (the FileHost part above, and these) ---------------------------
  // The next look at every path (path_stamp, look_at_path) is made afresh.
  // On a network folder a look otherwise serves one up to 100 ms old: this
  // comes before a note change and before the first ledger of a batch.
  virtual void look_afresh() {}
  // Takes in the changes other processes made since the last call: the next
  // look at every path they touched is made afresh. Between two calls a look
  // may serve what an earlier one saw (on a local folder; a network folder's
  // looks are bounded in time). The host does the same itself when a key
  // wait, a pause or a child run returns; the batch calls it before each
  // ledger. The next key_waiting may answer as of this call (the real host
  // asks the keyboard in the same poll).
  virtual void take_change_notices() {}
  // False when printing goes to a regular file, which never waits on anything
  // outside the program; true for a spooler command, a device or a FIFO (or
  // when unknown).
  virtual bool printer_can_block() { return true; }
  // What the destination KX_PRINTER names now takes: the printed text, or the
  // ledger as data (csv:PATTERN, json:PATTERN), which the printing code then
  // writes in that form in place of the text.
  virtual PrintForm print_form() { return PrintForm::kText; }
  // Why this user could not write the file at path, as the system says it
  // ("Permission denied"); "" when he could. A missing file is asked of the
  // folder it would be created in. Looks only: nothing is opened or written.
  virtual std::string write_refusal(const std::string& path) {
    (void)path;
    return "";
  }

  // ---- Programs -------------------------------------------------------------
  // The command-line argument (the workstation id at a standalone start).
  virtual std::string argument() = 0;
  // The folder the program runs in, for messages; "." when it cannot be told.
  virtual std::string current_folder() { return "."; }
  // At a chained start (KX_HANDOFF set): the 50 handed-over fields; the file is
  // deleted and the variable unset. Otherwise nothing.
  virtual std::optional<std::vector<Value>> take_handoff() = 0;
  // The workstation number that names the hand-off file ("TMPH" + number).
  virtual void set_workstation(int number) = 0;
  // Hands fields 1 to 50 to the program and replaces this process with it.
  // Returns only when the hand-off did not take place (the program could not
  // be started); the hand-off file is then removed.
  virtual void hand_off(const std::string& program, const std::vector<Value>& fields) = 0;
  // Runs a child program with the argument text (no argument when empty) and
  // waits. Returns its exit status, 128 + the signal when killed, a positive
  // number when it cannot be started. "COMMAND.COM" is /bin/sh with "/C "
  // becoming -c. The terminal is in its normal mode while the child runs.
  virtual int run_program(const std::string& program, const std::string& argument) = 0;
  // Ends the program: the terminal is restored, the process exits.
  [[noreturn]] virtual void end_program(int status) = 0;
  // While deferred (the patient-file lock may name this workstation), a
  // SIGHUP, SIGTERM, SIGINT or SIGQUIT and the end of the keyboard input do not
  // end the program where they arrive: they are recorded, and the next key
  // wait, key check or pause throws EndRequested. Lifting the deferral with an
  // end recorded ends the program now, as that end would have.
  virtual void defer_ending(bool deferred) { (void)deferred; }
  // A line for stderr, written when the program ends, once the terminal is
  // restored (the screen restore takes away what the screen showed); control
  // characters are shown visibly.
  virtual void report_at_end(const std::string& text) { (void)text; }
  // Free bytes as a 16-bit figure (32767 on this host).
  virtual int free_memory() = 0;
  // One counting step of the pause lasts one millisecond: sleeps ms steps.
  virtual void sleep_ms(int ms) = 0;
  // Waits up to ms milliseconds, returning early (true) when the window's
  // size changed meanwhile or before; the change is then taken, and wait_key
  // does not give it again. Keys typed meanwhile stay for the next key wait.
  // Not a pause of the program's own: for waits on something outside it.
  virtual bool wait_or_window_change(int ms) {
    sleep_ms(ms);
    return false;
  }

  // ---- Clock ----------------------------------------------------------------
  // Milliseconds on a clock that only moves forward (not the time of day); what
  // every timer of the program measures with.
  virtual int64_t now_ms() = 0;

  // ---- The note journal -----------------------------------------
  // The note journal named by KX_JOURNAL; false when none is asked for.
  virtual bool journal_wanted() = 0;
  // Appends line and a line end to the journal with one write, and flushes it
  // to the file system. Throws RuntimeError naming the file when it cannot.
  virtual void append_journal(std::string_view line) = 0;
  // Why the journal cannot be appended to ("" when it can, or when none is
  // asked for): it is not a regular file once links are followed (a FIFO
  // would keep the program waiting), or a link to nothing. Opens nothing.
  virtual std::string journal_refusal() { return ""; }
  // The local wall-clock time, "YYYY-MM-DDTHH:MM:SS+hhmm".
  virtual std::string local_time() = 0;
};

}  // namespace kx
