// Learning: the position.bin ring and its preload into the transposition
// table, the "learn", "store" and "import" commands, book learning into the
// learn values of book.bin and book.lrn, and the CAP import.
#include "book/learning.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "book/book.h"
#include "core/game.h"
#include "core/text.h"
#include "driver/command_output.h"
#include "driver/game.h"
#include "search/search.h"
#include "support/engine.h"

namespace {

// The FEN names e3 although no black pawn can capture there. The stored text is expected to drop
// that field, and the import test reads the shorter form and still expects the same key.
constexpr const char* kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
// The en passant field is left off here, so the CAP test appends " - " itself before the first
// operation.
constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq";

// Reads count bytes from offset at, lowest byte first, starting at the highest so that each step
// shifts the earlier ones up. The bytes 00 00 01 00 give 65536. The cast to unsigned char keeps a
// byte of 0x80 or more from being sign-extended over the upper bits. The caller must make sure
// that at + count lies within bytes.
uint64_t Little(const std::string& bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; i--)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The inverse of Little: 65535 in 4 bytes becomes ff ff 00 00. A negative header word has to be
// cast to uint32_t or be given as its bit pattern, and count may not exceed 8, the width of the
// value.
std::string LittleBytes(uint64_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; i++) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

SearchBlock* Root() {
  return shared->block[0];
}

// The text is read against the position that Root() holds at that moment, so SetUpFen must have
// run first, and side should be the value it returned.
Move ParseAt(const char* text, int side) {
  return ParseMoveText(Root(), text, 0, side, 1, 0);
}

// Every test works in a fresh book directory with the position-learning files
// opened as at start-up; whatever it changes of the game state is put back.
class LearningTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchDirectory("learning");
    ASSERT_FALSE(dir_.empty());
    // The old path has to be saved before the next line overwrites it, because TearDown copies it
    // back.
    CopyText(saved_book_path_, sizeof saved_book_path_, book_path);
    CopyText(book_path, sizeof book_path, dir_.c_str());
    // The table is allocated by the first test that needs it and then kept for the rest of the
    // process. Clearing it keeps entries of one test from answering probes in the next.
    if (transposition_table == nullptr) AllocateHashTable(65536);
    ClearHashTables();
    // The three learning switches are bits: 1 for book learning, 2 for position learning and 4 for
    // result learning. 7 turns them all on.
    modes.learning = 7;
    position_file = std::fopen(Path("position.bin").c_str(), "wb+");
    // An empty ring has count 0 and newest -1, both as little-endian 32-bit words. With -1 as the
    // newest slot, the first store lands in slot 0.
    const unsigned char empty[8] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    std::fwrite(empty, 1, sizeof empty, position_file);
    // The tests read the files by path through a second stream, which sees only what has left the
    // stdio buffer.
    std::fflush(position_file);
    position_learn_file = std::fopen(Path("position.lrn").c_str(), "a");
    // The word "position" on the first line is also how the import tests begin their position
    // files.
    std::fprintf(position_learn_file, "position\n");
    std::fflush(position_learn_file);
    CopyText(pgn_white, kPgnTagSize, "Tester");
    CopyText(pgn_black, kPgnTagSize, "Ostrak 20.14");
    // No moves out of book and a limit of 100 meet the conditions for storing and for preloading,
    // so a test changes them only to check the limits.
    shared->moves_out_of_book = 0;
    shared->time_limit = 100;
  }
  void TearDown() override {
    // The loop goes over pointers to the globals so that each can be set to null after closing.
    // Some may be null already: the plain fixture opens no book files, and a test may have closed
    // a stream itself.
    for (FILE** file :
         {&position_file, &position_learn_file, &book_file, &book_learn_file, &history_file}) {
      if (*file) std::fclose(*file);
      *file = nullptr;
    }
    CopyText(book_path, sizeof book_path, saved_book_path_);
    modes.learning = 7;
    // The "learn" command test moves the trigger to 50, while the cases of the store test are
    // built around 33 and -200.
    learning_trigger = 33;
    learning_cutoff = -200;
    engine_rating = opponent_rating = 2500;
    // Importing position text is expected to leave bit 0x80 clear; 0xcff has it set again.
    shared->display_mask = 0xcff;
    shared->moves_out_of_book = 0;
    shared->engine_wtm = 0;
    shared->move_number = 1;
    CopyText(pgn_white, kPgnTagSize, "unknown");
    CopyText(pgn_black, kPgnTagSize, "Ostrak 20.14");
    ClearHashTables();
    SetUpFen(kStart);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // The header words and entry i of position.bin as the file holds them.
  struct Ring {
    // Both words are signed, since newest is -1 in an empty ring. count stops at 65536, while
    // newest is the slot written last, from 0 to 65535.
    int32_t count, newest;
  };
  Ring ReadRing() {
    std::fflush(position_file);
    std::string bytes = ReadWholeFile(Path("position.bin"));
    return {static_cast<int32_t>(Little(bytes, 0, 4)), static_cast<int32_t>(Little(bytes, 4, 4))};
  }
  struct Entry {
    // The order matches the file: 8 bytes of data, then 8 bytes of key.
    uint64_t data, key;
  };
  Entry ReadEntry(int i) {
    std::fflush(position_file);
    std::string bytes = ReadWholeFile(Path("position.bin"));
    // The header takes 8 bytes and each entry 16, so entry 1 starts at byte 24.
    size_t at = 8 + 16 * static_cast<size_t>(i);
    // An entry the file does not reach comes back as zeros, so a missing entry fails the
    // comparison in the test instead of reading past the end.
    if (bytes.size() < at + 16) return {0, 0};
    return {Little(bytes, at, 8), Little(bytes, at + 8, 8)};
  }

  // Sets the search line of the root: pv[0] with its first move and depth.
  void SetLine(Move move, int depth) {
    // The moves of a line start at index 1, so a line of one move has pathl 1. The depth is
    // narrowed to 8 bits and must not exceed 255.
    Root()->pv[0].path[1] = move;
    Root()->pv[0].pathl = 1;
    Root()->pv[0].path_depth = static_cast<uint8_t>(depth);
  }

  std::string dir_;
  char saved_book_path_[128];
};

