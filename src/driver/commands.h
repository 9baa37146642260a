// The command interpreter, its table of command words and its line tokenizer.
#pragma once

struct SearchBlock;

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

// What ExecuteCommand returns.
constexpr int kThinkNow = -1;     // the engine is to search and move for the side to move
constexpr int kNotCommand = 0;    // no command: the caller may try the line as a move
constexpr int kCommandDone = 1;   // done (also after usage and error messages)
constexpr int kCommandBusy = 2;   // not allowed while thinking or pondering; nothing done
constexpr int kCommandAbort = 3;  // done; the reader starts again and a search stops

// Where the line in `input_line` comes from. Only lines the user gives as
// commands may run a shell command ("!" lines, outside xboard mode); lines
// taken from data files never do.
constexpr int kFromData = 0;  // test suites, EPD, PGN, "load", personality, learning files
constexpr int kFromStandardInput = 1;
constexpr int kFromArgument = 2;
constexpr int kFromRcFile = 3;
constexpr int kFromInputFile = 4;  // a file given to "input"
// The source of the next line ExecuteCommand runs. ExecuteCommand takes it for
// its line and sets it to kFromData while the line's row runs, so that lines a
// row runs itself count as data unless that row says otherwise; on return the
// caller's value is back.
extern int command_source;
// The source of the line whose row is running now, for rows that open a
// stream of further commands ("input"): a data file's "input" line gives a
// data stream, never one whose "!" lines reach the shell.
extern int running_line_source;

// Interprets `input_line` on the root block; returns one of the values above.
int ExecuteCommand(SearchBlock* block);
// ExecuteCommand for a line from the given source.
int ExecuteCommandFrom(SearchBlock* block, int source);

// 1 when word equals command or is a leading part of it, else 0.
int MatchesCommandWord(const char* command, const char* word);
// Prints text plainly (console only, not logged), as usage texts and many
// command replies are, and flushes standard output.
void PrintPlain(const char* text);

// One row of the command table.
struct CommandRow {
  int number;        // row number 1..128; 0 for the FEN-position test
  const char* word;  // the command word (null for the FEN-position test)
  int exact;         // 1: only the whole word selects the row
  int busy;          // 0, or 2 / 3: the answer while thinking or pondering
  int (*handler)(SearchBlock* block);
};
constexpr int kCommandRows = 129;  // 128 rows and the FEN-position test
extern const CommandRow command_table[kCommandRows];
// Index into command_table of the row that a line with these first two words
// selects, or -1 when none does.
int FindCommandRow(const char* first_word, const char* second_word);

