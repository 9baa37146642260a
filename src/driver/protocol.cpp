// Protocol and game-flow commands.
#include "driver/protocol.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/learning.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/claims.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/threads.h"

namespace {

// "ping" numbers waiting for their "pong", oldest first.
constexpr int kPingQueueSize = 256;
// Limits both ratings in CommandRating, so their difference there stays between -10000 and 10000.
constexpr int kMaxRating = 10000;
constexpr int kMaxResignCount = 1000;
// CommandPing appends and AnswerPendingPings empties the queue; only the first ping_count entries
// are valid.
int ping_queue[kPingQueueSize];
int ping_count;

// Marks a line as empty without wiping it. Moves are stored from path[1] on, so the first move is
// cleared, but later entries keep old data and readers must go by pathl.
void EmptyLine(PrincipalVariation* line) {
  line->pathl = 0;
  line->path_depth = 0;
  line->path[1] = 0;
}

// Thread counts of 0 and 1 both mean a single searching thread, so both are reported as 1 cpu.
int CpuCount() {
  return shared->max_threads > 1 ? shared->max_threads.load() : 1;
}

// The pondering switch, shared by "easy", "hard" and "ponder on|off".
int SetPonder(int on) {
  // ThinkOnOpponentTime tests this switch only when it is called, so a change here counts from its
  // next call.
  modes.ponder = on;
  PrintMasked(kGeneralClass, on ? "pondering enabled.\n" : "pondering disabled.\n");
  return kCommandDone;
}

// White or Black to move and the engine out of force mode; a pass makes it
// that side's turn.
int SetSideToMove(int side) {
  // The kept guess and line were found with the old side to move; after a pass they would belong
  // to the wrong player.
  game.ponder_move = 0;
  EmptyLine(&game.last_pv);
  // When the side is already to move, no pass is entered and the command just leaves force mode.
  if (game.wtm != side) EnterPassMove();
  modes.force_mode = 0;
  return kCommandDone;
}

// The word after the command in the line as typed: the command split cuts
// "1/2-1/2" at its slashes.
const char* WordAfterCommand(char* buffer, int size) {
  // Works on input_line, so it must run before anything replaces that line. For "result 1/2-1/2
  // {Draw}" the first two steps pass "result", the third passes the blank, and the length then
  // runs to the next blank, which gives "1/2-1/2".
  const char* at = input_line;
  at += std::strspn(at, " \t");
  at += std::strcspn(at, " \t;=");
  at += std::strspn(at, " \t;=");
  int length = static_cast<int>(std::strcspn(at, " \t;{"));
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, at, length);
  buffer[length] = '\0';
  return buffer;
}

// The console form of "force": the last half-move is replaced by the given
// move.
int ReplaceLastMove(SearchBlock* block) {
  // Running "reset" below replaces the input line and splits it into args again, so the move text
  // has to be copied out first.
  char text[kArgumentSize];
  CopyText(text, sizeof text, args[1]);
  game.ponder_move = 0;
  EmptyLine(&game.last_pv);
  const int saved_number = shared->move_number;
  // The number of the half-move being replaced. With White to move at 12 the last move was Black's
  // 11th, so this is 11; with Black to move at 12 it was White's 12th, so it stays 12.
  const int last_number = game.wtm ? saved_number - 1 : saved_number;
  const int from_standard_input = input_stream == stdin;
  char line[64];
  // The turn goes back to the side whose move is being replaced; both the reset and the parsing of
  // the new move depend on it.
  game.wtm = !game.wtm;
  std::snprintf(line, sizeof line, "reset %d", last_number);
  SetInputLine(line);
  ExecuteCommand(block);
  Move move = ParseMoveText(block, text, 0, game.wtm, 0, 0);
  if (move) {
    if (!from_standard_input) {
      std::printf("%s\n", text);
      std::fflush(stdout);
    }
    // The move text depends on the position before the move, so it is made and recorded before
    // ApplyGameMove changes the board.
    char san[32];
    CopyText(san, sizeof san, FormatMoveText(block, move, 0, game.wtm));
    WriteHistoryRecord(shared->move_number, game.wtm, san);
    ApplyGameMove(block, move, game.wtm);
    EmptyLine(&game.last_pv);
    // One half-move was taken back and one played, so turn and move number end up as they were
    // before the command.
    game.wtm = !game.wtm;
    shared->move_number = saved_number;
    return kCommandDone;
  }
  if (from_standard_input) PrintPlain("illegal move.\n");
  // The history still holds the old move: replaying the game up to where it
  // stood puts it back.
  game.wtm = !game.wtm;
  std::snprintf(line, sizeof line, "reset %d", saved_number);
  SetInputLine(line);
  ExecuteCommand(block);
  shared->move_number = saved_number;
  return kCommandDone;
}

}  // namespace