// ---------------------------------------------------------------------------
// Storing learned positions.

TEST_F(LearningTest, StoresOnlyWhenTheEvaluationFellEnough) {
  struct Case {
    // The fall is previous minus value. A store needs a fall of at least 33, a previous value of
    // at least -200 and at most ten moves out of book, and the rows fail one of these conditions
    // at a time.
    int previous, value, out_of_book;
    bool stored;
  } cases[] = {
      {10, -30, 0, true},      // a fall of 40
      {10, -20, 0, false},     // a fall of 30, below the trigger of 33
      {-210, -300, 0, false},  // the earlier value lies below the cutoff
      {-200, -233, 0, true},   // exactly at the cutoff and the trigger
      {10, -30, 10, true},     // ten moves out of book still count
      {10, -30, 11, false},    // eleven do not
  };
  int side = SetUpFen(kStart);
  SetLine(ParseAt("e4", side), 10);
  // The ring is not emptied between the cases, so the expected count runs 1, 1, 1, 2, 3, 3.
  // Storing the same position again adds another entry and does not replace the first.
  int expected = 0;
  for (const Case& c : cases) {
    shared->moves_out_of_book = c.out_of_book;
    StoreLearnedPosition(side, c.previous, c.value);
    expected += c.stored;
    EXPECT_EQ(ReadRing().count, expected) << c.previous << " then " << c.value;
  }
  modes.learning = 5;  // position learning off
  StoreLearnedPosition(side, 10, -30);
  // The values are those of the first case, which was stored, so only the cleared bit 2 can hold
  // this one back.
  EXPECT_EQ(ReadRing().count, expected);
}

TEST_F(LearningTest, EntryHoldsValueDraftMoveExactBoundAndTheBlackKeyInverted) {
  int side = SetUpFen(kAfterE4);
  // The side comes back as 0 for Black to move. The inverted key checked at the end depends on it,
  // so the test stops here if it differs.
  ASSERT_EQ(side, 0);
  Move reply = ParseAt("e5", side);
  SetLine(reply, 10);
  StoreLearnedPosition(side, 10, -30);
  Ring ring = ReadRing();
  EXPECT_EQ(ring.count, 1);
  EXPECT_EQ(ring.newest, 0);
  Entry e = ReadEntry(0);
  // The value sits in the low 17 bits with 65536 added, which keeps negative scores positive: -30
  // is held as 65506.
  EXPECT_EQ(e.data & 0x1ffff, static_cast<uint64_t>(-30 + 65536));
  EXPECT_EQ((e.data >> 17) & 0x7fff, 40u);  // 4 x depth 10
  // The move takes 21 bits from bit 32 on, directly above the 15 bits of the draft.
  EXPECT_EQ((e.data >> 32) & 0x1fffff, reply);
  EXPECT_EQ((e.data >> 59) & 3, 3u);  // exact
  EXPECT_EQ(e.data >> 61, 0u);        // age 0
  EXPECT_EQ((e.data >> 58) & 1, 0u);  // no mate threat
  // The board hash is complemented for Black, so the same board with White to move has a different
  // key.
  EXPECT_EQ(e.key, ~Root()->pos.hash_key);
}

TEST_F(LearningTest, TextEntryNamesPlayersPositionAndValues) {
  int side = SetUpFen(kAfterE4);
  Move reply = ParseAt("c5", side);
  SetLine(reply, 7);
  // A fall of 50 is over the trigger of 33. Depth 7 gives the draft 28 at the end of the text.
  StoreLearnedPosition(side, 50, 0);
  std::fflush(position_learn_file);
  std::string text = ReadWholeFile(Path("position.lrn"));
  // No en passant field: no black pawn can take on e3.
  std::string expected_tail = "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq\n{0 " +
                              std::to_string(reply) + " 28}\n";
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix. It stops before the date, which changes from day to day, and the tail is compared on
  // its own below.
  EXPECT_EQ(text.rfind("position\n[White \"Tester\"]\n[Black \"Ostrak 20.14\"]\n[Date \"", 0), 0u)
      << text;
  // Without this check a shorter text would make the unsigned subtraction below wrap around, and
  // substr would throw.
  ASSERT_GE(text.size(), expected_tail.size());
  EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail) << text;
}

TEST_F(LearningTest, EnPassantSquareWithoutCastlingRightsReadsBackAsWritten) {
  // The white pawn on e5 can take on d6, so here the en passant square must be kept. The "-" for
  // castling has to be written too, or d6 would move into the castling field when the line is read
  // back.
  int side = SetUpFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  // Move 0 stands for no move and is written as 0 in the text; depth 5 becomes the draft 20.
  SetLine(0, 5);
  StoreLearnedPosition(side, 0, -100);
  std::fflush(position_learn_file);
  std::string text = ReadWholeFile(Path("position.lrn"));
  EXPECT_NE(text.find("setboard 4k3/8/8/3pP3/8/8/8/4K3 w - d6\n{-100 0 20}\n"), std::string::npos)
      << text;
}

