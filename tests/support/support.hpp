// Helpers shared by the unit tests: the source and build trees, reading a
// file back, and the message of a fatal error in an output file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The source tree (fixtures, data files), fixed when the tests are built.
std::filesystem::path source_dir();

// The programs of the build tree: $VYR_BIN_DIR when set (CTest sets it),
// else bin/ beside the folder of the running test program.
std::filesystem::path bin_dir();

// The data files of a vyr run as environment assignments for a shell
// command line ("FORT11='<source>/data/default.basis' ..."): the basis-set
// library and the dealiasing, grid and cutoff files of the source tree.
std::string vyr_data_files();

// A path as one word of a shell command (in single quotes).
std::string shell_word(const std::filesystem::path& p);

// Reads the state file of a job (unit 50, unformatted) back into the job
// state with READIT.
void restore_state(const std::filesystem::path& state_file);

// The lines of a text file, without their line ends (none when it is missing).
std::vector<std::string> read_lines(const std::filesystem::path& path);

// The bytes of a file ("" when it is missing).
std::string read_file(const std::filesystem::path& path);

// The records of an unformatted sequential file (4-byte length frames
// before and after each record, both checked).
std::vector<std::string> read_frames(const std::filesystem::path& path);

// The lines, each ended by "\n".
std::string join(const std::vector<std::string>& lines);

// The message of a fatal error in an output file: the lines after GIVEUP's
// header ("ERROR: fatal error -- debug information follows" and the blank
// line after it) up to the two empty lines before SPLAT's banner; none
// without the header.
std::vector<std::string> message_lines(const std::vector<std::string>& out);

// A regular expression (for death tests) that matches the text literally.
std::string regex_literal(std::string_view text);