// ---------------------------------------------------------------------------
// Protocol rows.

int CommandStatus(SearchBlock* block) {
  if (!modes.xboard_mode) return kNotCommand;
  std::printf("stat01: 0 0 0 0 0\n");
  std::fflush(stdout);
  return kCommandDone;
}

// No reply is waited for: CommandProtover sets features_done as soon as it has sent its list.
int CommandAccepted(SearchBlock* block) {
  return kCommandDone;
}

// Only reports the refusal; no setting changes, so the engine goes on as if the feature were in
// use.
int CommandRejected(SearchBlock* block) {
  PrintMasked(kAlwaysShown, "ERROR.  feature %s rejected by xboard\n", args[1]);
  return kCommandDone;
}

// The leading tab and the closing blank line are the form in which xboard expects book
// information.
int CommandBk(SearchBlock* block) {
  std::printf("\t%s\n\n", game.book_ponder_text);
  std::fflush(stdout);
  return modes.xboard_mode ? kCommandDone : kNotCommand;
}

int CommandBogus(SearchBlock* block) {
  return modes.xboard_mode ? kCommandDone : kNotCommand;
}

int CommandRandom(SearchBlock* block) {
  return modes.xboard_mode ? kCommandDone : kNotCommand;
}

int CommandEot(SearchBlock* block) {
  return kCommandDone;
}

// "?" is acted on by the search's input handler; here it does nothing.
int CommandMoveNow(SearchBlock* block) {
  return kCommandDone;
}

int CommandXboard(SearchBlock* block) {
  // A repeated "xboard" must not send the greeting again.
  if (modes.xboard_mode) return kCommandDone;
  // xboard may interrupt an engine with SIGINT, whose default action would end the process.
  std::signal(SIGINT, SIG_IGN);
  modes.xboard_mode = 1;
  // The AND can only clear bits, so an output class that was already switched off stays off.
  shared->display_mask &= kXboardDisplayBits;
  colour_output = 0;
  std::printf("\n");
  std::printf("tellicsnoalias set 1 Ostrak v%s (%d cpus)\n", version_text, CpuCount());
  std::printf("tellicsnoalias kibitz Hello from Ostrak v%s! (%d cpus)\n", version_text, CpuCount());
  // Output to a pipe is normally block buffered; without the flush the greeting could sit in the
  // buffer.
  std::fflush(stdout);
  return kCommandDone;
}

int CommandProtover(SearchBlock* block) {
  int64_t version = 0;
  if (!ReadInteger(args[1], 1, 3, &version)) {
    PrintMasked(kAlwaysShown, "ERROR, bogus xboard protocol version received.\n");
    return kCommandDone;
  }
  // Protocol version 1 has no "feature" command, so the list goes out for versions 2 and 3 only.
  if (version == 1) return kCommandDone;
  PrintMasked(kAlwaysShown, "feature ping=1 setboard=1 san=1 time=1 draw=1\n");
  PrintMasked(kAlwaysShown, "feature sigint=0 sigterm=0 reuse=1 analyze=1\n");
  PrintMasked(kAlwaysShown, "feature myname=\"Ostrak-%s\" name=1\n", version_text);
  PrintMasked(kAlwaysShown, "feature playother=1 colors=0\n");
  PrintMasked(kAlwaysShown, "feature variants=\"normal,nocastle\"\n");
  // Must stay last: "done=1" ends xboard's wait for further features.
  PrintMasked(kAlwaysShown, "feature done=1\n");
  modes.features_done = 1;
  return kCommandDone;
}

// Every "ping" gets its own "pong", in the order they came: at once while
// pondering, otherwise when the main loop next reads a line, which is after
// the engine's move when it was thinking.
int CommandPing(SearchBlock* block) {
  // A ponder search may run for as long as the opponent thinks, so the answer is not queued. The
  // argument is echoed as text here, while the queue below holds numbers.
  if (shared->pondering) {
    PrintMasked(kAlwaysShown, "pong %s\n", args[1]);
    return kCommandDone;
  }
  int number = 0;
  if (!IntegerArgument(args[1], "ping", INT32_MIN, INT32_MAX, &number)) return kCommandDone;
  // The bound keeps the write inside the array: the last index filled is 255.
  if (ping_count < kPingQueueSize) ping_queue[ping_count++] = number;
  return kCommandDone;
}

