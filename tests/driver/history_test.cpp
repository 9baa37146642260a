// The game history and position commands: take-backs by replay, PGN and
// "setboard" output, set-up from FEN, the board editor and the PGN tags.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/command_output.h"
#include "driver/game.h"
#include "driver/input.h"
#include "position/position.h"
#include "support/engine.h"

namespace {

// Drives the history, set-up and editor commands as typed lines and compares the resulting
// position, text and files. Play records and makes moves as the game does, and Fen reads the
// position back through "savepos", so most checks compare FEN strings. Commands that take moves
// back replay the records in history_file from the starting position, which makes that file,
// game.start_fen, game.wtm and shared->move_number the state that has to agree. The fixtures reset
// or save this state around each test.
const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq";
// Both texts have the form that "savepos" writes: no en passant field when there is no such square
// and no move counters. They can therefore be compared directly with Fen().
const char* const kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq";

class GameHistory : public testing::Test {
 protected:
  void SetUp() override {
    modes.xboard_mode = 0;
    shared->thinking = shared->pondering = 0;
    saved_history = history_file;
    history_file = std::tmpfile();
    ASSERT_NE(history_file, nullptr);
    StartFresh();
  }
  void TearDown() override {
    std::fclose(history_file);
    history_file = saved_history;
    StartFresh();
  }
  // Used before and after each test. start_fen must be empty before SetInitialPosition, or a
  // position from an earlier set-up could come back in place of the standard one.
  static void StartFresh() {
    game.start_fen[0] = '\0';
    CopyText(pgn_result, kPgnTagSize, "*");  // a game read earlier may have set it
    SetInitialPosition(&Root()->ply_state[0]);
    game.wtm = 1;
    shared->move_number = 1;
  }
  static SearchBlock* Root() { return shared->block[0]; }

  // Plays a move as the main loop does: recorded, made, side and number on.
  void Play(const char* text) {
    char word[16];
    std::strcpy(word, text);
    Move move = ParseMoveText(Root(), word, 0, game.wtm, 0, 0);
    // ParseMoveText gives 0 for a text that is no legal move, and such a move must not reach the
    // record or the board.
    ASSERT_NE(move, 0u) << text;
    // The text is formed and recorded before the move is made, because the notation depends on the
    // position the move starts from and the record's place on the side and number before they
    // change.
    WriteHistoryRecord(shared->move_number, game.wtm, FormatMoveText(Root(), move, 0, game.wtm));
    ApplyGameMove(Root(), move, game.wtm);
    game.wtm = !game.wtm;
    // The side was changed just above, so this is true after Black's move, the only time the
    // number goes up.
    if (game.wtm) shared->move_number++;
  }
  void PlayAll(const std::vector<const char*>& moves) {
    for (const char* m : moves) Play(m);
  }

  // The position as "savepos" writes it.
  static std::string Fen() {
    std::string text = Output("savepos");
    const std::string head = "setboard ";
    size_t end = text.find('\n');
    // Unexpected output comes back behind a "?", so the comparison fails and the message shows
    // what was printed.
    if (text.rfind(head, 0) != 0 || end == std::string::npos) return "?" + text;
    return text.substr(head.size(), end - head.size());
  }

  FILE* saved_history = nullptr;
};

// Runs the commands with the working directory in a scratch directory.
class InScratchDirectory {
 public:
  InScratchDirectory() {
    directory_ = MakeScratchDirectory("files");
    // An empty cwd_ marks that there is no directory to return to; the destructor tests for it.
    if (getcwd(cwd_, sizeof cwd_) == nullptr) cwd_[0] = '\0';
    if (chdir(directory_.c_str()) != 0) directory_.clear();
  }
  // Goes back first, so the scratch directory is not the current one when it is removed. If the
  // way back fails, the files are left where they are.
  ~InScratchDirectory() {
    if (cwd_[0] && chdir(cwd_) != 0) return;
    std::system(("rm -rf '" + directory_ + "'").c_str());
  }
  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

