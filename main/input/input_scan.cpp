// The section scan, the echo and the header lines of the input file.
#include "main/input/input_scan.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

// Goes over the input file in three separate passes, each from its first line: VERIFY checks the
// sections against this table and counts them, INPECHO copies the records to the output, and RDIN
// collects the header values and comment lines in inphdr and prints them. VERIFY is the one that
// opens the unit; the other two rewind it if it is open, so they expect VERIFY to have run. A
// name's position in this table is its index in sectcnt.isect and its constant in sect, so entries
// must keep their places.
const FArray<FixedStr<7>, 50> secnam = {{
    "gen",     "zmat",    "pointch", "gvb",     "hess",    "",        "guess",   "ham",     "zvar",    "echo",
    "orbman",  "nbyn",    "efields", "plot",    "path",    "lmp2",    "zmat2",   "zvar2",   "atomic",  "zmat3",
    "zvar3",   "connect", "tvec",    "dafcon",  "insight", "nbo",     "core",    "choose",  "del",     "delh",
    "nrtstr",  "deloc",   "coord",   "geo",     "grad",    "dipole",  "polar",   "charges", "",        "",
    "",        "",        "",        "",        "",        "",        "",        "",        "",        "",
}};

namespace {

constexpr int kInput = punit::iogeo;


// Fields of inphdr.hdrval.
enum Hdr : int {
  // Two runs of numbers must stay unbroken: DIR: fills kExec + 0, 1 and 2 from its words 2 to 4,
  // and RDIN indexes its labels by k - kGrid for the fields 8 to 14.
  kExec = 1, kScratch = 2, kOutput = 3, kDelphi1 = 4, kWavefn = 7, kGrid = 8, kDaf = 9, kCutoff = 10, kLewis = 11,
  kAtomig = 12, kBasis = 13, kGpts = 14
};

// A value as printed: up to its last non-blank character, at least one.
std::string_view shown(std::string_view v) {
  const std::string_view t = trim_right(v);
  return t.empty() ? v.substr(0, 1) : t;
}

// GIVEUP goes before the message and SPLAT after it, as at the other fatal exits here. Each name
// gets a leading blank so that one of 7 characters fills its a8 field and still stands apart from
// its neighbour.
[[noreturn]] void unknown_section(const FixedStr<79>& name, const FixedStr<79>& previous) {
  GIVEUP();
  fio::fwrite(iout.iout, "(3a)", " Unrecognized input-file section &", name.trimmed(), " following");
  fio::fwrite(iout.iout, "(3a)", " section &", previous.trimmed(), ".  Allowed sections are: ");
  fio::lwrite(iout.iout, " ");
  std::vector<std::string> names;
  names.reserve(std::size_t(sectcnt.nsect));
  for (int k = 1; k <= sectcnt.nsect; ++k) names.push_back(" " + secnam(k).str());
  fio::fwrite(iout.iout, "(4x,8a8)", names);
  SPLAT();
}

}  // namespace