// Clearing the count after printing keeps a second call from answering the same pings again.
void AnswerPendingPings() {
  for (int i = 0; i < ping_count; i++) PrintMasked(kAlwaysShown, "pong %d\n", ping_queue[i]);
  ping_count = 0;
  game.pending_ping = 0;
}

// The text comes from ThinkOnOpponentTime, which sets it to "none" before it looks for a guess, so
// "Hint: none" is a possible answer.
int CommandHint(SearchBlock* block) {
  if (game.hint[0] != '\0') {
    std::printf("Hint: %s\n", game.hint);
    std::fflush(stdout);
  }
  return kCommandDone;
}

int CommandPost(SearchBlock* block) {
  modes.post = 1;
  return kCommandDone;
}

int CommandNoPost(SearchBlock* block) {
  modes.post = 0;
  return kCommandDone;
}

int CommandVariant(SearchBlock* block) {
  std::printf("command=[%s]\n", input_line);
  std::fflush(stdout);
  return kThinkNow;
}

int CommandIcs(SearchBlock* block) {
  modes.ics_mode = 1;
  // Switches the moves class off; being an AND, it never turns a class on.
  shared->display_mask &= kAlwaysShown & ~kMovesClass;
  return kCommandDone;
}

// Shares modes.kibitz_level with CommandWhisper: 0 to 15 means kibitz, 16 to 31 whisper, so the
// later of the two commands replaces the earlier.
int CommandKibitz(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  kibitz <level>\n");
    return kCommandDone;
  }
  int level = 0;
  if (!IntegerArgument(args[1], "kibitz level", 0, 15, &level)) return kCommandDone;
  modes.kibitz_level = level;
  return kCommandDone;
}

int CommandWhisper(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  whisper <level>\n");
    return kCommandDone;
  }
  int level = 0;
  if (!IntegerArgument(args[1], "whisper level", 0, 15, &level)) return kCommandDone;
  // The offset of 16 marks the level as a whisper: "whisper 3" is stored as 19.
  modes.kibitz_level = level + 16;
  return kCommandDone;
}

int CommandChannel(SearchBlock* block) {
  // Split again without "/" and "=" as delimiters, so that a title may contain them.
  nargs = SplitIntoArguments(input_line, args, " \t;");
  if (nargs < 2) {
    PrintPlain("usage:  channel <n> [title]\n");
    return kCommandDone;
  }
  int channel = 0;
  if (!IntegerArgument(args[1], "channel", 0, INT32_MAX, &channel)) return kCommandDone;
  // Channel 0 keeps the current channel number, but the title below is still replaced.
  if (channel != 0) modes.server_channel = channel;
  int length = 0;
  // Asterisks are dropped, so "*Title*" is stored as "Title", and a long title is cut to leave
  // room for the final zero.
  for (const char* c = args[2]; *c != '\0'; c++)
    if (*c != '*' && length < static_cast<int>(sizeof modes.server_channel_title) - 1)
      modes.server_channel_title[length++] = *c;
  modes.server_channel_title[length] = '\0';
  return kCommandDone;
}

// ---------------------------------------------------------------------------
// Game-flow rows.

int CommandNew(SearchBlock* block) {
  if (shared->max_threads) {
    PrintMasked(kGeneralClass, "parallel threads terminated.\n");
    // The helper has printed its last line before the log is replaced.
    StopHelperThreads();
    shared->helpers_started = 0;
  }
  ResetForNewGame(0);
  // The protocol's "new" also lifts a depth limit an earlier game set.
  if (modes.xboard_mode) limits.search_depth_limit = 0;
  return kCommandAbort;
}

// "end" and "quit": stop everything, close the files and leave with 0.
int CommandEnd(SearchBlock* block) {
  shared->abort_search = 1;
  shared->quit_threads = 1;
  // The learning of the game wants the last value from White's view.
  if (shared->engine_wtm == 0) game.previous_value = -game.previous_value;
  if (shared->moves_out_of_book) LearnBook(block, game.previous_value, 0, 0, 1);
  // Comes after LearnBook, so the learning still runs with the engine's files open.
  CloseEngineFiles();
  // Does not return, which is why no result follows.
  StopSearchAndExit(0);
}

int CommandGo(SearchBlock* block) {
  // Six characters are compared, so a tag with a version after the name still matches. The engine
  // is about to play the side to move; if that side's tag does not name it, the two name tags are
  // swapped.
  const bool engine_named_white = std::strncmp(pgn_white, "Ostrak", 6) == 0;
  const bool engine_named_black = std::strncmp(pgn_black, "Ostrak", 6) == 0;
  if ((game.wtm && !engine_named_white) || (!game.wtm && !engine_named_black)) {
    char swap[kPgnTagSize];
    CopyText(swap, sizeof swap, pgn_white);
    CopyText(pgn_white, kPgnTagSize, pgn_black);
    CopyText(pgn_black, kPgnTagSize, swap);
  }
  modes.force_mode = 0;
  return kThinkNow;
}