 private:
  std::string directory_;
  char cwd_[4096];
};

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test must come first: the sizes are unsigned, and a tail longer than the text would
  // make the subtraction wrap.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm* t = std::localtime(&now);
  char text[48];
  // PGN dates are year.month.day with leading zeros. tm_year counts from 1900 and tm_mon from 0,
  // hence the two additions.
  std::snprintf(text, sizeof text, "%4d.%02d.%02d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday);
  return text;
}

// The nine tag lines of the game's current tags.
std::string TagLines() {
  // For example, tag("Round", "3") gives [Round "3"] and a newline.
  auto tag = [](const char* name, const std::string& value) {
    return "[" + std::string(name) + " \"" + value + "\"]\n";
  };
  // The values come from the globals when this is called, except the date, which is taken from the
  // clock. The order has to be that of "savegame" and "tags", as whole texts are compared.
  return tag("Event", pgn_event) + tag("Site", pgn_site) + tag("Date", Today()) +
         tag("Round", pgn_round) + tag("White", pgn_white) + tag("WhiteElo", pgn_white_elo) +
         tag("Black", pgn_black) + tag("BlackElo", pgn_black_elo) + tag("Result", pgn_result);
}

// after[i] is the position after i half-moves. From four half-moves one undo gives after[3] with
// Black to move in move 2, and a second gives after[2] with White to move and the number still 2.
TEST_F(GameHistory, TakeBacksReplayTheGame) {
  std::vector<std::string> after;  // position after each half-move
  after.push_back(Fen());
  for (const char* m : {"e4", "e5", "Nf3", "Nc6"}) {
    Play(m);
    after.push_back(Fen());
  }

  EXPECT_EQ(Output("undo"), "NOTICE: 59 moves to next time control\n");
  EXPECT_EQ(Fen(), after[3]);
  EXPECT_EQ(game.wtm, 0);
  EXPECT_EQ(shared->move_number, 2);
  Output("undo");
  EXPECT_EQ(Fen(), after[2]);
  EXPECT_EQ(game.wtm, 1);
  EXPECT_EQ(shared->move_number, 2);

  // "remove" takes back one move of each side.
  Output("remove");
  EXPECT_EQ(Fen(), after[0]);
  EXPECT_EQ(shared->move_number, 1);

  // The records behind the current move are still in the file.
  Output("reset 2");
  // "reset n" replays 2 * (n - 1) half-moves, so 2 leads to after[2] and 3 to after[4]. Going
  // forward to 3 works because taking moves back did not erase the records.
  EXPECT_EQ(Fen(), after[2]);
  Output("reset 3");
  EXPECT_EQ(Fen(), after[4]);
  EXPECT_EQ(shared->move_number, 3);
  EXPECT_EQ(game.wtm, 1);

  // "reset 0" only sets the move number.
  Output("reset 0");
  EXPECT_EQ(Fen(), after[4]);
  EXPECT_EQ(shared->move_number, 1);
  EXPECT_EQ(Output("reset"), "usage:  reset <movenumber>\n");
}

// With no move to take back, both commands must leave the board, the side and the number as they
// are; in particular the number must not fall below 1.
TEST_F(GameHistory, TakeBacksAtTheFirstMove) {
  std::string start = Fen();
  EXPECT_EQ(Output("undo"), "");
  EXPECT_EQ(Fen(), start);
  EXPECT_EQ(game.wtm, 1);
  EXPECT_EQ(shared->move_number, 1);
  Output("remove");
  EXPECT_EQ(Fen(), start);
  EXPECT_EQ(shared->move_number, 1);
  // Only the whole words take moves back.
  EXPECT_EQ(RunCaptured("und").result, kNotCommand);
  EXPECT_EQ(RunCaptured("rem").result, kNotCommand);
}

TEST_F(GameHistory, ReplayStopsAtAnIllegalRecord) {
  PlayAll({"e4", "e5"});
  std::string two = Fen();
  // Written straight into the file, because Play would refuse the illegal move.
  WriteHistoryRecord(2, 1, "Qxh7");
  shared->move_number = 3;
  // Move 3 asks for four half-moves, but the third record is illegal. The replay keeps the two
  // good ones and sets side and number to where it stopped: White to move in move 2.
  std::string out = Output("reset 3");
  EXPECT_NE(out.find("ERROR!  move Qxh7 is illegal\n"), std::string::npos) << out;
  EXPECT_EQ(Fen(), two);
  EXPECT_EQ(game.wtm, 1);
  EXPECT_EQ(shared->move_number, 2);
}

TEST_F(GameHistory, ReplayStopsWhereTheFileEnds) {
  Play("d4");
  // Eight half-moves are asked for and one is recorded. The end of the file stops the replay after
  // d4, with Black to move and the number still 1.
  Output("reset 5");
  EXPECT_EQ(Fen(), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq");
  EXPECT_EQ(game.wtm, 0);
  EXPECT_EQ(shared->move_number, 1);
}

TEST_F(GameHistory, SavegameLayout) {
  PlayAll({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7", "Re1", "b5", "Bb3",
           "d6", "c3", "O-O"});
  // From here relative file names land in the scratch directory. It is removed when the test
  // returns, also after a failed ASSERT.
  InScratchDirectory scratch;
  EXPECT_EQ(Output("savegame game.pgn"), "PGN save complete.\n");
  // The first move line ends after move 6 and keeps the blank behind b5. The result follows the
  // last move without a move number.
  EXPECT_EQ(ReadWholeFile(scratch.Path("game.pgn")),
            TagLines() +
                "\n"
                "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 \n"
                "7. Bb3 d6 8. c3 O-O *\n");
  // Without a file name the game goes to the console.
  std::string out = Output("savegame");
  EXPECT_NE(out.find("\n\n1. e4 e5 2. Nf3"), std::string::npos) << out;
  EXPECT_TRUE(EndsWith(out, "7. Bb3 d6 8. c3 O-O *\nPGN save complete.\n")) << out;
  // A directory cannot be opened for writing.
  ASSERT_EQ(mkdir(scratch.Path("sub").c_str(), 0700), 0);
  EXPECT_EQ(Output("savegame sub"), "unable to open sub for write.\n");
}

// The command split takes "/" for a blank; the file names of these rows keep
// their directories.
TEST_F(GameHistory, FileNamesWithDirectories) {
  PlayAll({"e4", "e5"});
  std::string directory = MakeScratchDirectory("paths");
  ASSERT_FALSE(directory.empty());
  ASSERT_EQ(mkdir((directory + "/sub").c_str(), 0700), 0);
  std::string game = directory + "/sub/game.pgn";
  EXPECT_EQ(Output("savegame " + game), "PGN save complete.\n");
  EXPECT_EQ(ReadWholeFile(game), TagLines() + "\n1. e4 e5 *\n");
  std::string position = directory + "/sub/pos.txt";
  // An equals sign separates the command from the file name as well as a blank does.
  EXPECT_EQ(Output("savepos=" + position), "FEN save complete.\n");
  EXPECT_EQ(ReadWholeFile(position),
            "setboard rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq\nexit\n");
  std::string missing = directory + "/none/pos.txt";
  EXPECT_EQ(Output("savepos " + missing), "unable to open " + missing + " for write.\n");
  EXPECT_EQ(Output("savegame " + missing), "unable to open " + missing + " for write.\n");
  std::system(("rm -rf '" + directory + "'").c_str());
}

// A set-up with Black to move fills White's move 1 with a pass, which keeps the records in step
// with move number and side. "history" shows that pass, while "savegame" leaves it out and starts
// with "1...".
TEST_F(GameHistory, SetupWithBlackToMove) {
  Output("setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
  EXPECT_EQ(game.wtm, 0);
  EXPECT_EQ(shared->move_number, 1);
  EXPECT_STREQ(game.start_fen, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
  PlayAll({"e5", "Nf3"});
  EXPECT_EQ(Output("history"),
            "    white       black\n"
            "  1  pass        e5        \n"
            "  2  Nf3         ...\n");
  std::string game = Output("savegame");
  EXPECT_NE(game.find("[Result \"*\"]\n"
                      "[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq\"]\n"
                      "[SetUp \"1\"]\n"
                      "\n"
                      "1... e5 2. Nf3 *\n"),
            std::string::npos)
      << game;
  // Taking moves back replays from the set-up position.
  Output("undo");
  // The e5 pawn has just moved two squares, yet no en passant square is written: no white pawn
  // stands where it could capture.
  EXPECT_EQ(Fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq");
  Output("undo");
  EXPECT_EQ(Fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
}

// Here start_fen is empty, but a game that Black begins still needs a FEN tag to be read
// correctly. The tag is made from the standard start and, unlike a stored set-up text, carries the
// en passant dash and the counters.
TEST_F(GameHistory, BlackFirstFromTheStandardStart) {
  EnterPassMove();
  Play("e5");
  std::string game = Output("savegame");
  EXPECT_NE(game.find("[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n"
                      "[SetUp \"1\"]\n\n1... e5 *\n"),
            std::string::npos)
      << game;
}

TEST_F(GameHistory, SaveposWritesASetboardLineThatReadsBack) {
  // The rows cover full, single and absent castling rights and en passant squares for both sides.
  // Each is already in the form "savepos" writes, so text and board can both be compared.
  const char* const fens[] = {
      kStart,
      kKiwipete,
      "4k3/8/8/8/8/8/8/4K2R w K",
      "r3k3/8/8/8/8/8/8/4K3 b q",
      "8/8/8/8/8/8/k1K5/8 b -",
      "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w -",
  };
  InScratchDirectory scratch;
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    Output(std::string("setboard ") + fen);
    EXPECT_STREQ(game.start_fen, fen);
    // A copy, because the set-ups below overwrite the root position.
    Position before = Root()->pos;
    PlyState state = Root()->ply_state[0];
    int side = game.wtm;
    EXPECT_EQ(Output("savepos pos.txt"), "FEN save complete.\n");
    std::string text = ReadWholeFile(scratch.Path("pos.txt"));
    EXPECT_EQ(text, std::string("setboard ") + fen + "\nexit\n");

    // The standard position goes in between, so the checks cannot pass on state left by the first
    // set-up.
    Output(std::string("setboard ") + kStart);
    // Feeds back the first line only; the file's second line is "exit".
    Output(text.substr(0, text.find('\n')));
    EXPECT_EQ(Root()->pos.hash_key, before.hash_key);
    EXPECT_EQ(std::memcmp(Root()->pos.board, before.board, 64), 0);
    EXPECT_EQ(Root()->ply_state[0].castle_white, state.castle_white);
    EXPECT_EQ(Root()->ply_state[0].castle_black, state.castle_black);
    EXPECT_EQ(Root()->ply_state[0].enpassant, state.enpassant);
    EXPECT_EQ(game.wtm, side);
  }
  // "savepos *" replaces the start text and prints nothing.
  Output(std::string("setboard ") + kKiwipete);
  // Emptied so that the text checked below can only come from "savepos *".
  game.start_fen[0] = '\0';
  EXPECT_EQ(Output("savepos *"), "");
  EXPECT_STREQ(game.start_fen, kKiwipete);
}

// A FEN typed without "setboard" is taken as a command too. The dash for en passant and the
// counters are accepted on input and do not appear in the text read back.
TEST_F(GameHistory, BareFenLinesSetUpPositions) {
  EXPECT_EQ(RunCaptured("8/8/8/8/8/8/k1K5/8 b - -").result, kCommandDone);
  EXPECT_EQ(Fen(), "8/8/8/8/8/8/k1K5/8 b -");
  // A pass stands for White's missing first move.
  char record[16];
  ReadHistoryRecord(0, record, sizeof record);
  EXPECT_STREQ(record, "pass");
  Output("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_EQ(Fen(), kKiwipete);
  EXPECT_EQ(game.wtm, 1);
}

// Each row must print its own messages and the fallback. The row without kings shows that checking
// goes on after the first error, since both kings are reported.
TEST_F(GameHistory, BadFenIsRefusedWithTheSetUpMessages) {
  const std::string fallback = "Illegal position, using normal initial chess position\n";
  struct Case {
    const char* line;
    std::vector<std::string> messages;
  } cases[] = {
      {"setboard 8/8/8/8/8/8/8/8 w - -",
       {"illegal position, no white king\n", "illegal position, no black king\n", fallback}},
      {"setboard 4k3/8/8/8/8/8/8/4R1K1 w - -", {"ERROR side not on move is in check!\n", fallback}},
      {"setboard rnbqkbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
       {"ERROR-- castling status does not match board position\n", fallback}},
      {"setboard 4k3/8/8/8/8/8/8/4K3 x - -", {"side to move is bad\n", fallback}},
      {"setboard 4k3/8/8/8/4P3/8/8/4K3 b - e4",
       {"enpassant status is bad (must be on 3rd/6th rank only.\n", fallback}},
      {"4k3/PPPPPPPP/P7/8/8/8/8/4K3 w - -", {"illegal position, too many white pawns\n", fallback}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Starts from a position unlike the standard one, so that finding kStart afterwards proves the
    // fallback took place.
    Output(std::string("setboard ") + kKiwipete);
    std::string out = Output(c.line);
    // Looks for each message anywhere in the output, so other text may stand around it.
    for (const std::string& m : c.messages) EXPECT_NE(out.find(m), std::string::npos) << out;
    EXPECT_EQ(Fen(), kStart);
    EXPECT_EQ(game.wtm, 1);
  }
  // An overfull rank leaves the previous position in place.
  Output(std::string("setboard ") + kKiwipete);
  EXPECT_EQ(Output("setboard ppppppppp/8/8/8/8/8/8/4K2k w - -"),
            "more than 8 squares on one rank\n");
  EXPECT_EQ(Fen(), kKiwipete);
}

// The ranks are reversed, the colours exchanged and the side to move changed: a white pawn on e2
// becomes a black one on e7. A second flip restores the position.
TEST_F(GameHistory, FlipMirrorsWithColoursExchanged) {
  Output("setboard 4k3/8/8/8/8/8/4P3/4K3 w - -");
  Output("flip");
  EXPECT_EQ(Fen(), "4k3/4p3/8/8/8/8/8/4K3 b -");
  Output("flip");
  EXPECT_EQ(Fen(), "4k3/8/8/8/8/8/4P3/4K3 w -");

  Output("setboard rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w Kq f6");
  Output("flip");
  // Rights change colour and keep their wing, so Kq becomes Qk, with White's right written first.
  // The en passant square f6 is mirrored to f3.
  EXPECT_EQ(Fen(), "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b Qk f3");

  // The mirrored tree has the same size.
  Output(std::string("setboard ") + kKiwipete);
  Output("flip");
  // rfind with position 0 tests only the start of the text, since the time behind it differs from
  // run to run.
  EXPECT_EQ(Output("perft 3").rfind("total moves=97862  time=", 0), 0u);
  EXPECT_EQ(shared->move_number, 1);
}

// Only the files are mirrored, so a pawn on b2 goes to g2 and the king from e1 to d1. Colours and
// the side to move stay.
TEST_F(GameHistory, FlopMirrorsLeftToRight) {
  Output("setboard 4k3/8/8/8/8/8/1P6/4K3 w - -");
  Output("flop");
  EXPECT_EQ(Fen(), "3k4/8/8/8/8/8/6P1/3K4 w -");
  // The rights and the en passant square no longer fit the board.
  Output("setboard rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  Output("flop");
  EXPECT_EQ(Fen(), "rnbkqbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBKQBNR b -");
}

// The board editor reads its lines from the input stream.
class BoardEditor : public GameHistory {
 protected:
  // Feeds the lines to "edit" through a temporary file and returns what was printed. The input
  // buffer is cleared before and after, so that no text passes between the editor and the commands
  // around it.
  std::string Edit(const std::string& lines) {
    FILE* file = std::tmpfile();
    std::fputs(lines.c_str(), file);
    // Writing left the position at the end of the file; without the rewind the editor would find
    // nothing to read.
    std::rewind(file);
    ClearInputBuffer();
    SetInputStream(file, kFromInputFile);
    std::string out = Output("edit");
    // The input may be back on stdin by now, and stdin itself must stay open.
    if (input_stream != stdin) std::fclose(input_stream);
    SetInputStream(stdin, kFromStandardInput);
    ClearInputBuffer();
    return out;
  }
};

// "#" empties the board and "c" changes the colour being placed. White has its king on e1 and
// rooks on a1 and h1, which gives KQ; Black has no rooks and gets no rights.
TEST_F(BoardEditor, PlacesPiecesAndInfersCastling) {
  std::string out =
      Edit("#\nKe1\nRa1\nRh1\nc\nke8\nPe9\nZq1\nxx\nqd8\ni1\nfoo\nlong\nPb7\nxb7\nend\n");
  // The whole output is compared, so the lines that are not named here must pass without a
  // message.
  EXPECT_EQ(out,
            "unrecognized square Pe9\n"
            "unrecognized square xx\n"
            "unrecognized piece long\n");
  // With a1 as square 0 the line "i1" works out to 8, which is a2, where the result has a black
  // pawn. The pawn put on b7 is gone again after "xb7".
  EXPECT_EQ(Fen(), "3qk3/8/8/8/8/8/p7/R3K2R w KQ");
  EXPECT_STREQ(game.start_fen, "3qk3/8/8/8/8/8/p7/R3K2R w KQ");
  EXPECT_EQ(shared->move_number, 1);
}

TEST_F(BoardEditor, FullBackRanks) {
  // Without "#" the editor starts from the current board, so ending at once keeps the position and
  // infers all four rights again.
  Edit("end\n");
  EXPECT_EQ(Fen(), kStart);
  // Exchanged knights: the ranks are full but not standard, so no rights.
  Edit("Nb8\nblack\nnb1\n.\n");
  // "black" changes the colour like "c", and "." ends the editor like "end". A piece put on an
  // occupied square replaces the one there.
  EXPECT_EQ(Fen(), "rNbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RnBQKBNR w -");
}

// The editor has no line for the side to move in these tests; Black was to move before and still
// is. A board without kings is illegal and leads to the fallback.
TEST_F(BoardEditor, SideToMoveStaysAndIllegalBoardsFallBack) {
  Output("setboard 4k3/8/8/8/8/8/8/4K3 b - -");
  Edit("Pd2\nend\n");
  EXPECT_EQ(Fen(), "4k3/8/8/8/8/8/3P4/4K3 b -");
  // The fallback is the game's initial position: here the standard one.
  game.start_fen[0] = '\0';
  std::string out = Edit("#\nend\n");
  EXPECT_NE(out.find("Illegal position, using normal initial chess position\n"), std::string::npos)
      << out;
  EXPECT_EQ(Fen(), kStart);
}

// The tags are globals shared with other tests, so the four that are changed here are saved and
// put back.
class PgnTags : public testing::Test {
 protected:
  void SetUp() override {
    Keep(pgn_event, kept[0]);
    Keep(pgn_round, kept[1]);
    Keep(pgn_white, kept[2]);
    Keep(pgn_black_elo, kept[3]);
  }
  void TearDown() override {
    Keep(kept[0], pgn_event);
    Keep(kept[1], pgn_round);
    Keep(kept[2], pgn_white);
    Keep(kept[3], pgn_black_elo);
  }
  // Copies the whole fixed-size array, so both arguments must have kPgnTagSize bytes. It serves
  // for saving and for restoring with the arguments exchanged.
  static void Keep(const char* from, char* to) { std::memcpy(to, from, kPgnTagSize); }
  char kept[4][kPgnTagSize];
};

// Event takes all the words and puts a blank behind each, which leaves one at the end. Round takes
// only the first word. Tag names must match in case, so "event" changes nothing.
TEST_F(PgnTags, ValuesAndTheirLimits) {
  Output("pgn Event Club Championship");
  EXPECT_STREQ(pgn_event, "Club Championship ");
  Output("pgn Round 3 extra");
  EXPECT_STREQ(pgn_round, "3");
  Output("pgn BlackElo 2400");
  EXPECT_STREQ(pgn_black_elo, "2400");
  Output("pgn event lower");
  EXPECT_STREQ(pgn_event, "Club Championship ");
  EXPECT_EQ(Output("pgn Event"), "usage:  pgn <tag> <value>\n");

  // Values stop at 127 characters.
  std::string line = "pgn White";
  // Forty words of nine letters and a blank make 400 characters, far more than a tag holds.
  for (int i = 0; i < 40; i++) line += " abcdefghi";
  Output(line);
  EXPECT_EQ(std::strlen(pgn_white), 127u);
  EXPECT_EQ(std::string(pgn_white, 10), "abcdefghi ");

  // The overlong White value must not have spilled into another tag.
  EXPECT_STREQ(pgn_event, "Club Championship ");
  EXPECT_EQ(Output("tags"), TagLines());
  EXPECT_NE(TagLines().find("[Round \"3\"]\n[White \"abcdefghi "), std::string::npos);
}

}  // namespace