// Delimiters are paired by count alone: odd ones open a section and are looked up, even ones close
// it whatever text follows them. In "&gen ... & &zmat ... &" the first and third are looked up. If
// the '&' closing gen is left out, &zmat becomes the second and is taken as the close.
void VERIFY() {
  sectcnt.nsect = 0;
  // nsect becomes the index of the last non-blank entry, not the number of names, so a gap inside
  // the table does not hide the names after it.
  for (int k = 1; k <= 50; ++k)
    if (!secnam(k).blank()) sectcnt.nsect = k;
  for (auto& n : sectcnt.isect) n = 0;

  if (fio::is_open(kInput)) {
    fio::rewind(kInput);
  } else {
    // Status Old asks for an existing file, so a missing one comes back as a nonzero ios instead
    // of being created empty.
    fio::OpenSpec conn;
    conn.status = fio::Status::Old;
    int ios = 0;
    fio::open(kInput, conn, &ios);
    if (ios != 0) OPERROR2("iogeo", "verify", ios);
  }

  // Before the first section the previous one is "(none)".
  FixedStr<79> previous(" (none)"), current(" (none)");
  int ndelim = 0;
  Words80 words;
  int nw = 0;
  while (true) {
    RDLINE(kInput, words, nw, 0);
    if (nw == 0) break;
    // RDLINE reports 41 for an overfull line, while words has 40 slots.
    const int n = nw < 40 ? nw : 40;
    for (int k = 1; k <= n; ++k) {
      if (!is_section_delimiter(words(k)(1))) continue;
      ++ndelim;
      if (ndelim % 2 == 0) continue;  // a closing delimiter
      previous = current;
      // Dropping the delimiter leaves at most 79 characters, the size of current, so the name is
      // compared uncut. The line was read with iflag 0, hence lower-cased, and "&GEN" matches gen.
      current = words(k).view().substr(1);
      int hit = 0;
      for (int j = 1; j <= sectcnt.nsect && hit == 0; ++j)
        if (text_equal(current.view(), secnam(j).view())) hit = j;
      if (hit == 0) unknown_section(current, previous);
      ++sectcnt.isect(hit);
    }
  }

  if (ndelim % 2 != 0) {
    GIVEUP();
    fio::lwrite(iout.iout, " bad input: odd number of delimiters found");
    fio::lwrite(iout.iout, " beginning or end of section(s) unclear");
    fio::lwrite(iout.iout, " possible missing or misplaced '$'", " or '&' delimiter");
    SPLAT();
  }
  // Repeats are judged after the whole scan, so an unknown name or an odd delimiter count is
  // reported first.
  for (int j = 1; j <= 50; ++j) {
    if (sectcnt.isect(j) > 1) {
      GIVEUP();
      fio::fwrite(iout.iout, "(3a)", " Section &", secnam(j).view(), " appears more than once in");
      fio::fwrite(iout.iout, "(a)", " the input file.  Sections may not be repeated.");
      SPLAT();
    }
  }
}

void INPECHO() {
  if (fio::is_open(kInput)) fio::rewind(kInput);
  fio::lwrite(iout.iout, " ");
  fio::lwrite(iout.iout, "--------echo of input .in file:-----------------");
  std::string rec;
  while (true) {
    int ios = 0;
    fio::read_record(kInput, rec, &ios);
    if (ios != 0) break;
    // The echo holds 80 characters of a record, fewer than the 132 that RDLINE reads. The loop
    // ends on any nonzero ios and leaves the unit at its end, so the next reader has to reposition
    // it.
    const FixedStr<80> line(rec);
    fio::write_record(iout.iout, line.trimmed());
  }
  fio::lwrite(iout.iout, "------------end of .in file---------------------");
  fio::lwrite(iout.iout, " ");
}