// While the engine thinks the interpreter answers "force" itself: in xboard
// mode it sets force mode there, so that the engine plays the move found so
// far and force mode holds from right after that move.
int CommandForce(SearchBlock* block) {
  if (modes.xboard_mode) {
    modes.force_mode = 1;
    return kCommandAbort;
  }
  if (nargs < 2) {
    PrintPlain("usage:  force <move>\n");
    return kCommandDone;
  }
  return ReplaceLastMove(block);
}

// Unlike CommandWhite and CommandBlack it enters no pass, and unlike CommandGo it does not ask for
// a move at once.
int CommandPlayOther(SearchBlock* block) {
  modes.force_mode = 0;
  return kCommandDone;
}

int CommandWhite(SearchBlock* block) {
  return SetSideToMove(1);
}

int CommandBlack(SearchBlock* block) {
  return SetSideToMove(0);
}

// A move number must leave every record of the game-history file at a sane
// offset: 1 up to kMaxMoveNumber.
int SetMoveNumberFromText(const char* text) {
  char* end = nullptr;
  // strtoll stops at the first character that is no digit, so "12." gives 12. A number too large
  // for it comes back as the largest value and fails the range check, so the cast below cannot
  // overflow.
  const long long number = std::strtoll(text, &end, 10);
  if (end == text || number < 1 || number > kMaxMoveNumber) {
    PrintPlain("usage:  mn <number>\n");
    return 0;
  }
  shared->move_number = static_cast<int>(number);
  PrintMasked(kGeneralClass, "move number set to %d\n", shared->move_number);
  return 1;
}

int CommandMoveNumber(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  mn <number>\n");
    return kCommandDone;
  }
  SetMoveNumberFromText(args[1]);
  return kCommandDone;
}

int CommandWild(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  wild <value>\n");
    return kCommandDone;
  }
  int64_t variant = 0;
  if (!ReadInteger(args[1], 7, 7, &variant)) {
    PrintPlain("sorry, only wild7 implemented at present\n");
    return kCommandDone;
  }
  // Empty ranks are left blank between the slashes. The board has White's king on d1 with pawns on
  // a2, b2 and c2, and Black's king on e8 with pawns on f7, g7 and h7, White to move.
  SetInputLine("setboard 4k/5ppp/////PPP/3K/ w");
  return ExecuteCommand(block);
}

int CommandComputer(SearchBlock* block) {
  PrintMasked(kGeneralClass, "playing a computer!\n");
  resign_score = 5;
  // CommandRating reads this flag when it picks draw_score, so it affects only a "rating" that
  // comes after "computer".
  shared->computer_opponent = 1;
  accept_draws = 1;
  game.resign_counter = 4;
  book_width = 1;
  usage_percent = 0;
  // Without a separate book for computer opponents the normal book is used.
  start_book_file = computer_book_file ? computer_book_file : books_file;
  return kCommandDone;
}

int CommandRating(SearchBlock* block) {
  if (nargs < 3) {
    PrintPlain("usage:  rating <ostrak> <opponent>\n");
    return kCommandDone;
  }
  // Both values are checked before either is stored, so a bad second rating leaves the first
  // unchanged too.
  int own = 0, opponent = 0;
  if (!IntegerArgument(args[1], "rating", 0, kMaxRating, &own) ||
      !IntegerArgument(args[2], "rating", 0, kMaxRating, &opponent))
    return kCommandDone;
  engine_rating = own;
  opponent_rating = opponent;
  // Two zeros stand for unknown ratings. The substitutes differ by 200, which gives a draw_score
  // of -20 below unless the opponent is a computer.
  if (engine_rating == 0 && opponent_rating == 0) {
    engine_rating = 2500;
    opponent_rating = 2300;
  }
  if (shared->computer_opponent) {
    draw_score = 1;
  } else {
    // The further the engine is rated above its opponent, the lower the draw score. Each upper
    // limit is exclusive: 2400 against 2450 gives 20, equal ratings give 1, a lead of exactly 100
    // gives -20 and one of exactly 500 gives -50.
    const int difference = engine_rating - opponent_rating;
    if (difference < 0)
      draw_score = 20;
    else if (difference < 100)
      draw_score = 1;
    else if (difference < 300)
      draw_score = -20;
    else if (difference < 500)
      draw_score = -30;
    else
      draw_score = -50;
  }
  if (log_file) {
    std::fprintf(log_file, "Ostrak's rating: %d.\n", engine_rating);
    std::fprintf(log_file, "opponent's rating: %d.\n", opponent_rating);
    std::fflush(log_file);
  }
  return kCommandDone;
}