TEST_F(LearningTest, RingWrapsAfterItsLastSlot) {
  // A full ring whose newest entry is the last slot: the next store replaces
  // the oldest entry, slot 0, and the count stays at 65,536.
  std::fseek(position_file, 0, SEEK_SET);
  std::string header = LittleBytes(65536, 4) + LittleBytes(65535, 4);
  std::fwrite(header.data(), 1, header.size(), position_file);
  // Only the first and last slots get this filler. It shows whether a store has overwritten a slot
  // or left it alone.
  std::string old_entry(16, '\x5a');
  std::fwrite(old_entry.data(), 1, old_entry.size(), position_file);
  std::fseek(position_file, 8 + 16L * 65535, SEEK_SET);
  std::fwrite(old_entry.data(), 1, old_entry.size(), position_file);
  int side = SetUpFen(kStart);
  SetLine(ParseAt("d4", side), 3);
  StoreLearnedPosition(side, 100, 0);
  Ring ring = ReadRing();
  EXPECT_EQ(ring.count, 65536);
  EXPECT_EQ(ring.newest, 0);
  EXPECT_EQ(ReadEntry(0).key, Root()->pos.hash_key);
  // The previous newest entry must survive: the store moves on from slot 65535 to slot 0 and
  // touches no other slot.
  EXPECT_EQ(ReadEntry(65535).key, 0x5a5a5a5a5a5a5a5aULL);

  // One slot short of full: the store fills the last slot and the ring is full.
  std::fseek(position_file, 0, SEEK_SET);
  header = LittleBytes(65535, 4) + LittleBytes(65534, 4);
  std::fwrite(header.data(), 1, header.size(), position_file);
  StoreLearnedPosition(side, 100, 0);
  ring = ReadRing();
  EXPECT_EQ(ring.count, 65536);
  EXPECT_EQ(ring.newest, 65535);
  EXPECT_EQ(ReadEntry(65535).key, Root()->pos.hash_key);
}

// ---------------------------------------------------------------------------
// Preloading into the transposition table.

TEST_F(LearningTest, PreloadedPositionIsFoundByTheProbeForItsSideToMove) {
  int side = SetUpFen(kAfterE4);
  Move reply = ParseAt("e5", side);
  SetLine(reply, 10);
  StoreLearnedPosition(side, 10, -30);
  // With the table emptied after the store, a later hit can come only from position.bin.
  ClearHashTables();
  PreloadLearnedPositions();

  uint64_t key = TableKey(Root()->pos.hash_key, side);
  // The low bits of the side-dependent key select the bucket, and the preloaded entry is expected
  // in its first place.
  const TranspositionEntry& e0 =
      transposition_table[static_cast<uint32_t>(key) & hash_mask].entry[0];
  EXPECT_TRUE(HashEntryMatches(&e0, key));

  // threat starts at 1 so that the 0 expected below proves that the probe wrote it.
  int alpha = -100, threat = 1;
  // The probe asks for a draft of 40, just what depth 10 was stored with. The exact value -30
  // comes back through alpha, and the move through hash_move of the same ply.
  EXPECT_EQ(ProbeHashTable(Root(), 1, 40, side, &alpha, 100, &threat), kHashExact);
  EXPECT_EQ(alpha, -30);
  EXPECT_EQ(Root()->hash_move[1], reply);
  EXPECT_EQ(threat, 0);
  // The same board with the other side to move is another position.
  alpha = -100;
  EXPECT_EQ(ProbeHashTable(Root(), 1, 40, !side, &alpha, 100, &threat), kHashMiss);
}

TEST_F(LearningTest, PreloadNeedsASecondOfTimeAndTheOpening) {
  int side = SetUpFen(kAfterE4);
  SetLine(ParseAt("e5", side), 10);
  StoreLearnedPosition(side, 10, -30);
  struct Case {
    // The limit is in hundredths of a second: 99 is too short and 100 is enough. Nine moves out of
    // book still load and ten do not, one fewer than storing allows.
    int time_limit, out_of_book;
    bool loaded;
  } cases[] = {{99, 0, false}, {100, 0, true}, {100, 9, true}, {100, 10, false}};
  for (const Case& c : cases) {
    // The last case expects no hit after two cases that loaded the entry, so each case must start
    // from an empty table.
    ClearHashTables();
    shared->time_limit = c.time_limit;
    shared->moves_out_of_book = c.out_of_book;
    PreloadLearnedPositions();
    int alpha = -100, threat = 0;
    int result = ProbeHashTable(Root(), 1, 40, side, &alpha, 100, &threat);
    EXPECT_EQ(result == kHashExact, c.loaded) << c.time_limit << " " << c.out_of_book;
  }
}

// ---------------------------------------------------------------------------
// The commands.

TEST_F(LearningTest, LearnCommandSetsSwitchesAndLimits) {
  // 3 is 1 + 2, the book and position switches, so result learning is reported as disabled.
  EXPECT_EQ(Output("learn 3"),
            "book learning enabled\nresult learning disabled\nposition learning enabled\n");
  EXPECT_EQ(modes.learning, 3);
  EXPECT_EQ(Output("learn 4"),
            "book learning disabled\nresult learning enabled\nposition learning disabled\n");
  // Two arguments set the limits instead of the switches. They are given in pawns and kept in
  // hundredths, so 0.5 becomes 50 and -2 becomes -200.
  EXPECT_EQ(Output("learn 0.5 -2"), "learning trigger =    0.50\nlearning cutoff =   -2.00\n");
  EXPECT_EQ(learning_trigger, 50);
  EXPECT_EQ(learning_cutoff, -200);
  EXPECT_EQ(Output("learn"), "");
}