// Reads on to the end of the file, since a key such as JOB: counts wherever it is the first word
// of a line. Just the comment lines and the "inv" skip are limited to the header.
void RDIN() {
  if (fio::is_open(kInput)) fio::rewind(kInput);
  // These defaults double as "not set yet" marks: the branches below store a value only while the
  // default is still there, so the first value given wins. Changing a default means changing its
  // tests as well.
  inphdr.jobnam = "JOBNAME";
  for (int k = 1; k <= 14; ++k) inphdr.hdrval(k) = "";
  inphdr.hdrval(kDelphi1) = "OFF";
  inphdr.hdrval(kWavefn) = "NONE";
  for (int k = kGrid; k <= kGpts; ++k) inphdr.hdrval(k) = "none";
  inphdr.ncomln = 0;
  for (auto& c : inphdr.comlin) c = "";

  // The file-name keywords that take "user input" when their value is missing.
  struct FileKey {
    std::string_view key;
    int field;
  };
  static constexpr FileKey file_keys[] = {{"GRIDFILE:", kGrid},     {"DAFFILE:", kDaf},     {"CUTOFFFILE:", kCutoff},
                                          {"LEWISFILE:", kLewis},   {"ATOMIGFILE:", kAtomig}, {"BASISFILE:", kBasis},
                                          {"GPTSFILE:", kGpts}};

  Words256 words;
  int nw = 0;
  bool any_words = false;
  bool header = true;
  std::string rec;
  while (true) {
    int ios = 0;
    fio::read_record(kInput, rec, &ios);
    if (ios != 0) break;
    const FixedStr<500> line(rec);
    CUTLINE(line.view(), 500, words, 256, nw);
    if (nw > 0) any_words = true;
    // A '$' or '&' anywhere in the line, even inside a word, ends the header for good. The line
    // itself is still tested for keys.
    if (header && line.view().find_first_of("$&") != std::string_view::npos) header = false;
    if (header && line.view().substr(0, 3) == "inv") continue;

    // Word k of the line; a word the line does not have is missing.
    auto has = [&](int k) { return nw >= k; };
    auto word = [&](int k) { return words(k).view(); };
    const std::string_view first = has(1) ? word(1) : std::string_view();
    auto is_key = [&](std::string_view key) { return text_equal(first, key); };

    bool matched = true;
    if (is_key("JOB:")) {
      if (inphdr.jobnam == "JOBNAME" && has(2)) inphdr.jobnam = word(2);
    } else if (is_key("DIR:")) {
      // The test looks at the first field alone: once it is set the whole DIR: line is ignored,
      // and otherwise words 3 and 4 replace earlier SCRATCH: and OUTPUT: values. With two names
      // the third field stays as it was.
      if (inphdr.hdrval(kExec).blank())
        for (int k = 0; k < 3; ++k)
          if (has(k + 2)) inphdr.hdrval(kExec + k) = word(k + 2);
    } else if (is_key("EXEC:")) {
      if (inphdr.hdrval(kExec).blank() && has(2)) inphdr.hdrval(kExec) = word(2);
    } else if (is_key("SCRATCH:")) {
      if (inphdr.hdrval(kScratch).blank() && has(2)) inphdr.hdrval(kScratch) = word(2);
    } else if (is_key("OUTPUT:")) {
      if (inphdr.hdrval(kOutput).blank() && has(2)) inphdr.hdrval(kOutput) = word(2);
    } else if (is_key("WAVEFNFILE:") || is_key("GUESSFILE:")) {
      if (inphdr.hdrval(kWavefn) == "NONE" && has(2)) inphdr.hdrval(kWavefn) = word(2);
    } else {
      matched = false;
      for (const FileKey& f : file_keys) {
        if (!is_key(f.key)) continue;
        matched = true;
        // "GRIDFILE:" alone stores "user input", and "GRIDFILE: a.grd" stores a.grd. Either way
        // the field is no longer "none", so a later GRIDFILE: line has no effect.
        if (inphdr.hdrval(f.field) == "none") {
          inphdr.hdrval(f.field) = "user input";
          if (has(2)) inphdr.hdrval(f.field) = word(2);
        }
        break;
      }
    }
    if (matched || !header || inphdr.ncomln >= 20) continue;
    const std::string_view text = trim_right(line.view());
    // Blank lines before the first comment are dropped; later ones are kept as spacing and count
    // toward the 20.
    if (inphdr.ncomln == 0 && text.empty()) continue;
    ++inphdr.ncomln;
    inphdr.comlin(inphdr.ncomln) = text;
  }

  if (!any_words) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", " The input file is empty!");
    SPLAT();
  }

  const int o = iout.iout;
  fio::lwrite(o, " Job name: ", shown(inphdr.jobnam.view()));
  fio::lwrite(o, " Executables used: ", shown(inphdr.hdrval(kExec).view()));
  fio::lwrite(o, " Temporary files : ", shown(inphdr.hdrval(kScratch).view()));
  if (inphdr.hdrval(kWavefn).view().substr(0, 4) != "NONE")
    fio::lwrite(o, " Wavefunction file: ", shown(inphdr.hdrval(kWavefn).view()));
  static constexpr std::string_view labels[] = {" Grid file  : ", " Daf file   : ", " Cutoff file: ",
                                                " Lewis file : ", " Guess file : ", " Basis file : ",
                                                " Gridpoints file : "};
  for (int k = kGrid; k <= kGpts; ++k)
    if (!(inphdr.hdrval(k) == "none")) fio::lwrite(o, labels[k - kGrid], shown(inphdr.hdrval(k).view()));
  fio::lwrite(o, " ");
  if (inphdr.ncomln > 0) {
    fio::lwrite(o, " Input file comments:");
    for (int k = 1; k <= inphdr.ncomln; ++k) fio::lwrite(o, "   ", shown(inphdr.comlin(k).view()));
  }
  fio::lwrite(o, " ");
}
