// The command interpreter and its line tokenizer.
#pragma once

constexpr int kArgumentBuffers = 256;  // word buffers of `args`
constexpr int kArgumentSize = 128;     // bytes per word buffer: at most 127 characters
constexpr int kMaxArguments = 255;     // words kept from one line
constexpr int kMaxLineText = 511;      // characters of a line that are split

// The words of the last command split: `args`[i] is word i, `nargs` their
// count. The buffers exist from the start of the process.
extern char* args[kArgumentBuffers];
extern int nargs;

// Cuts text (its first 511 characters) into words at any run of the
// delimiter characters and copies word i into words[i]; words longer than 127
// characters are cut. First empties the first `capacity` buffers (at most
// 255), so a word the line does not give reads as empty. Every buffer must
// hold kArgumentSize bytes. Returns the number of words, at most `capacity`.
int SplitIntoArguments(const char* text, char** words, const char* delimiters,
                       int capacity = kMaxArguments);

// The command split of a line into `args` and `nargs`: blank, tab, ";", "="
// and "/" separate words, except that "/" stays inside words when the line
// holds seven or more of them (a FEN board). Returns `nargs`.
int SplitCommandLine(const char* line);