TEST_F(LearningTest, StoreCommandStoresTheValueWithFullDraftAndNoMove) {
  EXPECT_EQ(Output("store"), "usage:  store <value>\n");
  EXPECT_EQ(Output("store 32.01"), "ERROR.  -32 <= score <= 32 is an acceptable value\n");
  EXPECT_EQ(ReadRing().count, 0);

  // Learning is off and the game is 20 moves out of book, which would stop an ordinary store. The
  // command stores all the same and leaves the position bit, 2, turned on.
  modes.learning = 0;
  SetLine(ParseAt("e4", SetUpFen(kStart)), 9);
  shared->moves_out_of_book = 20;
  std::string text = Output("store -1.5");
  EXPECT_EQ(text, "learning position, wtm=1  value=-150\n");
  EXPECT_EQ(modes.learning, 2);
  ASSERT_EQ(ReadRing().count, 1);
  Entry e = ReadEntry(0);
  EXPECT_EQ(e.data & 0x1ffff, static_cast<uint64_t>(-150 + 65536));
  // 1020 is 4 x 255, with 255 the greatest depth that the 8-bit path_depth can hold.
  EXPECT_EQ((e.data >> 17) & 0x7fff, 1020u);
  EXPECT_EQ((e.data >> 32) & 0x1fffff, 0u);
  EXPECT_EQ(e.key, Root()->pos.hash_key);
  // The search line and the book count are back.
  EXPECT_EQ(Root()->pv[0].path_depth, 9);
  EXPECT_NE(Root()->pv[0].path[1], 0u);
  EXPECT_EQ(shared->moves_out_of_book, 20);
}

TEST_F(LearningTest, ImportRefusesTheEnginesOwnLearningFiles) {
  const std::string refusal =
      "ERROR  you must not import either book.lrn or position.lrn\n"
      "       if you really want to do this, first rename them to\n"
      "       another filename and import those files.\n";
  EXPECT_EQ(Output("import book.lrn"), refusal);
  EXPECT_EQ(Output("import position.lrn"), refusal);
  // The open position.lrn under its full name would feed itself.
  EXPECT_EQ(Output("import " + Path("position.lrn")), refusal);
  EXPECT_EQ(Output("import"), "usage:  import <filename> [clear]\n");
  EXPECT_EQ(Output("import " + Path("missing.txt")),
            "unable to open " + Path("missing.txt") + " for input\n");
}

TEST_F(LearningTest, ImportOfPositionLearningText) {
  WriteWholeFile(Path("positions.txt"),
                 "position\n"
                 "[White \"Alpha\"]\n[Black \"Beta\"]\n[Date \"2024.01.02\"]\n"
                 "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq\n"
                 "{-45 1234 36}\n"
                 "[White \"Gamma\"]\n[Black \"Delta\"]\n[Date \"2024.01.03\"]\n"
                 "setboard 4k3/8/8/3pP3/8/8/8/4K3 w - d6\n"
                 "{120 0 20}\n");
  RunCaptured("import " + Path("positions.txt"));
  EXPECT_EQ(shared->display_mask & 0x80, 0);
  Ring ring = ReadRing();
  EXPECT_EQ(ring.count, 2);
  EXPECT_EQ(ring.newest, 1);

  Entry first = ReadEntry(0), second = ReadEntry(1);
  // The text gives value, move, draft, while LearnedPositionData takes value, draft, move: {-45
  // 1234 36} becomes (-45, 36, 1234).
  EXPECT_EQ(first.data, LearnedPositionData(-45, 36, 1234));
  EXPECT_EQ(second.data, LearnedPositionData(120, 20, 0));
  SetUpFen(kAfterE4);
  EXPECT_EQ(first.key, ~Root()->pos.hash_key);
  SetUpFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  EXPECT_EQ(second.key, Root()->pos.hash_key);

  // Each position is appended to position.lrn with the names it came with.
  std::fflush(position_learn_file);
  std::string text = ReadWholeFile(Path("position.lrn"));
  EXPECT_NE(text.find("[White \"Alpha\"]\n[Black \"Beta\"]\n"), std::string::npos);
  EXPECT_NE(text.find("[White \"Gamma\"]\n[Black \"Delta\"]\n"), std::string::npos);
  EXPECT_NE(text.find("setboard 4k3/8/8/3pP3/8/8/8/4K3 w - d6\n{120 0 20}\n"), std::string::npos);
  // The names of the last entry stay in the player tags after a position import, whereas an import
  // of book lines puts the old names back.
  EXPECT_STREQ(pgn_white, "Gamma");
  EXPECT_STREQ(pgn_black, "Delta");

  // "clear" starts both files afresh before the import.
  RunCaptured("import " + Path("positions.txt") + " clear");
  // A count of 2 and not 4 shows that "clear" restarted the ring and did not add to it.
  EXPECT_EQ(ReadRing().count, 2);
  std::fflush(position_learn_file);
  text = ReadWholeFile(Path("position.lrn"));
  EXPECT_EQ(text.rfind("position\n[White \"Alpha\"]", 0), 0u) << text;
  // The first and last occurrence being the same means that no second copy of the entry was left
  // from the earlier import.
  EXPECT_EQ(text.find("Gamma"), text.rfind("Gamma"));
}

// ---------------------------------------------------------------------------
// Book learning: a book with two moves for White at the start and two replies
// to 1. e4, so that the game 1. e4 e5 2. Nf3 has choices at half-moves 0 and 1.

