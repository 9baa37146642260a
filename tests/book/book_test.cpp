// Opening books: the file layout written by book creation, record input and
// output, the merge of sort runs, the book move choice and the book commands.
#include "book/book.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/command_output.h"
#include "platform/platform.h"
#include "position/init.h"
#include "search/search.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

uint32_t Word(const std::string& bytes, size_t at) {
  return UnpackLittleEndian32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

SearchBlock* Root() {
  return shared->block[0];
}

// The legal move of a SAN text for the side at ply of the root block.
Move MoveOf(const char* text, int ply, int side) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  return ParseMoveText(Root(), buffer, ply, side, 1, 0);
}

// Sets up the game position reached by the moves from the start, as the main
// loop holds it before a search; returns the side to move.
int SetUpGame(const std::vector<const char*>& line) {
  SearchBlock* b = Root();
  int side = SetUpFen(kStartFen);
  b->rep_index = 0;
  b->repetition_list[0] = b->pos.hash_key;
  for (const char* text : line) {
    Move m = MoveOf(text, 0, side);
    EXPECT_NE(m, 0u) << text;
    ApplyGameMove(b, m, side);
    side = !side;
  }
  game.wtm = side;
  b->ply_state[1] = b->ply_state[0];
  b->last[1] = b->last[2] = b->move_list;
  b->curmv[0] = 0;
  b->pv[1] = PrincipalVariation{};
  return side;
}

// Records of the cluster of the block's position in the book file.
std::vector<BookRecord> ClusterOf(FILE* file) {
  int n = ReadBookCluster(file, Root()->pos.hash_key, nullptr);
  return std::vector<BookRecord>(cluster_buffer, cluster_buffer + n);
}

// The record of a move (SAN) from the block's position at ply 1, or null.
const BookRecord* RecordOf(const std::vector<BookRecord>& cluster, const char* san, int side) {
  Move m = MoveOf(san, 1, side);
  if (m == 0) return nullptr;
  int found = FindBookRecord(cluster.data(), static_cast<int>(cluster.size()),
                             BookKeyOfMove(Root(), 1, m, side));
  return found >= 0 ? &cluster[found] : nullptr;
}

// Every test runs in a scratch working directory, where book creation writes.
class BookTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!transposition_table) AllocateHashTable(65536);
    ClearHashTables();
  }

  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    home_ = here;
    dir_ = MakeScratchDirectory("book");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    CopyText(book_path, sizeof book_path, dir_.c_str());
    book_file = start_book_file = books_file = computer_book_file = nullptr;
    shared->moves_out_of_book = 0;
    shared->puzzling = 0;
    shared->book_search = 0;
    modes.tournament_mode = 0;
    book_random = 1;
    book_width = 5;
    book_accept_mask = ~3;
    book_reject_mask = 3;
    show_book = 0;
  }

  void TearDown() override {
    if (start_book_file && start_book_file != books_file && start_book_file != computer_book_file &&
        start_book_file != book_file)
      std::fclose(start_book_file);
    start_book_file = nullptr;
    for (FILE** f : {&book_file, &books_file, &computer_book_file}) {
      if (*f) std::fclose(*f);
      *f = nullptr;
    }
    ASSERT_EQ(chdir(home_.c_str()), 0);
    CopyText(book_path, sizeof book_path, ".");
    SetUpGame({});
  }

  // Runs a book creation line; returns what it printed.
  std::string Create(const std::string& line) {
    std::string text = Output(line);
    return text;
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Opens a book made here for reading as the main or the start book.
  FILE* Open(const std::string& name) { return std::fopen(Path(name).c_str(), "rb"); }

  std::string home_, dir_;
};

// ---------------------------------------------------------------------------
// Records and marks.

TEST(BookRecords, AreWrittenLittleEndianAndReadBack) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  BookRecord out[2] = {{0x04030201u, 0x08070605u, 0x8a000003u, -1.5f, kNoCapScore},
                       {0xdeadbeefu, 0x01234567u, 0x40000064u, 0.25f, 120}};
  EXPECT_EQ(WriteBookEntries(file, 2, out), 2);
  std::rewind(file);
  unsigned char bytes[40];
  ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, file), sizeof bytes);
  const unsigned char first[20] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x03, 0x00,
                                   0x00, 0x8a, 0x00, 0x00, 0xc0, 0xbf, 0x00, 0x00, 0xff, 0xff};
  EXPECT_EQ(std::memcmp(bytes, first, 20), 0);
  std::rewind(file);
  BookRecord in[2];
  EXPECT_EQ(ReadBookEntries(file, 2, in), 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(in[i].key_low, out[i].key_low);
    EXPECT_EQ(in[i].key_high, out[i].key_high);
    EXPECT_EQ(in[i].status_played, out[i].status_played);
    EXPECT_EQ(in[i].learn, out[i].learn);
    EXPECT_EQ(in[i].cap, out[i].cap);
  }
  EXPECT_EQ(BookStatus(in[0]), 0x8a);
  EXPECT_EQ(BookPlayed(in[0]), 3);
  // A short read returns only the whole records that arrived.
  std::rewind(file);
  EXPECT_EQ(ReadBookEntries(file, 5, in), 2);
  EXPECT_EQ(ReadBookEntries(file, 0, in), 0);
  std::fclose(file);

  const unsigned char* p = PackLittleEndian64(0x0102030405060708ull);
  const unsigned char expected[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(p, expected, 8), 0);
}

