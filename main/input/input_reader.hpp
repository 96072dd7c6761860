// The line reader of the input file and of the data files in input syntax,
// and the item readers: words of a line, numbers of a word, the section
// finder and the standard fatal messages of the section parsers.
//
// Syntax: lines of 132 characters, lower-cased unless the caller keeps the
// case, words separated by blanks, tabs, commas or equals signs, at most 40
// words of 80 characters per line; a section opens with a word beginning
// with '&' or '$'.
#pragma once

#include <cstddef>
#include <span>

#include "main/win32/fixed.hpp"

// A word that begins with one of these opens or closes a section.
constexpr bool is_section_delimiter(char c) { return c == '&' || c == '$'; }

// The word array of one input line.
using Words80 = FArray<FixedStr<80>, 40>;
// The word array of one header line of the input file.
using Words256 = FArray<FixedStr<256>, 40>;

// Next non-blank line of unit iunit into words; nw = 1..40 words, 41 when the
// line holds more than 40 (the first 40 are stored), 0 at the end of the
// file. Word slots beyond nw are blank. Lower-cased unless iflag != 0. A line
// with more than 40 words or with text past column 132 gets one warning line
// on the output file (once per unit and line).
void RDLINE(int iunit, Words80& words, int& nw, int iflag);
// RDLINE that first splits ranges: a '-' right after a digit starts a word.
void RDLINE2(int iunit, Words80& words, int& nw, int iflag);

// Cuts line(1..n) into words of wlen characters (longer words are cut to
// their first wlen); nw = number of words, 41 as soon as a 41st word starts.
// A word of more than 256 characters is fatal. Defined for words of 80 and
// of 256 characters.
template <std::size_t W>
void CUTLINE(Text line, int n, std::span<FixedStr<W>> words, int wlen, int& nw);
template <std::size_t W, long long S>
void CUTLINE(Text line, int n, FArray<FixedStr<W>, S>& words, int wlen, int& nw) {
  CUTLINE<W>(line, n, words.span(), wlen, nw);
}

// x = the real number written in the word; fatal when it is not one.
void GETREAL(Text word, double& x);
// ival = the integer of the first token at or after position istart of the
// word; fatal when it is not one.
void GETINT(Text word, int& ival, int istart);

// Positions the input file (unit 12) just after the line that opens section
// name; ipos = position of the delimiter word in words (0: not found).
void KEYFIND(Words80& words, Text name, int& ipos, int& nw, int iflag);
// The same on unit iunit with a 7-character lower-case section name.
void KEYFIND2(Words80& words, Text name, int& ipos, int& nw, int iflag, int iunit);

// Fatal: word k of words is not a keyword of the section.
[[noreturn]] void BADKEY(const Words80& words, int k, Text section);
// Fatal: the section ended before its closing delimiter.
[[noreturn]] void BADLIST(Text section);