class BookLearningTest : public LearningTest {
 protected:
  // Builds a small book.bin by hand: an index of one 4-byte offset per slot, the clusters, and a
  // closing 4-byte word. It then opens the book and history files and replays 1. e4 e5 2. Nf3. The
  // base SetUp must run first, since it creates the directory all these files go into.
  void SetUp() override {
    LearningTest::SetUp();
    // Records are grouped by slot, so two positions that fall into the same slot would share one
    // cluster, as the file format requires.
    std::map<int, std::vector<BookRecord>> slots;
    auto add = [&](const char* fen, const std::vector<const char*>& moves) {
      int side = SetUpFen(fen);
      // The key of the position before the move selects the slot, while each record carries the
      // key of its move.
      uint64_t key = Root()->pos.hash_key;
      for (const char* text : moves) {
        // BookKeyOfMove is called for ply 1, so the state of the root is copied there before each
        // move.
        Root()->ply_state[1] = Root()->ply_state[0];
        Move move = ParseAt(text, side);
        BookRecord r{};
        uint64_t book_key = BookKeyOfMove(Root(), 1, move, side);
        r.key_low = static_cast<uint32_t>(book_key);
        r.key_high = static_cast<uint32_t>(book_key >> 32);
        r.status_played = 10;
        r.learn = 0.0f;
        r.cap = kNoCapScore;
        slots[BookSlot(key)].push_back(r);
      }
    };
    add(kStart, {"e4", "d4"});
    add(kAfterE4, {"e5", "c5"});
    std::string index, clusters;
    for (int slot = 0; slot < kBookSlots; slot++) {
      auto it = slots.find(slot);
      if (it == slots.end()) {
        // An offset with all bits set marks a slot without a cluster.
        index += LittleBytes(0xffffffffu, 4);
        continue;
      }
      // Offsets count from the start of the file, and the clusters begin at 0x20000. That holds
      // only while the index, kBookSlots x 4 bytes, is exactly that long.
      index += LittleBytes(0x20000 + clusters.size(), 4);
      // A cluster opens with its record count, followed by records of five 4-byte fields, 20 bytes
      // each.
      clusters += LittleBytes(it->second.size(), 4);
      for (const BookRecord& r : it->second) {
        uint32_t learn_bits;
        // The bits of the float are copied unchanged; a conversion to an integer would lose the
        // fraction.
        std::memcpy(&learn_bits, &r.learn, 4);
        clusters += LittleBytes(r.key_low, 4) + LittleBytes(r.key_high, 4) +
                    LittleBytes(r.status_played, 4) + LittleBytes(learn_bits, 4) +
                    LittleBytes(static_cast<uint32_t>(r.cap), 4);
      }
    }
    WriteWholeFile(Path("book.bin"), index + clusters + LittleBytes(0x0014000E, 4));
    // The learning code changes records in place, so the book is opened for update without being
    // truncated.
    book_file = std::fopen(Path("book.bin").c_str(), "rb+");
    book_learn_file = std::fopen(Path("book.lrn").c_str(), "a");
    history_file = std::fopen(Path("game.001").c_str(), "w+");
    SetUpFen(kStart);
    WriteHistoryRecord(1, 1, "e4");
    WriteHistoryRecord(1, 0, "e5");
    WriteHistoryRecord(2, 1, "Nf3");
    ReplayGameHistory();
    // These arrays are used from index 1 to 10, the number of moves out of book.
    for (int i = 1; i <= 10; i++) learn_values[i] = learn_depths[i] = 0;
  }

  // The record of move (text) of the position given by fen.
  BookRecord RecordOf(const char* fen, const char* text) {
    int side = SetUpFen(fen);
    Root()->ply_state[1] = Root()->ply_state[0];
    Move move = ParseAt(text, side);
    int count = ReadBookCluster(book_file, Root()->pos.hash_key, nullptr);
    int found = FindBookRecord(cluster_buffer, count, BookKeyOfMove(Root(), 1, move, side));
    // A fatal assertion cannot be used in a function that returns a value, so a missing record is
    // reported here and an empty one is returned.
    EXPECT_GE(found, 0) << text;
    return found >= 0 ? cluster_buffer[found] : BookRecord{};
  }

  // Returns the last line with its newline, or an empty string for an empty file. The search
  // starts before the final newline: in "ab\ncd\n" it starts at index 4, finds the newline at 2
  // and returns "cd\n".
  std::string LastLine(const std::string& name) {
    if (name == "book.lrn") std::fflush(book_learn_file);
    std::string text = ReadWholeFile(Path(name));
    size_t end = text.size() > 0 ? text.size() - 1 : 0;
    size_t start = text.rfind('\n', end > 0 ? end - 1 : 0);
    return text.substr(start == std::string::npos ? 0 : start + 1);
  }
};