TEST(BookRecords, AnnotationMarks) {
  struct Case {
    const char* text;
    int marks;
  } cases[] = {{"??", 0x01}, {"?", 0x02},   {"=", 0x04},   {"!", 0x08}, {"!!", 0x10}, {"?!", 0x0a},
               {"!?", 0x0a}, {"???", 0x03}, {"!!!", 0x18}, {"abc", 0},  {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseAnnotationMarks(c.text), c.marks) << c.text;
}

TEST(BookRecords, BookKeyOfTheFirstMove) {
  // The start position's key and the White side key are fixed by the key
  // generator; the key's top half belongs to the position before the move.
  SetUpGame({});
  ASSERT_EQ(Root()->pos.hash_key, 0xa2d19e4cee45ca9eull);
  ASSERT_EQ(book_side_key[1], 0x8fdc91ee2d536ce9ull);
  Move e4 = MoveOf("e4", 1, 1);
  ApplyMove(Root(), 1, e4, 1);
  uint64_t after = Root()->pos.hash_key;
  RetractMove(Root(), 1, e4, 1);
  uint64_t key = BookKeyOfMove(Root(), 1, e4, 1);
  EXPECT_EQ(static_cast<uint32_t>(key), static_cast<uint32_t>(after ^ book_side_key[1]));
  EXPECT_EQ(key >> 48, 0xa2d1u);
  EXPECT_EQ((key >> 32) & 0xffff, ((after ^ book_side_key[1]) >> 32) & 0xffff);
  EXPECT_EQ(BookSlot(Root()->pos.hash_key), 0xa2d19e4c >> 17);
  EXPECT_EQ(BookSlot(key), BookSlot(Root()->pos.hash_key));
}

// ---------------------------------------------------------------------------
// Sort runs and their merge.

TEST_F(BookTest, SortRunsMergeInKeyOrder) {
  auto rec = [](uint32_t high, uint32_t low, int tag) {
    return BookSortRecord{low, high, static_cast<uint8_t>(tag), 0};
  };
  // The high word decides first, and both words compare unsigned.
  BookSortRecord low_high = rec(1, 9, 0), higher = rec(2, 0, 0);
  EXPECT_LT(CompareSortEntries(&low_high, &higher), 0);
  BookSortRecord big = rec(0x80000000u, 0, 0), small = rec(1, 0, 0);
  EXPECT_GT(CompareSortEntries(&big, &small), 0);
  BookSortRecord big_low = rec(1, 0x80000000u, 0);
  EXPECT_GT(CompareSortEntries(&big_low, &small), 0);
  EXPECT_EQ(CompareSortEntries(&small, &small), 0);

  // Run 1 and run 2 share the key (5, 5); the merge takes run 1's first.
  std::vector<BookSortRecord> run1 = {rec(9, 1, 1), rec(5, 5, 1), rec(1, 2, 1)};
  std::vector<BookSortRecord> run2 = {rec(5, 5, 2), rec(0, 7, 2)};
  std::vector<BookSortRecord> run3 = {rec(7, 0, 3)};
  ASSERT_EQ(WriteSortRun(run1.data(), 3, 1), 1);
  ASSERT_EQ(WriteSortRun(run2.data(), 2, 2), 1);
  ASSERT_EQ(WriteSortRun(run3.data(), 1, 3), 1);
  EXPECT_EQ(ReadWholeFile(Path("sort.1")).size(), 30u);

  std::vector<std::pair<uint64_t, int>> merged;
  BookSortRecord r;
  for (int more = MergeNextSortEntry(3, 1, &r); more; more = MergeNextSortEntry(3, 0, &r))
    merged.push_back({uint64_t{r.key_high} << 32 | r.key_low, r.status});
  EXPECT_EQ(r.key_low, 0u);
  EXPECT_EQ(r.key_high, 0u);
  std::vector<std::pair<uint64_t, int>> expected = {
      {7, 2},          {1ull << 32 | 2, 1}, {5ull << 32 | 5, 1}, {5ull << 32 | 5, 2},
      {7ull << 32, 3}, {9ull << 32 | 1, 1}};
  EXPECT_EQ(merged, expected);
}

// ---------------------------------------------------------------------------
// Book creation.

TEST_F(BookTest, CreatedBookHasTheFileLayout) {
  std::string text = Create("mybook create " + TestDataPath("book_games.pgn") + " 6");
  EXPECT_NE(text.find("parsed 26 moves (5 games).\n"), std::string::npos) << text;
  EXPECT_NE(text.find("found 1 errors during parsing.\n"), std::string::npos);
  EXPECT_NE(text.find("ERROR!  move 2: Ke3 is illegal (line 29)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("discarded 0 moves (maxply=6).\n"), std::string::npos);
  EXPECT_NE(text.find("book contains 20 unique positions.\n"), std::string::npos);
  EXPECT_NE(text.find("deepest book line was 6 plies.\n"), std::string::npos);
  EXPECT_FALSE(FileExists(Path("sort.1")));
  // "mybook" gets ".bin" and, lacking "book.bin" in its name, is a start book.
  // It is not taken as the main book: there is no book.bin to open yet.
  ASSERT_TRUE(FileExists(Path("mybook.bin")));
  EXPECT_EQ(book_file, nullptr);

  Create("book.bin create " + TestDataPath("book_games.pgn") + " 6");
  std::string bytes = ReadWholeFile(Path("book.bin"));
  ASSERT_GT(bytes.size(), 0x20008u);
  // The version word 20.14, least significant byte first.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x0e\x00\x14\x00", 4));

  // Index entries point at consecutive clusters in slot order; the clusters
  // fill the file up to the version word.
  size_t expected_offset = 0x20000;
  int clusters = 0, records = 0;
  for (int slot = 0; slot < kBookSlots; slot++) {
    int32_t entry = static_cast<int32_t>(Word(bytes, 4 * slot));
    if (entry <= 0) {
      EXPECT_EQ(entry, -1);
      continue;
    }
    EXPECT_EQ(static_cast<size_t>(entry), expected_offset) << slot;
    int count = static_cast<int>(Word(bytes, entry));
    for (int i = 0; i < count; i++) {
      // Every record of the cluster belongs to the slot; none has a learned
      // value or a CAP score yet.
      size_t at = entry + 4 + 20 * i;
      EXPECT_EQ(static_cast<int>(Word(bytes, at + 4) >> 17), slot);
      EXPECT_EQ(Word(bytes, at + 12), 0u);
      EXPECT_EQ(static_cast<int32_t>(Word(bytes, at + 16)), kNoCapScore);
    }
    expected_offset = entry + 4 + 20 * count;
    clusters++;
    records += count;
  }
  EXPECT_EQ(records, 20);
  EXPECT_LE(clusters, 17);
  EXPECT_EQ(expected_offset + 4, bytes.size());

  // Played counts and result bits.
  FILE* book = Open("book.bin");
  ASSERT_NE(book, nullptr);
  SetUpGame({});
  std::vector<BookRecord> start = ClusterOf(book);
  ASSERT_EQ(start.size(), 2u);
  const BookRecord* e4 = RecordOf(start, "e4", 1);
  const BookRecord* d4 = RecordOf(start, "d4", 1);
  ASSERT_TRUE(e4 && d4);
  EXPECT_EQ(BookPlayed(*e4), 4);
  EXPECT_EQ(BookStatus(*e4), kBookWhiteWon | kBookBlackWon);
  EXPECT_EQ(BookPlayed(*d4), 1);
  EXPECT_EQ(BookStatus(*d4), kBookDrawn);
  EXPECT_EQ(RecordOf(start, "Nf3", 1), nullptr);

  SetUpGame({"e4"});
  std::vector<BookRecord> after_e4 = ClusterOf(book);
  ASSERT_EQ(after_e4.size(), 2u);
  const BookRecord* c5 = RecordOf(after_e4, "c5", 0);
  ASSERT_NE(c5, nullptr);
  // "!?" marks a mistake and a good move; the game's result was "*".
  EXPECT_EQ(BookStatus(*c5), kBookMistake | kBookGood | kBookWhiteWon | kBookBlackWon);
  EXPECT_EQ(BookPlayed(*RecordOf(after_e4, "e5", 0)), 3);

  SetUpGame({"d4", "d5"});
  std::vector<BookRecord> after_d5 = ClusterOf(book);
  const BookRecord* c4 = RecordOf(after_d5, "c4", 1);
  ASSERT_NE(c4, nullptr);
  EXPECT_EQ(BookStatus(*c4), kBookGood | kBookDrawn);
  std::fclose(book);
}

TEST_F(BookTest, KeysAreThePositionKeysWithTheSideKey) {
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  FILE* book = Open("book.bin");
  ASSERT_NE(book, nullptr);
  // Along game 2, every move's record carries the keys of the positions
  // before and after it combined with the mover's side key.
  const char* line[] = {"e4", "e5", "Nf3", "Nf6", "Nxe5", "d6"};
  std::vector<const char*> played;
  for (const char* san : line) {
    int side = SetUpGame(played);
    uint64_t before = Root()->pos.hash_key;
    Move m = MoveOf(san, 1, side);
    ApplyMove(Root(), 1, m, side);
    uint64_t after = Root()->pos.hash_key;
    RetractMove(Root(), 1, m, side);
    std::vector<BookRecord> cluster = ClusterOf(book);
    const BookRecord* r = RecordOf(cluster, san, side);
    ASSERT_NE(r, nullptr) << san;
    uint64_t mixed = after ^ book_side_key[side];
    EXPECT_EQ(r->key_low, static_cast<uint32_t>(mixed)) << san;
    EXPECT_EQ(r->key_high >> 16, before >> 48) << san;
    EXPECT_EQ(r->key_high & 0xffff, (mixed >> 32) & 0xffff) << san;
    played.push_back(san);
  }
  std::fclose(book);
}

TEST_F(BookTest, MaxplyMinplayAndWinLoseDiscardMoves) {
  struct Case {
    const char* arguments;
    const char* lines[3];
    int unique;
  } cases[] = {
      // Two plies of every game: e4 e5, e4 e5, d4 d5, e4 c5, e4 e5.
      {" 2",
       {"parsed 10 moves (5 games).\n", "discarded 18 moves (maxply=2).\n",
        "found 0 errors during parsing.\n"},
       5},
      // Only e4 (4 games) and e5 (3) are played twice or more.
      {" 2 2",
       {"discarded 3 moves (minplayed=2).\n", "deepest book line was 2 plies.\n",
        "longest cluster of moves was 1.\n"},
       2},
      // e5 was lost twice for one win by Black: 2 x 0.6 > 1.
      {" 2 0 60",
       {"discarded 1 moves (win/lose=60.0%).\n", "discarded 0 moves (minplayed=0).\n",
        "parsed 10 moves (5 games).\n"},
       4},
      {" 2 0 50", {"discarded 0 moves (win/lose=50.0%).\n", "", ""}, 5},
  };
  for (const Case& c : cases) {
    std::string text = Create("book create " + TestDataPath("book_games.pgn") + c.arguments);
    SCOPED_TRACE(c.arguments);
    for (const char* line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << text;
    char unique[64];
    std::snprintf(unique, sizeof unique, "book contains %d unique positions.\n", c.unique);
    EXPECT_NE(text.find(unique), std::string::npos) << text;
  }
}

TEST_F(BookTest, StartBookKeepsPlayPercentages) {
  std::string text = Create("books create " + TestDataPath("book_start.pgn") + " 10");
  EXPECT_NE(text.find("book contains 2 unique positions.\n"), std::string::npos) << text;
  FILE* book = Open("books.bin");
  ASSERT_NE(book, nullptr);
  SetUpGame({});
  std::vector<BookRecord> start = ClusterOf(book);
  ASSERT_EQ(start.size(), 2u);
  EXPECT_EQ(BookPlayed(*RecordOf(start, "e4", 1)), 60);
  EXPECT_EQ(BookPlayed(*RecordOf(start, "d4", 1)), 30);
  std::fclose(book);
}

TEST_F(BookTest, CreationFailures) {
  std::string text = Create("book create " + Path("missing.pgn") + " 6");
  EXPECT_NE(text.find("file " + Path("missing.pgn") + " does not exist.\n"), std::string::npos);
  EXPECT_EQ(Output("book create x.pgn"),
            "usage:  <binfile> create <pgn-filename> maxply [minplay] [win/lose %]\n");
  // A file without a move is refused; an earlier book of that name stays.
  WriteWholeFile(Path("empty.pgn"), "[Event \"none\"]\n");
  WriteWholeFile(Path("book.bin"), "old");
  text = Create("book create " + Path("empty.pgn") + " 6");
  EXPECT_NE(text.find("ERROR - empty input PGN file\n"), std::string::npos) << text;
  EXPECT_EQ(ReadWholeFile(Path("book.bin")), "old");
  EXPECT_EQ(book_file, nullptr);
}

// ---------------------------------------------------------------------------
// Book move choice.

TEST_F(BookTest, OffersBookMovesOnlyInTheBook) {
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  ASSERT_NE(book_file, nullptr);

  int side = SetUpGame({});
  testing::internal::CaptureStdout();
  int found = Book(Root(), side, 0);
  std::string text = testing::internal::GetCapturedStdout();
  // d4 was only drawn, so only e4 stays; its most played answer is e5.
  ASSERT_EQ(found, 1) << text;
  EXPECT_EQ(Root()->pv[1].path[1], MoveOf("e4", 1, 1));
  EXPECT_EQ(Root()->pv[1].pathl, 2);
  EXPECT_EQ(Root()->pv[1].path_depth, 0);
  EXPECT_EQ(Root()->pv[1].path[2], [] {
    ApplyMove(Root(), 1, MoveOf("e4", 1, 1), 1);
    Move e5 = MoveOf("e5", 2, 0);
    RetractMove(Root(), 1, MoveOf("e4", 1, 1), 1);
    return e5;
  }());
  EXPECT_NE(text.find("               book moves {e4}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("               book   0.0s     80%    e4 e5\n"), std::string::npos) << text;
  EXPECT_STREQ(shared->report_text, "book moves (e4 80%)\n");

  // Black after 1. e4: c5 carries "?", so e5 is played.
  side = SetUpGame({"e4"});
  testing::internal::CaptureStdout();
  found = Book(Root(), side, 0);
  text = testing::internal::GetCapturedStdout();
  ASSERT_EQ(found, 1);
  EXPECT_EQ(Root()->pv[1].path[1], MoveOf("e5", 1, 0));

  // Seven moves out of book end the book; six do not.
  SetUpGame({});
  shared->moves_out_of_book = 7;
  EXPECT_EQ(Book(Root(), 1, 0), 0);
  shared->moves_out_of_book = 6;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Book(Root(), 1, 0), 1);
  testing::internal::GetCapturedStdout();
  shared->moves_out_of_book = 0;

  // Positions the book does not hold.
  for (auto line : {std::vector<const char*>{"a3"}, {"e4", "e5", "Ke2"}, {"d4", "Nf6"}}) {
    side = SetUpGame(line);
    EXPECT_EQ(Book(Root(), side, 0), 0) << line.back();
  }

  // A root move that repeats a game position keeps the book shut.
  side = SetUpGame({});
  Move e4 = MoveOf("e4", 1, 1);
  ApplyMove(Root(), 1, e4, 1);
  uint64_t after_e4 = Root()->pos.hash_key;
  RetractMove(Root(), 1, e4, 1);
  Root()->repetition_list[0] = after_e4;
  Root()->rep_index = 1;
  Root()->repetition_list[1] = Root()->pos.hash_key;
  EXPECT_EQ(Book(Root(), 1, 0), 0);

  // Without book.bin there are no book moves.
  SetUpGame({});
  std::fclose(book_file);
  book_file = nullptr;
  EXPECT_EQ(Book(Root(), 1, 0), 0);
}

TEST_F(BookTest, GoodMoveIsPlayedWithoutSearch) {
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  book_random = 0;
  int side = SetUpGame({"d4", "d5"});
  testing::internal::CaptureStdout();
  int found = Book(Root(), side, 0);
  std::string text = testing::internal::GetCapturedStdout();
  ASSERT_EQ(found, 1) << text;
  EXPECT_EQ(Root()->pv[1].path[1], MoveOf("c4", 1, 1));
  EXPECT_EQ(Root()->pv[1].pathl, 1);
  EXPECT_EQ(text.find("depth"), std::string::npos) << text;
}

TEST_F(BookTest, SearchChoosesAmongTheCandidates) {
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  book_random = 0;
  limits.search_depth_limit = 2;
  game.last_pv = PrincipalVariation{};
  // After 1. e4 e5 2. Nf3 Black's Nc6 was only played in a game Black lost,
  // so Nf6 is the one candidate; it is marked neither "!" nor "!!", so a
  // short search over it gives the book line.
  int side = SetUpGame({"e4", "e5", "Nf3"});
  testing::internal::CaptureStdout();
  int found = Book(Root(), side, 0);
  std::string text = testing::internal::GetCapturedStdout();
  limits.search_depth_limit = 0;
  ASSERT_EQ(found, 1) << text;
  EXPECT_EQ(Root()->pv[1].path[1], MoveOf("Nf6", 1, 0)) << text;
  EXPECT_GE(Root()->pv[1].pathl, 2);
  EXPECT_NE(text.find("               book moves {Nf6}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("depth"), std::string::npos) << text;
  EXPECT_EQ(shared->book_search, 0);
  EXPECT_EQ(shared->root_move_count, 1);
}

TEST_F(BookTest, FindBookReplyTakesTheMostPlayed) {
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  // After 1. e4: e5 (3 games) before c5 (1).
  SetUpGame({"e4"});
  Root()->ply_state[2] = Root()->ply_state[0];
  EXPECT_EQ(FindBookReply(Root(), 0), MoveOf("e5", 2, 0));
  // After 1. e4 e5 2. Nf3 both replies were played once: the first one
  // generated wins.
  SetUpGame({"e4", "e5", "Nf3"});
  Root()->ply_state[2] = Root()->ply_state[0];
  Move nc6 = MoveOf("Nc6", 2, 0), nf6 = MoveOf("Nf6", 2, 0);
  Move list[256];
  Move* end = GenerateQuietMoves(Root(), 2, 0, GenerateCaptureMoves(Root(), 2, 0, list));
  Move first = 0;
  for (Move* m = list; m < end && !first; m++)
    if (*m == nc6 || *m == nf6) first = *m;
  EXPECT_EQ(FindBookReply(Root(), 0), first);
  SetUpGame({"a3"});
  Root()->ply_state[2] = Root()->ply_state[0];
  EXPECT_EQ(FindBookReply(Root(), 0), 0u);
}

TEST_F(BookTest, StartBookMovesAreWeighedByTheirPercentages) {
  Create("books create " + TestDataPath("book_start.pgn") + " 10");
  // Every move of the main book is discarded (none was played 5 times), so
  // the start position's moves come from the start book alone.
  Create("book create " + TestDataPath("book_games.pgn") + " 2 5");
  ASSERT_NE(book_file, nullptr);
  SetUpGame({});
  EXPECT_EQ(ClusterOf(book_file).size(), 0u);
  start_book_file = Open("books.bin");
  ASSERT_NE(start_book_file, nullptr);

  show_book = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(Book(Root(), 1, 0), 1);
  std::string text = testing::internal::GetCapturedStdout();
  show_book = 0;
  // T = 90: the sort values become 1000 / 0.1 x 0.6 and x 0.3.
  EXPECT_NE(text.find("    e4! "), std::string::npos) << text;
  EXPECT_NE(text.find("   6000.0  60  Y\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   3000.0  30  Y\n"), std::string::npos) << text;
  EXPECT_NE(text.find("               moves considered {e4, d4}\n"), std::string::npos);

  // The random choice takes them at odds of 2 : 1.
  Move e4 = MoveOf("e4", 1, 1), d4 = MoveOf("d4", 1, 1);
  int e4_count = 0, d4_count = 0;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 300; i++) {
    ASSERT_EQ(Book(Root(), 1, 0), 1);
    e4_count += Root()->pv[1].path[1] == e4;
    d4_count += Root()->pv[1].path[1] == d4;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(e4_count + d4_count, 300);
  EXPECT_GT(e4_count, 150);
  EXPECT_LT(e4_count, 250);

  // Without book.bin the start book alone gives nothing.
  std::fclose(book_file);
  book_file = nullptr;
  EXPECT_EQ(Book(Root(), 1, 0), 0);
}

// ---------------------------------------------------------------------------
// The book commands.

TEST_F(BookTest, BookOptionReplies) {
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"book random 0", "play best book line after search.\n"},
      {"book random 1", "choose from book moves randomly (using weights.)\n"},
      {"book random 2", "valid options are 0-1.\n"},
      {"book random", "usage:  book random <n>\n"},
      {"book trigger 7",
       "search book moves if the most popular was not played\nat least 7 times.\n"},
      {"book trigger", "usage:  book trigger <n>\n"},
      {"book width 3", "choose from 3 best moves.\n"},
      {"book width", "usage:  book width <n>\n"},
      {"book mask accept", "usage:  book mask accept|reject value\n"},
      {"book mask other !", "usage:  book mask accept|reject value\n"},
      {"book mask reject ?!", ""},
      {"book mask accept !", ""},
      {"book", "usage:  book [option] [filename] [maxply] [minplay]\n"},
      {"book onward", "usage:  book [option] [filename] [maxply] [minplay]\n"},
      {"bookw",
       "frequency (freq)..............1.00\nstatic evaluation (eval)......0.50\n"
       "learning (learn)..............1.00\nCAP (CAP score)...............0.70\n"},
      {"bookw freq=0.25", ""},
      {"bookw eval", ""},
      {"show", "usage:  show book\n"},
      {"show b", "show book statistics\n"},
      {"show book", "don't show book statistics\n"},
      {"show other", ""},
  };
  for (const Case& c : cases) {
    CapturedRun run = RunCaptured(c.line);
    EXPECT_EQ(run.result, kCommandDone) << c.line;
    EXPECT_EQ(run.text, c.reply) << c.line;
  }
  EXPECT_EQ(book_random, 2);
  EXPECT_EQ(book_trigger, 7);
  EXPECT_EQ(book_width, 3);
  // reject "?!" took bits 1 and 3 from the accept mask; accept "!" gives them
  // back as 8 alone and takes bit 3 from the reject mask.
  EXPECT_EQ(book_accept_mask, 8);
  EXPECT_EQ(book_reject_mask, 2);
  EXPECT_FLOAT_EQ(book_weight_freq, 0.25f);
  EXPECT_FLOAT_EQ(book_weight_eval, 0.5f);
  EXPECT_EQ(show_book, 0);
  book_weight_freq = 1.0f;
  book_trigger = 20;
}

TEST_F(BookTest, BookOffAndOn) {
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  Create("books create " + TestDataPath("book_start.pgn") + " 10");
  start_book_file = nullptr;
  std::fclose(book_file);
  book_file = Open("book.bin");
  books_file = start_book_file = Open("books.bin");

  EXPECT_EQ(Output("book off"), "book file disabled.\n");
  EXPECT_EQ(book_file, nullptr);
  EXPECT_EQ(books_file, nullptr);
  EXPECT_EQ(start_book_file, nullptr);
  EXPECT_EQ(Output("book on"), "book file enabled.\n");
  EXPECT_NE(book_file, nullptr);
  EXPECT_NE(books_file, nullptr);
  EXPECT_EQ(start_book_file, books_file);
  // Already on: nothing happens.
  FILE* open = book_file;
  EXPECT_EQ(Output("book on"), "");
  EXPECT_EQ(book_file, open);
  start_book_file = nullptr;
}

}  // namespace

TEST_F(BookTest, BookOnBringsTheStartBookBackForLaterGames) {
  // As after a book.bin too old to use: both books closed for good.
  books_retired = 1;
  Output("book off");
  Output("book on");
  EXPECT_EQ(books_retired, 0);
  Output("book off");
}

// ---------------------------------------------------------------------------
// Creation that never loses a book, and books read again afterwards.

namespace {

// A game given from a position of its own, in front of the fixture's games.
const char* kFenGame =
    "[Event \"Set-up game\"]\n[Site \"Game 0\"]\n[Result \"1-0\"]\n"
    "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 Kd7 2. Kd2 Kd6 1-0\n\n";

// The names in the directory, sorted.
std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST_F(BookTest, GamesFromASetUpPositionAreSkipped) {
  const std::string games = ReadWholeFile(TestDataPath("book_games.pgn"));
  Create("book create " + TestDataPath("book_games.pgn") + " 60");
  const std::string plain = ReadWholeFile(Path("book.bin"));

  struct Case {
    const char* name;
    std::string pgn;
  } cases[] = {
      {"fen.pgn", kFenGame + games},
      {"setup.pgn", std::string("[Event \"Set-up game\"]\n[Site \"Game 0\"]\n[SetUp \"1\"]\n"
                                "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. Kd2 Kd7 *\n\n") +
                        games},
      // A set-up game between the others.
      {"middle.pgn", games.substr(0, games.find("[Event", 10)) + "\n" + kFenGame +
                         games.substr(games.find("[Event", 10))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(Path(c.name), c.pgn);
    // A position set up in the game in progress does not change where the
    // games of the file start either.
    CopyText(game.start_fen, sizeof game.start_fen, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    std::string text = Create("book create " + Path(c.name) + " 60");
    game.start_fen[0] = '\0';
    EXPECT_NE(text.find("parsed 26 moves (6 games).\n"), std::string::npos) << text;
    EXPECT_NE(text.find("found 1 errors during parsing.\n"
                        "skipped 1 games starting from a set-up position (FEN).\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("book contains 20 unique positions.\n"), std::string::npos) << text;
    EXPECT_EQ(ReadWholeFile(Path("book.bin")), plain);
  }
  // Without such a game the statistics say nothing of it.
  std::string text = Create("book create " + TestDataPath("book_games.pgn") + " 60");
  EXPECT_EQ(text.find("skipped"), std::string::npos) << text;
}

TEST_F(BookTest, CreationOpensTheConfiguredBooksAgain) {
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  ASSERT_NE(book_file, nullptr);
  // A start book of another name leaves book.bin the main book.
  std::string text = Create("other create " + TestDataPath("book_start.pgn") + " 10");
  EXPECT_NE(text.find("book contains 2 unique positions.\n"), std::string::npos) << text;
  ASSERT_NE(book_file, nullptr);
  SetUpGame({});
  std::vector<BookRecord> start = ClusterOf(book_file);
  ASSERT_EQ(start.size(), 2u);
  EXPECT_EQ(BookPlayed(*RecordOf(start, "e4", 1)), 4);
  EXPECT_EQ(books_file, nullptr);
  // The configured start book, once made, is the game's start book.
  Create("books create " + TestDataPath("book_start.pgn") + " 10");
  ASSERT_NE(books_file, nullptr);
  EXPECT_EQ(start_book_file, books_file);
  EXPECT_EQ(BookPlayed(*RecordOf(ClusterOf(book_file), "e4", 1)), 4);
  EXPECT_EQ(BookPlayed(*RecordOf(ClusterOf(books_file), "e4", 1)), 60);
  EXPECT_FALSE(PlatformStreamWritable(books_file));
}

TEST_F(BookTest, FailedCreationKeepsTheBookOnDiskAndOpen) {
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  const std::string old_book = ReadWholeFile(Path("book.bin"));
  ASSERT_NE(book_file, nullptr);
  FILE* open = book_file;
  // A user's file with the name of a sort run is none of the creation's
  // business.
  WriteWholeFile(Path("sort.1"), "mine");
  WriteWholeFile(Path("empty.pgn"), "[Event \"none\"]\n");
  const std::vector<std::string> before = DirectoryNames(dir_);

  std::string text = Create("book create " + Path("empty.pgn") + " 6");
  EXPECT_NE(text.find("ERROR - empty input PGN file\n"), std::string::npos) << text;
  EXPECT_EQ(book_file, open);
  EXPECT_EQ(ReadWholeFile(Path("book.bin")), old_book);
  EXPECT_EQ(DirectoryNames(dir_), before);

  // A write that passes the file-size limit fails the merge: the old book
  // stays, and so does the process.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 0x10000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  text = Create("book create " + TestDataPath("book_games.pgn") + " 6");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_NE(text.find("ERROR!  write failed, disk probably full.\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("book contains"), std::string::npos) << text;
  EXPECT_EQ(book_file, open);
  EXPECT_EQ(ReadWholeFile(Path("book.bin")), old_book);
  EXPECT_EQ(DirectoryNames(dir_), before);
  SetUpGame({});
  EXPECT_EQ(ClusterOf(book_file).size(), 2u);

  // A creation that works leaves the user's file as it was, too.
  Create("book create " + TestDataPath("book_games.pgn") + " 2");
  EXPECT_EQ(ReadWholeFile(Path("sort.1")), "mine");
  EXPECT_EQ(DirectoryNames(dir_), before);
  EXPECT_NE(ReadWholeFile(Path("book.bin")), old_book);
}

TEST_F(BookTest, BookFilesAreNotChangedDuringASearch) {
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  FILE* open = book_file;
  for (int pondering : {0, 1}) {
    // The pondering flag is an atomic, the thinking flag a plain int.
    auto set = [pondering](int value) {
      if (pondering)
        shared->pondering = value;
      else
        shared->thinking = value;
    };
    set(1);
    for (const char* line : {"book create x.pgn 6", "book on", "book off", "mine create x.pgn 6"}) {
      CapturedRun run = RunCaptured(line);
      EXPECT_EQ(run.result, kCommandBusy) << line;
      EXPECT_EQ(run.text, "") << line;
    }
    EXPECT_EQ(RunCaptured("book width 3").result, kCommandDone);
    set(0);
  }
  EXPECT_EQ(book_file, open);
  book_width = 5;
}

TEST_F(BookTest, BookOnChecksWhatItOpens) {
  // Nothing to open.
  std::string text = Output("book on");
  EXPECT_EQ(text.find("book file enabled."), std::string::npos) << text;
  EXPECT_NE(text.find("unable to open book file [" + dir_ + "/book.bin].\n"), std::string::npos)
      << text;
  EXPECT_EQ(book_file, nullptr);

  // A book too old is refused as at start-up.
  Create("book create " + TestDataPath("book_games.pgn") + " 6");
  Output("book off");
  std::string bytes = ReadWholeFile(Path("book.bin"));
  WriteWholeFile(Path("book.bin"),
                 bytes.substr(0, bytes.size() - 4) + std::string("\xff\xff\x10\x00", 4));
  text = Output("book on");
  EXPECT_NE(text.find("\nERROR!  book.bin not made by version 17.0 or later\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("book file enabled."), std::string::npos) << text;
  EXPECT_EQ(book_file, nullptr);

  // A good one is opened; the start book for reading only.
  WriteWholeFile(Path("book.bin"), bytes);
  Create("books create " + TestDataPath("book_start.pgn") + " 10");
  Output("book off");
  text = Output("book on");
  EXPECT_NE(text.find("book file enabled.\n"), std::string::npos) << text;
  ASSERT_NE(book_file, nullptr);
  ASSERT_NE(books_file, nullptr);
  EXPECT_TRUE(PlatformStreamWritable(book_file));
  EXPECT_FALSE(PlatformStreamWritable(books_file));
}

TEST_F(BookTest, DamagedClusterIsEmptyWithOneWarningPerBook) {
  SetUpGame({});
  const int slot = BookSlot(Root()->pos.hash_key);
  auto make_book = [&](uint32_t count, int records) {
    std::string bytes;
    for (int s = 0; s < kBookSlots; s++) {
      uint32_t entry = s == slot ? 0x20000u : 0xffffffffu;
      bytes.append(reinterpret_cast<const char*>(PackLittleEndian32(entry)), 4);
    }
    bytes.append(reinterpret_cast<const char*>(PackLittleEndian32(count)), 4);
    BookRecord r{MoveOf("e4", 1, 1), 0, 5, 0.0f, kNoCapScore};
    uint64_t key = BookKeyOfMove(Root(), 1, MoveOf("e4", 1, 1), 1);
    r.key_low = static_cast<uint32_t>(key);
    r.key_high = static_cast<uint32_t>(key >> 32);
    FILE* file = std::fopen(Path("book.bin").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    for (int i = 0; i < records; i++) WriteBookEntries(file, 1, &r);
    std::fwrite(PackLittleEndian32(0x0014000E), 1, 4, file);
    std::fclose(file);
  };
  struct Case {
    uint32_t count;
    int records;
  } cases[] = {{8001, 1}, {3, 1}, {0x7fffffff, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    make_book(c.count, c.records);
    EXPECT_NE(Output("book on").find("book file enabled.\n"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadBookCluster(book_file, Root()->pos.hash_key, nullptr), 0);
    EXPECT_EQ(ReadBookCluster(book_file, Root()->pos.hash_key, nullptr), 0);
    EXPECT_EQ(Book(Root(), 1, 0), 0);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, "WARNING.  book.bin has a damaged cluster (slot " + std::to_string(slot) +
                        "); such positions have no book moves.\n");
    Output("book off");
  }
  // The whole cluster is read when it fits.
  make_book(3, 3);
  Output("book on");
  EXPECT_EQ(ReadBookCluster(book_file, Root()->pos.hash_key, nullptr), 3);
  Output("book off");
}