int CommandFlag(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  flag on|off\n");
    return kCommandDone;
  }
  if (std::strcmp(args[1], "on") == 0)
    modes.claim_time_forfeits = 1;
  else if (std::strcmp(args[1], "off") == 0)
    modes.claim_time_forfeits = 0;
  // Any other word changes nothing, and the line shows the setting still in force.
  PrintMasked(kGeneralClass,
              modes.claim_time_forfeits ? "end game on time forfeits\n" : "ignore time forfeits\n");
  return kCommandDone;
}

int CommandEasy(SearchBlock* block) {
  return SetPonder(0);
}

int CommandHard(SearchBlock* block) {
  return SetPonder(1);
}

int CommandPonder(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  ponder off|on|<move>\n");
    return kCommandDone;
  }
  if (std::strcmp(args[1], "on") == 0) return SetPonder(1);
  if (std::strcmp(args[1], "off") == 0) return SetPonder(0);
  // Text that names no move leaves 0 here, and ThinkOnOpponentTime then looks for a guess itself.
  // A stored move is tested for legality again before it is pondered.
  game.ponder_move = ParseMoveText(block, args[1], 0, game.wtm, 0, 0);
  EmptyLine(&game.last_pv);
  return kCommandDone;
}

int CommandDraw(SearchBlock* block) {
  if (nargs < 2) {
    // A bare "draw" is the opponent's offer; it is only noted here, while the words below change
    // the engine's own draw policy.
    modes.draw_offer_pending = 1;
    return kCommandDone;
  }
  if (std::strcmp(args[1], "accept") == 0) {
    accept_draws = 1;
    PrintMasked(kGeneralClass, "accept draw offers\n");
  } else if (std::strcmp(args[1], "decline") == 0) {
    accept_draws = 0;
    PrintMasked(kGeneralClass, "decline draw offers\n");
  } else if (std::strcmp(args[1], "offer") == 0) {
    offer_draws = 1;
    PrintMasked(kGeneralClass, "offer draws\n");
  } else if (std::strcmp(args[1], "nooffer") == 0) {
    offer_draws = 0;
    PrintMasked(kGeneralClass, "do not offer draws\n");
  } else {
    PrintMasked(kGeneralClass, "usage: draw accept|decline|offer|nooffer\n");
  }
  return kCommandDone;
}

int CommandResign(SearchBlock* block) {
  if (nargs < 2) {
    // A bare "resign" means that the opponent gave up, so the win goes to the engine's side.
    const int engine_white = shared->engine_wtm == 1;
    PrintMasked(kAlwaysShown, engine_white ? "result 1-0\n" : "result 0-1\n");
    CopyText(pgn_result, kPgnTagSize, engine_white ? "1-0" : "0-1");
    return kCommandDone;
  }
  // The score is in pawns: beyond 300 it would pass the mate scores.
  int score = 0, count = resign_count;
  // Both arguments are checked before either is stored; without a second one the current count is
  // kept.
  if (!IntegerArgument(args[1], "resign score", 0, 300, &score) ||
      (nargs > 2 && !IntegerArgument(args[2], "resign count", 0, kMaxResignCount, &count)))
    return kCommandDone;
  resign_score = score;
  resign_count = count;
  // The score is given as a positive number and used as a loss: "resign 5 3" reports 3 consecutive
  // moves with score < -5. A score of 0 turns resigning off.
  if (resign_score)
    PrintMasked(kGeneralClass, "resign after %d consecutive moves with score < %d.\n", resign_count,
                -resign_score);
  else
    PrintMasked(kGeneralClass, "disabled resignations.\n");
  return kCommandDone;
}

int CommandGameResult(SearchBlock* block) {
  char result[16];
  WordAfterCommand(result, sizeof result);
  // Any other result, such as "*" for an unfinished game, neither changes the tag nor reaches the
  // book learning.
  if (std::strcmp(result, "1-0") == 0 || std::strcmp(result, "0-1") == 0 ||
      std::strcmp(result, "1/2-1/2") == 0) {
    CopyText(pgn_result, kPgnTagSize, result);
    // The second character separates a win from a draw: "1-0" has "-" there and gives 300,
    // "1/2-1/2" has "/" and falls through to 0, and "0-1" gives -300.
    const int white_view = result[0] == '1' && result[1] == '-' ? 300 : result[0] == '0' ? -300 : 0;
    LearnBook(block, white_view, 0, 1, 2);
  }
  return kCommandDone;
}