TEST_F(BookLearningTest, LearnValueOfSearchValueDepthAndRatings) {
  struct Case {
    // At depth 10 the factor is 0.025 x 10, so 200 gives 50. For -100 the rating factor is 4 at a
    // difference of 199 and 6 at 200, giving -100 and -150. Differences of -1000 and -5000 give
    // the same 250, and 1000 at depth 30 gives 285 instead of 750, so large inputs are limited. A
    // negative depth gives 0 and does not reverse the sign.
    int value, depth, difference, negative, expected;
  } cases[] = {
      {200, 10, 0, 0, 50},      {200, 10, 1000, 0, 0},    {-200, 10, 1000, 1, -700},
      {100, 10, -1000, 0, 250}, {100, 10, -5000, 0, 250}, {1000, 30, 0, 0, 285},
      {-100, 10, 199, 1, -100}, {-100, 10, 200, 1, -150}, {100, -3, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalculateLearnValue(c.value, c.depth, c.difference, c.negative), c.expected)
        << c.value << " " << c.depth << " " << c.difference;
}

TEST_F(BookLearningTest, ResultLearningSharesTheValueOverTheChoices) {
  shared->moves_out_of_book = 2;
  shared->engine_wtm = 1;
  testing::internal::CaptureStdout();
  LearnBook(Root(), 100, 0, 1, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LearnBook() executed\n");
  EXPECT_EQ(modes.learning, 3);  // result learning ran once for this game
  // The game is back where it was: after 2. Nf3, Black to move.
  EXPECT_EQ(game.wtm, 0);
  // Square 21 is f3, counting from a1 as 0: 2 x 8 + 5.
  EXPECT_EQ(Root()->pos.board[21], kKnight);

  // The value 100 counts as 1.0. The later choice, e5, gets all of it and the earlier one, e4,
  // half. The moves not played keep 0.
  EXPECT_FLOAT_EQ(RecordOf(kStart, "e4").learn, 0.5f);
  EXPECT_FLOAT_EQ(RecordOf(kStart, "d4").learn, 0.0f);
  EXPECT_FLOAT_EQ(RecordOf(kAfterE4, "e5").learn, 1.0f);
  EXPECT_FLOAT_EQ(RecordOf(kAfterE4, "c5").learn, 0.0f);
  std::fflush(book_learn_file);
  std::string lrn = ReadWholeFile(Path("book.lrn"));
  EXPECT_EQ(lrn.rfind("[White \"Tester\"]\n[Black \"Ostrak 20.14\"]\n[Date \"", 0), 0u) << lrn;
  // The line stops at e5, the last move of the game that the book holds.
  EXPECT_EQ(LastLine("book.lrn"), " e4 e5 {100 0 0}\n");

  // A second run in the same game does nothing.
  LearnBook(Root(), -300, 0, 1, 2);
  EXPECT_FLOAT_EQ(RecordOf(kStart, "e4").learn, 0.5f);
}

TEST_F(BookLearningTest, BookLearningRecordsTenValuesThenLearnsAtTheEleventh) {
  shared->engine_wtm = 1;
  for (int n = 1; n <= 10; n++) {
    // Each call files its value and depth under the number of moves out of book.
    shared->moves_out_of_book = n;
    LearnBook(Root(), 10 * n, n, 0, 0);
    EXPECT_EQ(learn_values[n], 10 * n);
    EXPECT_EQ(learn_depths[n], n);
  }
  EXPECT_EQ(LastLine("book.lrn"), "");
  // Twelve moves out of book must not trigger learning, although ten values are waiting. The same
  // call at eleven does, and it turns off the book bit so that it happens once.
  shared->moves_out_of_book = 12;
  LearnBook(Root(), 0, 0, 0, 0);
  EXPECT_EQ(modes.learning & 1, 1);
  shared->moves_out_of_book = 11;
  LearnBook(Root(), 0, 0, 0, 0);
  EXPECT_EQ(modes.learning & 1, 0);
  // The values rose to their best, 100 at depth 10: 100 x 0.025 x 10.
  EXPECT_EQ(LastLine("book.lrn"), " e4 e5 {25 10 0}\n");
  EXPECT_FLOAT_EQ(RecordOf(kAfterE4, "e5").learn, 0.25f);
}

TEST_F(BookLearningTest, EndOfGameLearnsFromTheBestOrTheWorstValue) {
  struct Case {
    std::vector<int> values;
    std::string entry;
  } cases[] = {
      {{10, 20, 30}, " e4 e5 {9 13 0}\n"},       // 30 at depth 13
      {{30, 20, 10}, " e4 e5 {3 13 0}\n"},       // 10 at depth 13
      {{20, 40, 10, 40}, " e4 e5 {14 14 0}\n"},  // 40, deepest at 14
      {{20, 40, 10, 30}, " e4 e5 {3 13 0}\n"},   // 10
  };
  shared->engine_wtm = 1;
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.values.size(); i++) {
      learn_values[i + 1] = c.values[i];
      learn_depths[i + 1] = static_cast<int>(i) + 11;
    }
    // Learning turns its own switch off, so each case has to turn it on again.
    modes.learning = 7;
    shared->moves_out_of_book = static_cast<int>(c.values.size());
    ReplayGameHistory();
    LearnBook(Root(), 0, 0, 0, 1);
    EXPECT_EQ(LastLine("book.lrn"), c.entry);
  }
  // With the engine as Black the value is turned to White's view.
  shared->engine_wtm = 0;
  modes.learning = 7;
  shared->moves_out_of_book = 3;
  // Only the values are set anew; the depths 11, 12 and 13 remain from the last case, so 30 at
  // depth 13 gives 9 again, now with a minus sign.
  for (int i = 1; i <= 3; i++) learn_values[i] = 10 * i;
  LearnBook(Root(), 0, 0, 0, 1);
  EXPECT_EQ(LastLine("book.lrn"), " e4 e5 {-9 13 0}\n");
}

