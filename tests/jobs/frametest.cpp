// Test program of the job harness: runs one piece of the program frame,
// chosen by the first word of its stem, so that the jobs can check the files
// and exit codes of a real process. Further words are arguments.
#include <cstdlib>
#include <string>
#include <vector>

#include "main/blocks/runtime.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"
#include "tests/jobs/jobstart.hpp"

namespace {
// Only blanks separate words; a run of them counts as one gap, and leading or trailing blanks give
// no empty word.
std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while ((i = s.find_first_not_of(' ', i)) != std::string_view::npos) {
    // For the last word find returns npos, so the minimum ends it at the end of the text: "exit 5"
    // gives "exit" from 0 to 4, then "5" from 5 to 6.
    const std::size_t e = std::min(s.find(' ', i), s.size());
    w.emplace_back(s.substr(i, e - i));
    i = e;
  }
  return w;
}

// A missing word k gives dflt, but a word that is not a number gives atoi's 0.
int arg_int(const std::vector<std::string>& w, std::size_t k, int dflt) {
  return w.size() > k ? std::atoi(w[k].c_str()) : dflt;
}
}  // namespace

void FORTMAIN(std::string_view stem, int len) {
  stem = job_stem(stem, len);
  const std::vector<std::string> w = words_of(stem);
  // A blank stem has no w[0] to read; its empty command takes the stop branch.
  const std::string cmd = w.empty() ? "" : w[0];

  // Before any file is opened: the stem as the frame handed it over.
  if (cmd == "len") {
    fio::console_line(" stem length " + std::to_string(stem.size()));
    plain_stop();
  }

  SETIONUM();
  STDIO(stem);
  const int out = iout.iout;

  if (cmd == "" || cmd == "stop") {
    fio::lwrite(out, "frametest stop");
    plain_stop();
  } else if (cmd == "return") {
    // The one command that deliberately goes back into program_start instead of ending the process
    // from here.
    fio::lwrite(out, "frametest return");
    return;
  } else if (cmd == "exit") {
    exit_with_reason(arg_int(w, 1, 0));
  } else if (cmd == "die") {
    // A message field of 80 characters, trailing blanks included.
    const FixedStr<80> msg("DIE message of an 80-character field");
    DIE(msg.view());
  } else if (cmd == "giveup") {
    GIVEUP();
    // GIVEUP returns to its caller, so this line is written between its work and SPLAT.
    fio::lwrite(out, "Error in subr frametest: caller's own line");
    SPLAT();
  } else if (cmd == "operror") {
    // No plain_stop follows here or in the branches down to wrerror2: the run ends as the called
    // routine ends it, and its exit code is what a job sees.
    OPERROR("basis.lib   ", "rdbasis   ");
  } else if (cmd == "rderror") {
    RDERROR(50, "rdvec     ");
  } else if (cmd == "wrerror") {
    WRERROR(7, "saveit");
  } else if (cmd == "operror2") {
    OPERROR2("restart.in ", "wrrestart ", 2);
  } else if (cmd == "clerror2") {
    CLERROR2(81, "closeda ", -1);
  } else if (cmd == "rderror2") {
    RDERROR2(123, "rdstrip", 5002);
  } else if (cmd == "wrerror2") {
    WRERROR2(82, "wrstrip", 28);
  } else if (cmd == "fail2") {
    // The reporters that return: the run goes on.
    OPFAIL2("step.in", "wrrestart", 2);
    CLFAIL2(68, "wrrestart", 9);
    RDFAIL2(12, "rdin", -1);
    WRFAIL2(68, "wrrestart", 123456);
    // This line appears only if all four reporters came back.
    fio::lwrite(out, "after the reporters");
    plain_stop();
  } else if (cmd == "print") {
    // Without a newline this text stays in the line buffer and shares one record with the next
    // call's text.
    unit_print("Fatal error in sort:");
    unit_print("  can't allign class names:\n");
    unit_print_line(" ");
    unit_print_line("");
    unit_print("two\nlines\n");
    unit_print("a line ");
    unit_print_line("ended by unit_print_line\n");
    // The explicit length 39 carries the text past its NUL; a plain literal would already be cut
    // there, and unit_print's own cut would go untried.
    unit_print(std::string_view("stops at the terminator\n\0never written\n", 39));
    // Gives two records: 1024 characters when the buffer fills, then the remaining 6 with the
    // added newline.
    unit_print_line(std::string(1030, 'x'));
    // Exactly 1024 characters are written as soon as the buffer is full, so the newline after them
    // writes an empty record.
    unit_print(std::string(1024, 'y'));
    unit_print("\n");
    unit_print("partial ");
    // Ends the pending line; plain_stop flushes units, not the line buffer, so "partial " would
    // otherwise be lost.
    unit_print_line("");
    plain_stop();
  } else if (cmd == "time") {
    kwopts.ip(6) = arg_int(w, 1, 1);
    double t1 = 0, t2 = 0;
    TIME1(t1, t2);
    TIME2(t1, t2, "step");
    TIME3(1.5, 2.25, "a label longer than ten");
    TTIME(t1, t2, "frametest");
    TTIME(0.5, 0.75, "frametest");
    plain_stop();
  } else if (cmd == "addstrg") {
    // Six letters in a field of 8 leave room for two, while adding the three of "xyz" would need
    // 9.
    FixedStr<8> s("abcdef");
    ADDSTRG(s, 8, "xyz", 3);
  } else if (cmd == "chgstrg") {
    FixedStr<8> s("abcdef");
    CHGSTRG(arg_int(w, 1, 0), s, 8, "xyz", 3);
  } else if (cmd == "numatomic") {
    fio::lwrite(out, "ca is", NUMATOMIC("Ca"));
    NUMATOMIC("Zz");
  } else if (cmd == "getint") {
    // Both start at -1 so that a result the call leaves unset can be seen in the output.
    int ival = -1, ierr = -1;
    GETINT2("n=1.5 atoms", ival, 3, ierr);
    fio::lwrite(out, "ival, ierr", ival, ierr);
    plain_stop();
  } else if (cmd == "getreal") {
    kwopts.ip(70) = 3;
    double x = -1;
    int ierr = -1;
    GETREAL2("  1.5e-3 x", x, ierr);
    fio::fwrite(out, "(1x,a,f10.6,i3)", "x, ierr", x, ierr);
    plain_stop();
  } else if (cmd == "fort") {
    // The first line of each unit named: files bound through FORT<n>.
    for (std::size_t k = 1; k < w.size(); ++k) {
      // A fresh string for each unit, so no text of the previous unit can show up under the next.
      std::string rec;
      fio::read_record(std::atoi(w[k].c_str()), rec);
      fio::lwrite(out, rec);
    }
    plain_stop();
  } else {
    // An unknown command still ends with exit code 0; only this line tells a job that the word was
    // wrong.
    fio::lwrite(out, "frametest: unknown command " + cmd);
    plain_stop();
  }
}

int main(int argc, char** argv) { return program_start(argc, argv); }
