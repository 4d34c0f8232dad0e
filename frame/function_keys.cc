#include "frame/function_keys.h"

#include <string>
#include <vector>

#include "frame/key_codes.h"
#include "frame/run.h"
#include "frame/statements.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

constexpr int kCtrl2 = key::handled(key::kNul);
constexpr int kF1 = key::handled(key::f(1));
constexpr int kF5 = key::handled(key::f(5));
constexpr int kF6 = key::handled(key::f(6));
constexpr int kF7 = key::handled(key::f(7));
constexpr int kF10 = key::handled(key::f(10));

// One word of a /bin/sh command line: left as it is when it holds only
// characters the shell takes literally, else single-quoted, so that a
// directory or workstation id can never change what the command does.
std::string shell_word(const std::string& text) {
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./-+,:=@%") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The context file for a child: fields 1 to 50, the patient in work and the prompt.
void write_child_context(Session& p, const std::string& prefix, std::string_view prompt) {
  std::vector<Value> values = p.ctx.values(1, ctx::kHandedFields);
  values.emplace_back(p.frame.current_record);
  values.emplace_back(std::string(prompt));
  p.statement(stmt::kCreateChildContext);
  SeqOutput out = SeqOutput::create(p.rt, prefix + p.ctx[ctx::kWorkstationId]);
  p.statement(stmt::kWriteChildContext);
  for (size_t k = 0; k < values.size(); ++k) {  // one value per line
    out.write(kChildContextFields.substr(k, 1), {values[k]});
  }
  p.statement(stmt::kCloseChildContext);
  out.close();
}

}  // namespace

void function_key_handler(Session& p, std::string_view prompt) {
  std::string program;
  std::string argument;
  std::string prefix;  // "TMPV" when the child needs the context file

  p.frame.last_key = to_int16(-p.rt.wait_key());
  if (p.frame.last_key == kCtrl2) end_program(p, 0);  // at once: nothing written or restored
  if (p.frame.standalone) {
    // This program is itself a child: children never nest.
    p.frame.last_key = 0;
    return;
  }
  if (p.frame.last_key == kF5) return;

  const std::string& dir = p.ctx[ctx::kProgramsDir];
  const std::string& workstation = p.ctx[ctx::kWorkstationId];
  switch (p.frame.last_key) {
    case kF1:
      program = dir + "KXHELP.EXE";
      argument = workstation;
      prefix = "TMPV";
      break;
    case kF6:
      // The shell carries out the suite's VIEWLDGR command for this workstation.
      program = "COMMAND.COM";
      argument = "/C " + shell_word(dir + "VIEWLDGR") + " " + shell_word(workstation);
      prefix = "TMPV";
      break;
    case kF7:
      program = dir + "KXAS.EXE";
      argument = workstation;
      prefix = "TMPV";
      break;
    case kF10:
      program = dir + "KXSC.EXE";
      break;
    default:
      break;
  }

  if (!prefix.empty()) write_child_context(p, prefix, prompt);
  if (!program.empty()) p.frame.run_result = to_int16(p.rt.run_program(program, argument));
}

}  // namespace kx