TEST_F(BookLearningTest, LearnValueUpdateAveragesWithTheOldValue) {
  int side = SetUpFen(kStart);
  Root()->ply_state[1] = Root()->ply_state[0];
  Move e4 = ParseAt("e4", side), d4 = ParseAt("d4", side);
  UpdateBookLearnValue(Root(), side, e4, 0.00005f);
  UpdateBookLearnValue(Root(), side, e4, 0.3f);  // the tiny old value counts as none
  EXPECT_FLOAT_EQ(RecordOf(kStart, "e4").learn, 0.3f);
  SetUpFen(kStart);
  Root()->ply_state[1] = Root()->ply_state[0];
  UpdateBookLearnValue(Root(), side, d4, 0.5f);
  // The mean of 0.5 and -0.5 is 0, whereas simply replacing the old value would leave -0.5.
  UpdateBookLearnValue(Root(), side, d4, -0.5f);
  EXPECT_FLOAT_EQ(RecordOf(kStart, "d4").learn, 0.0f);
}

TEST_F(BookLearningTest, ImportOfBookLearningReplaysTheLine) {
  WriteWholeFile(Path("learned.txt"),
                 "[White \"Alpha\"]\n[Black \"Beta\"]\n[Date \"2024.01.02\"]\n"
                 " e4 e5 {150 10 0}\n");
  // The game in progress: 1. e4 e5 2. Nf3, with its players, ratings and
  // switches.
  shared->move_number = 2;
  // These ratings, switches and counts differ from those of SetUp, so an import that reset them to
  // the defaults instead of restoring them would be noticed. Book learning is off in 6, and the
  // import must learn regardless.
  engine_rating = 2600;
  opponent_rating = 2400;
  modes.learning = 6;
  shared->moves_out_of_book = 3;
  learn_values[1] = 17;
  std::string text = Output("import " + Path("learned.txt"));
  EXPECT_EQ(text, "\nadded 1 learned book lines to book.bin\n");
  // The game is as it was: its moves, its position, its players, ratings,
  // learning switches and values.
  const char* moves[] = {"e4", "e5", "Nf3", ""};
  // The fourth record must read back empty, which shows that no imported move was left behind the
  // three of the game.
  for (int k = 0; k < 4; k++) {
    char record[16];
    ReadHistoryRecord(k, record, sizeof record);
    EXPECT_STREQ(record, moves[k]) << k;
  }
  EXPECT_EQ(shared->move_number, 2);
  EXPECT_EQ(game.wtm, 0);
  EXPECT_EQ(Root()->pos.board[21], kKnight);
  EXPECT_STREQ(pgn_white, "Tester");
  EXPECT_STREQ(pgn_black, "Ostrak 20.14");
  EXPECT_EQ(engine_rating, 2600);
  EXPECT_EQ(opponent_rating, 2400);
  EXPECT_EQ(modes.learning, 6);
  EXPECT_EQ(shared->moves_out_of_book, 3);
  EXPECT_EQ(learn_values[1], 17);
  // 150 counts as 1.5: e5 gets all of it and e4, one choice earlier, half.
  EXPECT_FLOAT_EQ(RecordOf(kStart, "e4").learn, 0.75f);
  EXPECT_FLOAT_EQ(RecordOf(kAfterE4, "e5").learn, 1.5f);
  EXPECT_EQ(LastLine("book.lrn"), " e4 e5 {150 10 0}\n");
  std::string lrn = ReadWholeFile(Path("book.lrn"));
  EXPECT_EQ(lrn.rfind("[White \"Alpha\"]\n[Black \"Beta\"]\n", 0), 0u) << lrn;
}

TEST_F(BookLearningTest, ImportOfCapScores) {
  // The first line names its move with pm; the second has only a pv, whose first move, c5,
  // receives the score. The third lacks acd, so d4 stays without a score, while the two lines
  // before it remain stored.
  WriteWholeFile(Path("cap.epd"), std::string(kStart) + " - acd 12; ce 35; pm e4;\n" + kAfterE4 +
                                      " acd 9; ce -20; pv c5 Nf3 d6;\n" + kStart +
                                      " - ce 50; pm d4;\n");
  std::string text = Output("import " + Path("cap.epd"));
  EXPECT_EQ(text, "\nERROR  CAP input line with no acd field\nline number 3\n");
  EXPECT_EQ(RecordOf(kStart, "e4").cap, 35);
  EXPECT_EQ(RecordOf(kAfterE4, "c5").cap, -20);
  EXPECT_EQ(RecordOf(kStart, "d4").cap, kNoCapScore);
  EXPECT_EQ(RecordOf(kAfterE4, "e5").cap, kNoCapScore);

  // An empty file with "clear" removes the old scores and adds none.
  WriteWholeFile(Path("clear.epd"), "");
  Output("import " + Path("clear.epd") + " clear");
  EXPECT_EQ(RecordOf(kStart, "e4").cap, kNoCapScore);
  EXPECT_EQ(RecordOf(kAfterE4, "c5").cap, kNoCapScore);
}

}  // namespace

TEST_F(LearningTest, DamagedRingHeaderTurnsPositionLearningOff) {
  struct Case {
    // The rows cover a count above 65536, a newest slot at or beyond the count, and negative
    // words. {0, 0} is damaged as well, since an empty ring must have newest -1.
    int32_t count, newest;
  } cases[] = {{65537, 3}, {5, 5}, {5, -1}, {0, 0}, {-1, -1}, {70000, 69999}};
  int side = SetUpFen(kStart);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.newest));
    modes.learning = 7;
    std::fclose(position_file);
    const std::string bytes = LittleBytes(static_cast<uint32_t>(c.count), 4) +
                              LittleBytes(static_cast<uint32_t>(c.newest), 4);
    WriteWholeFile(Path("position.bin"), bytes);
    position_file = std::fopen(Path("position.bin").c_str(), "rb+");
    if (position_learn_file == nullptr)
      position_learn_file = std::fopen(Path("position.lrn").c_str(), "a");
    const std::string text_before = ReadWholeFile(Path("position.lrn"));

    SetLine(ParseAt("e4", side), 10);
    testing::internal::CaptureStdout();
    StoreLearnedPosition(side, 10, -30);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("WARNING.  position.bin is damaged"), std::string::npos) << text;
    EXPECT_EQ(modes.learning & 2, 0);
    // Neither file may change: the header has to be checked before the entry or its text is
    // written.
    EXPECT_EQ(ReadWholeFile(Path("position.bin")), bytes);
    EXPECT_EQ(ReadWholeFile(Path("position.lrn")), text_before);
    // Off for the session: "store" learns nothing either.
    EXPECT_EQ(Output("store 1"), "");
    EXPECT_EQ(ReadWholeFile(Path("position.bin")), bytes);
    // The stream may have been closed and set to null when learning was turned off, but the next
    // pass begins by closing it and needs an open one.
    if (position_file == nullptr) position_file = std::fopen(Path("position.bin").c_str(), "rb+");
  }
}