// The handlers of the rows. Each runs on the split line (`args`, `nargs`) and
// returns one of the values above. ExecuteCommand applies the busy rule before
// calling a handler: rows with busy 2 get 2 and rows with busy 3 get 3 while
// thinking or pondering ("new" also marks the new game then, and "force" in
// xboard mode sets force mode); "time" applies it itself, to its console form
// only.
//
// Protocol and game flow (protocol.cpp).
int CommandStatus(SearchBlock* block);      // "."
int CommandAccepted(SearchBlock* block);    // "accepted"
int CommandBk(SearchBlock* block);          // "bk"
int CommandWhite(SearchBlock* block);       // "white" (rows 14 and 125)
int CommandBlack(SearchBlock* block);       // "black"
int CommandBogus(SearchBlock* block);       // "bogus"
int CommandChannel(SearchBlock* block);     // "channel"
int CommandComputer(SearchBlock* block);    // "computer"
int CommandDraw(SearchBlock* block);        // "draw"
int CommandEasy(SearchBlock* block);        // "easy"
int CommandEnd(SearchBlock* block);         // "end" and "quit"
int CommandEot(SearchBlock* block);         // "eot"
int CommandFlag(SearchBlock* block);        // "flag"
int CommandForce(SearchBlock* block);       // "force"
int CommandGo(SearchBlock* block);          // "go" and "move"
int CommandHard(SearchBlock* block);        // "hard"
int CommandHint(SearchBlock* block);        // "hint"
int CommandIcs(SearchBlock* block);         // "ics"
int CommandKibitz(SearchBlock* block);      // "kibitz"
int CommandMoveNumber(SearchBlock* block);  // "mn"
int CommandNew(SearchBlock* block);         // "new"
int CommandPing(SearchBlock* block);        // "ping"
int CommandPlayOther(SearchBlock* block);   // "playother"
int CommandPonder(SearchBlock* block);      // "ponder"
int CommandPost(SearchBlock* block);        // "post"
int CommandNoPost(SearchBlock* block);      // "nopost"
int CommandProtover(SearchBlock* block);    // "protover"
int CommandRandom(SearchBlock* block);      // "random"
int CommandRating(SearchBlock* block);      // "rating"
int CommandRejected(SearchBlock* block);    // "rejected"
int CommandResign(SearchBlock* block);      // "resign"
int CommandGameResult(SearchBlock* block);  // "result"
int CommandVariant(SearchBlock* block);     // "variant"
int CommandWhisper(SearchBlock* block);     // "whisper"
int CommandWild(SearchBlock* block);        // "wild"
int CommandXboard(SearchBlock* block);      // "xboard" and "winboard"
int CommandMoveNow(SearchBlock* block);     // "?"
// Clocks, time controls and search limits (clocks.cpp).
int CommandClock(SearchBlock* block);      // "clock"
int CommandDepth(SearchBlock* block);      // "depth"
int CommandLevel(SearchBlock* block);      // "level"
int CommandOperator(SearchBlock* block);   // "operator"
int CommandOtime(SearchBlock* block);      // "otime"
int CommandSearch(SearchBlock* block);     // "search"
int CommandSettc(SearchBlock* block);      // "settc"
int CommandSd(SearchBlock* block);         // "sd"
int CommandSn(SearchBlock* block);         // "sn"
int CommandSt(SearchBlock* block);         // "st"
int CommandSurplus(SearchBlock* block);    // "surplus"
int CommandTime(SearchBlock* block);       // "time"
int CommandTimebook(SearchBlock* block);   // "timebook"
int CommandTimeleft(SearchBlock* block);   // "timeleft"
int CommandClockTest(SearchBlock* block);  // "tt"
int CommandUsage(SearchBlock* block);      // "usage"
// Engine and output settings, tablebases (settings.cpp).
int CommandAdaptive(SearchBlock* block);    // "adaptive"
int CommandAlarm(SearchBlock* block);       // "alarm"
int CommandAnsi(SearchBlock* block);        // "ansi"
int CommandBatch(SearchBlock* block);       // "batch"
int CommandBeep(SearchBlock* block);        // "beep"
int CommandCache(SearchBlock* block);       // "cache"
int CommandDisplay(SearchBlock* block);     // "display"
int CommandDrawScore(SearchBlock* block);   // "drawscore"
int CommandEgtb(SearchBlock* block);        // "egtb"
int CommandExtensions(SearchBlock* block);  // "extensions"
int CommandHash(SearchBlock* block);        // "hash"
int CommandHashPawn(SearchBlock* block);    // "hashp"
int CommandLog(SearchBlock* block);         // "log"
int CommandSmpGroup(SearchBlock* block);    // "smpgroup"
int CommandSmpMin(SearchBlock* block);      // "smpmin"
int CommandSmpMt(SearchBlock* block);       // "smpmt" and "mt"
int CommandSmpRoot(SearchBlock* block);     // "smproot"
int CommandMode(SearchBlock* block);        // "mode"
int CommandNoise(SearchBlock* block);       // "noise"
int CommandOutput(SearchBlock* block);      // "output"
int CommandLogPath(SearchBlock* block);     // "logpath"
int CommandPersPath(SearchBlock* block);    // "perspath"
int CommandBookPath(SearchBlock* block);    // "bookpath"
int CommandTbPath(SearchBlock* block);      // "tbpath"
int CommandReduce(SearchBlock* block);      // "reduce"
int CommandSelective(SearchBlock* block);   // "selective"
int CommandSpeech(SearchBlock* block);      // "speech"
int CommandSwindle(SearchBlock* block);     // "swindle"
int CommandTrace(SearchBlock* block);       // "trace"
// Game history and position (history.cpp).
int CommandEdit(SearchBlock* block);         // "edit"
int CommandFlip(SearchBlock* block);         // "flip"
int CommandFlop(SearchBlock* block);         // "flop"
int CommandHistory(SearchBlock* block);      // "history"
int CommandPgn(SearchBlock* block);          // "pgn"
int CommandRemove(SearchBlock* block);       // "remove"
int CommandReset(SearchBlock* block);        // "reset"
int CommandSaveGame(SearchBlock* block);     // "savegame"
int CommandSavePos(SearchBlock* block);      // "savepos"
int CommandSetboard(SearchBlock* block);     // "setboard"
int CommandFenPosition(SearchBlock* block);  // a first word with more than three "/"
int CommandTags(SearchBlock* block);         // "tags"
int CommandUndo(SearchBlock* block);         // "undo"
// Help, information, command files, opponent lists and names (info.cpp).
int CommandEcho(SearchBlock* block);        // "echo"
int CommandTitle(SearchBlock* block);       // "title"
int CommandExit(SearchBlock* block);        // "exit"
int CommandHelp(SearchBlock* block);        // "help"
int CommandInput(SearchBlock* block);       // "input"
int CommandInfo(SearchBlock* block);        // "info"
int CommandList(SearchBlock* block);        // "list"
int CommandLoad(SearchBlock* block);        // "load"
int CommandName(SearchBlock* block);        // "name"
int CommandRead(SearchBlock* block);        // "read"
int CommandReadAppend(SearchBlock* block);  // "reada"
// Tools: analysis, annotation, benchmark, perft, test suites (tools.cpp),
// evaluation display and symmetry test (evaldisplay.cpp).
int CommandAnalyze(SearchBlock* block);        // "analyze"
int CommandAnnotate(SearchBlock* block);       // "annotate" (the three in annotate.cpp)
int CommandAnnotateHtml(SearchBlock* block);   // "annotateh"
int CommandAnnotateLatex(SearchBlock* block);  // "annotatet"
int CommandBench(SearchBlock* block);          // "bench"
int CommandEvtest(SearchBlock* block);         // "evtest"
int CommandPerf(SearchBlock* block);           // "perf"
int CommandPerft(SearchBlock* block);          // "perft"
int CommandScore(SearchBlock* block);          // "score"
int CommandTest(SearchBlock* block);           // "test"
// Evaluation terms and personality files (personality.cpp).
int CommandEvaluation(SearchBlock* block);   // "evaluation"
int CommandPersonality(SearchBlock* block);  // "personality"
// Book and learning (book/commands.cpp).
int CommandBookWeights(SearchBlock* block);  // "bookw"
int CommandBook(SearchBlock* block);         // "book", and any line whose second word is "create"
int CommandImport(SearchBlock* block);       // "import"
int CommandLearn(SearchBlock* block);        // "learn"
int CommandShow(SearchBlock* block);         // "show"
int CommandStore(SearchBlock* block);        // "store"

// Runs a command line of our own (printf-style) through the interpreter and
// puts the caller's input_line back afterwards.
int RunCommandText(SearchBlock* block, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