TEST_F(LearningTest, EntryIsOnTheDiskBeforeTheHeaderCountsIt) {
  // A full ring whose next slot, the last, lies past the file-size limit:
  // the entry cannot be written, so the header stays as it was.
  std::fseek(position_file, 0, SEEK_SET);
  std::string header = LittleBytes(65536, 4) + LittleBytes(65534, 4);
  std::fwrite(header.data(), 1, header.size(), position_file);
  std::fflush(position_file);
  int side = SetUpFen(kStart);
  SetLine(ParseAt("d4", side), 3);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // The limit falls 8 bytes into the last slot, so only half of the 16-byte entry would fit.
  small.rlim_cur = 8 + 16 * 65535 + 8;
  // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
  // an error that the store can notice.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  StoreLearnedPosition(side, 100, 0);
  // The limit applies to the whole process, so it is lifted before any check that could end the
  // test early.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, previous);
  Ring ring = ReadRing();
  EXPECT_EQ(ring.count, 65536);
  EXPECT_EQ(ring.newest, 65534);
  // Without the limit the entry goes in, then the header.
  StoreLearnedPosition(side, 100, 0);
  ring = ReadRing();
  EXPECT_EQ(ring.newest, 65535);
  EXPECT_EQ(ReadEntry(65535).key, Root()->pos.hash_key);
}

TEST_F(LearningTest, ImportSkipsPositionsThatDoNotParse) {
  WriteWholeFile(Path("positions.txt"),
                 "position\n"
                 "[White \"A\"]\n[Black \"B\"]\n[Date \"2024.01.02\"]\n"
                 "board rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq\n"
                 "{-45 1234 36}\n"
                 "[White \"C\"]\n[Black \"D\"]\n[Date \"2024.01.03\"]\n"
                 "setboard 4k3/8/8/8/8/8/8/4K3 x - -\n"
                 "{10 0 20}\n"
                 "[White \"E\"]\n[Black \"F\"]\n[Date \"2024.01.04\"]\n"
                 "setboard 4k3/8/8/3pP3/8/8/8/4K3 w - d6\n"
                 "{120 0 20}\n");
  std::string text = Output("import " + Path("positions.txt"));
  EXPECT_NE(text.find("ERROR.  missing setboard command in file.\nposition at line 5 skipped.\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("position at line 10 skipped.\n"), std::string::npos) << text;
  Ring ring = ReadRing();
  ASSERT_EQ(ring.count, 1);
  SetUpFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  EXPECT_EQ(ReadEntry(0).key, Root()->pos.hash_key);
  EXPECT_EQ(ReadEntry(0).data, LearnedPositionData(120, 20, 0));
  std::fflush(position_learn_file);
  std::string lrn = ReadWholeFile(Path("position.lrn"));
  EXPECT_EQ(lrn.find("-45"), std::string::npos) << lrn;
  EXPECT_EQ(lrn.find("{10 0 20}"), std::string::npos) << lrn;
}

TEST_F(BookLearningTest, ImportsSaySoWhenBookBinCannotBeWritten) {
  WriteWholeFile(Path("cap.epd"), std::string(kStart) + " - acd 12; ce 35; pm e4;\n");
  WriteWholeFile(Path("learned.txt"),
                 "[White \"Alpha\"]\n[Black \"Beta\"]\n[Date \"2024.01.02\"]\n"
                 " e4 e5 {150 10 0}\n");
  // This copy is compared after each pass, to show that a refused import, even with "clear",
  // leaves every byte of the book as it was.
  const std::string book = ReadWholeFile(Path("book.bin"));
  struct Case {
    const char* why;
    const char* mode;  // null: no book.bin open
  } cases[] = {{"is not open", nullptr}, {"is open for reading only", "rb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The first pass closes the stream from SetUp and leaves null, so the second pass has nothing
    // to close.
    if (book_file) std::fclose(book_file);
    book_file = c.mode ? std::fopen(Path("book.bin").c_str(), c.mode) : nullptr;
    EXPECT_EQ(Output("import " + Path("cap.epd")),
              std::string("ERROR.  book.bin ") + c.why + ", no CAP scores can be stored.\n");
    EXPECT_EQ(Output("import " + Path("cap.epd") + " clear"),
              std::string("ERROR.  book.bin ") + c.why + ", no CAP scores can be stored.\n");
    std::string text = Output("import " + Path("learned.txt") + " clear");
    EXPECT_NE(text.find(std::string("ERROR.  book.bin ") + c.why +
                        ", its learned values cannot be cleared.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(ReadWholeFile(Path("book.bin")), book);
  }
  book_file = std::fopen(Path("book.bin").c_str(), "rb+");
}
