// Registration along the path list: the default list, separators, empty
// entries, the earlier directory winning, the name forms, split parts, size
// checks and the fatal messages of broken files.
#include <gtest/gtest.h>
#include <unistd.h>

#include "driver/process.h"
#include "generated_tables.h"
#include "tablebases/settings.h"
#include "tools/pack.h"

namespace {

// Zero-filled files of the right size (draws everywhere).
void WriteTableFile(const std::string& path, int table, int side, int64_t change = 0) {
  WriteBytes(path, std::vector<uint8_t>(tablebase_catalogue[table].entries[side] + change, 0));
}

std::string PathOf(int table, int side, int part = 0) {
  const char* path = tablebase_catalogue[table].part_path[side][part];
  return path ? path : "(none)";
}

// Runs the test in a scratch directory as the current directory.
class Registration : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_directory, sizeof saved_directory), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
  }
  void TearDown() override {
    RegisterTablebases(nullptr);
    ASSERT_EQ(chdir(saved_directory), 0);
  }
  char saved_directory[4096];
  ScratchDirectory dir{"registration"};
};

constexpr int kKpk = 1, kKrk = 4, kKqk = 5, kKnkn = 8, kKrbknp = 228;

TEST_F(Registration, TheDefaultListFindsBothSidesOfKpk) {
  dir.Sub("TB");
  WriteTableFile("TB/kpk.nbw", kKpk, 0);
  WriteTableFile("TB/kpk.nbb", kKpk, 1);
  EXPECT_EQ(RegisterQuietly("./TB"), 3);
  EXPECT_EQ(PathOf(kKpk, 0), "./TB/kpk.nbw");
  EXPECT_EQ(PathOf(kKpk, 1), "./TB/kpk.nbb");
}

TEST_F(Registration, TheEarlierDirectoryWinsAndTheLaterCopyIsNeverOpened) {
  dir.Sub("A");
  dir.Sub("B");
  WriteTableFile("A/krk.nbw", kKrk, 0);
  // B's copy is one byte short: opening it would end the program.
  WriteTableFile("B/krk.nbw", kKrk, 0, -1);
  EXPECT_EQ(RegisterQuietly("A,B"), 3);
  EXPECT_EQ(PathOf(kKrk, 0), "A/krk.nbw");
  EXPECT_EQ(RegisterQuietly("A;B"), 3);
  EXPECT_EQ(PathOf(kKrk, 0), "A/krk.nbw");
  // A directory that ends in "/" gets no second one.
  EXPECT_EQ(RegisterQuietly("A/"), 3);
  EXPECT_EQ(PathOf(kKrk, 0), "A/krk.nbw");
}

TEST_F(Registration, AnEmptyEntryIsTheCurrentDirectory) {
  dir.Sub("A");
  WriteTableFile("A/krk.nbw", kKrk, 0);
  WriteTableFile("krk.nbw", kKrk, 0);
  WriteTableFile("kqk.nbw", kKqk, 0);
  EXPECT_EQ(RegisterQuietly("A;"), 3);  // A, then the current directory
  EXPECT_EQ(PathOf(kKrk, 0), "A/krk.nbw");
  EXPECT_EQ(PathOf(kKqk, 0), "kqk.nbw");
  EXPECT_EQ(RegisterQuietly(",A"), 3);  // the current directory first
  EXPECT_EQ(PathOf(kKrk, 0), "krk.nbw");
  EXPECT_EQ(RegisterQuietly(""), 3);
  EXPECT_EQ(PathOf(kKqk, 0), "kqk.nbw");
  EXPECT_EQ(RegisterQuietly("A,,"), 3);
  EXPECT_EQ(PathOf(kKqk, 0), "kqk.nbw");
}

TEST_F(Registration, NothingFoundForgetsTheEarlierFiles) {
  WriteTableFile("krk.nbw", kKrk, 0);
  EXPECT_EQ(RegisterQuietly("."), 3);
  EXPECT_EQ(PathOf(kKrk, 0), "./krk.nbw");
  dir.Sub("empty");
  EXPECT_EQ(RegisterQuietly("empty"), 0);
  EXPECT_EQ(PathOf(kKrk, 0), "(none)");
  EXPECT_EQ(tablebase_catalogue[kKrk].bucket_table[0], nullptr);
  EXPECT_EQ(RegisterTablebases(nullptr), 0);
  // A probe of krk now misses, though its material stays in the tree.
  GiveCache(1 << 20);
  int score = 77;
  EXPECT_EQ(ProbeEndgameTablebase(
                SetUpMen({{0, tbsolve::kKing, 4}, {0, tbsolve::kRook, 8}, {1, tbsolve::kKing, 60}}),
                1, 1, &score),
            0);
  EXPECT_EQ(score, 77);
}

TEST_F(Registration, SymmetricTablesHaveOneFile) {
  WriteTableFile("knkn.nbb", kKnkn, 1);
  EXPECT_EQ(RegisterQuietly("."), 0);
  WriteTableFile("knkn.nbw", kKnkn, 0);
  EXPECT_EQ(RegisterQuietly("."), 4);
  EXPECT_EQ(PathOf(kKnkn, 0), "./knkn.nbw");
  EXPECT_EQ(PathOf(kKnkn, 1), "(none)");
}

void PackFile(const std::vector<uint8_t>& data, const std::string& path,
              tbpack::Options options = {}) {
  std::vector<uint8_t> file;
  tbpack::Stats stats;
  std::string error;
  ASSERT_TRUE(tbpack::Pack(data, options, &file, &stats, &error)) << error;
  WriteBytes(path, file);
}

TEST_F(Registration, NameFormsInTheirOrder) {
  std::vector<uint8_t> kpk0(tablebase_catalogue[kKpk].entries[0], 0);
  std::vector<uint8_t> kpk1(tablebase_catalogue[kKpk].entries[1], 0);
  struct Form {
    std::string name0, name1;
    bool compressed;
  } forms[] = {{"kpk.nbw", "kpk.nbb", false},
               {"kpk.nbw.emd", "kpk.nbb.emd", true},
               {"kpk_nbw.emd", "kpk_nbb.emd", true},
               {"kpk_nbw_emd", "kpk_nbb_emd", true},
               {"kpknbw.emd", "kpknbb.emd", true}};
  // Every form alone is found; with all of them present, the first wins.
  for (const Form& f : forms) {
    ScratchDirectory one("form");
    if (f.compressed) {
      PackFile(kpk0, one.File(f.name0));
      PackFile(kpk1, one.File(f.name1));
    } else {
      WriteBytes(one.File(f.name0), kpk0);
      WriteBytes(one.File(f.name1), kpk1);
    }
    EXPECT_EQ(RegisterQuietly(one.path), 3) << f.name0;
    EXPECT_EQ(PathOf(kKpk, 0), one.File(f.name0));
    EXPECT_EQ(PathOf(kKpk, 1), one.File(f.name1));
    EXPECT_EQ(tablebase_catalogue[kKpk].part_decoder[0][0] != nullptr, f.compressed);
  }
  for (int i = 4; i >= 0; i--) {
    if (forms[i].compressed)
      PackFile(kpk0, forms[i].name0);
    else
      WriteBytes(forms[i].name0, kpk0);
    EXPECT_EQ(RegisterQuietly("."), 3);
    EXPECT_EQ(PathOf(kKpk, 0), "./" + forms[i].name0);
  }
  // The form without a dot before "nbw" is never tried for a six-man table:
  // this file is no table file at all, and opening it would end the program.
  WriteBytes("knnknnnbw.emd", std::vector<uint8_t>(100, 1));
  EXPECT_EQ(RegisterQuietly("."), 3);
}

TEST_F(Registration, SplitTablesRegisterTheirPartsUpToTheFirstMissing) {
  // krbknp side 0: 17 parts of two-byte entries, 0 to 9 and a to g: sixteen
  // of 2^30 entries and the rest (sparse files of the right sizes).
  const char* parts = "0123456789abcdefg";
  const uint64_t last = tablebase_catalogue[kKrbknp].entries[0] % (uint64_t{1} << 30);
  for (int p = 0; p < 17; p++)
    WriteSparseFile(std::string("krbknp.") + parts[p] + ".nbw",
                    2 * (p < 16 ? uint64_t{1} << 30 : last));
  EXPECT_EQ(RegisterQuietly("."), 6);
  for (int p = 0; p < 17; p++)
    EXPECT_EQ(PathOf(kKrbknp, 0, p), std::string("./krbknp.") + parts[p] + ".nbw");
  EXPECT_EQ(PathOf(kKrbknp, 0, 17), "(none)");
  EXPECT_EQ(PathOf(kKrbknp, 1, 0), "(none)");
  std::remove("krbknp.2.nbw");
  EXPECT_EQ(RegisterQuietly("."), 6);
  EXPECT_EQ(PathOf(kKrbknp, 0, 1), "./krbknp.1.nbw");
  EXPECT_EQ(PathOf(kKrbknp, 0, 2), "(none)");
  EXPECT_EQ(PathOf(kKrbknp, 0, 3), "(none)");
  // Without part 0 the side is not found.
  std::remove("krbknp.0.nbw");
  EXPECT_EQ(RegisterQuietly("."), 0);
}

TEST_F(Registration, TwoByteAndLargeFilesAreMeasuredInSixtyFourBits) {
  // kqnkrr (163) has two-byte entries; kbnknn (147) passes 2^31 one-byte entries.
  WriteSparseFile("kqnkrr.nbw", 2 * tablebase_catalogue[163].entries[0]);
  WriteSparseFile("kbnknn.nbb", tablebase_catalogue[147].entries[1]);
  EXPECT_EQ(RegisterQuietly("."), 6);
  EXPECT_EQ(PathOf(163, 0), "./kqnkrr.nbw");
  EXPECT_EQ(PathOf(147, 1), "./kbnknn.nbb");
}

TEST_F(Registration, CompressedFilesCountTheirMemory) {
  PackFile(std::vector<uint8_t>(tablebase_catalogue[kKpk].entries[0], 0), "kpk.nbw.emd");
  PackFile(std::vector<uint8_t>(tablebase_catalogue[kKpk].entries[1], 0), "kpk.nbb.emd");
  EXPECT_EQ(RegisterQuietly("."), 3);
  // Two decoders of 10 and 11 blocks and the two decode contexts.
  EXPECT_EQ(tablebase_memory_used, (20632 + 2 * 11) + (20632 + 2 * 12) + 2 * 8256);
  // The work areas stay provided once a compressed file was seen, even for
  // a list of plain files only.
  std::remove("kpk.nbw.emd");
  std::remove("kpk.nbb.emd");
  WriteTableFile("kpk.nbw", kKpk, 0);
  EXPECT_EQ(RegisterQuietly("."), 3);
  EXPECT_EQ(tablebase_memory_used, 2 * 8256);
}

TEST_F(Registration, LongEntriesAreCutNowhere) {
  // An entry too long for a file name is passed over, the others are searched.
  WriteTableFile("krk.nbw", kKrk, 0);
  EXPECT_EQ(RegisterQuietly(std::string(3000, 'a')), 0);
  EXPECT_EQ(RegisterQuietly(std::string(1020, 'a') + ";."), 3);
  EXPECT_EQ(PathOf(kKrk, 0), "./krk.nbw");
}

TEST(RegistrationEnvironment, TheListComesFromTheEnvironmentUnlessTooLong) {
  ScratchDirectory tables("environment");
  WriteTableFile(tables.File("krk.nbw"), kKrk, 0);
  {
    EngineProcess engine;
    engine.Start({}, {{"OSTRAK_TB_PATH", tables.path}});
    engine.Send("egtb\nquit\n");
    EXPECT_TRUE(
        engine.ReadUntil("using tbpath=" + tables.path + "\n3 piece tablebase files found\n"))
        << engine.output();
    EXPECT_EQ(engine.Wait(), 0);
  }
  {
    EngineProcess engine;
    engine.Start({}, {{"OSTRAK_TB_PATH", tables.path + "/" + std::string(200, 'x')}});
    engine.Send("egtb\nquit\n");
    EXPECT_TRUE(engine.ReadUntil("ERROR, OSTRAK_TB_PATH is longer than 127 characters, ignored\n"));
    EXPECT_TRUE(engine.ReadUntil("using tbpath=./TB\n0 piece tablebase files found\n"))
        << engine.output();
    EXPECT_EQ(engine.Wait(), 0);
  }
}

// ---------------------------------------------------------------------------
// Broken files end the program with a message.

struct FatalCase {
  const char* what;
  std::string file;
  std::vector<uint8_t> bytes;
  std::string message;
};

TEST(RegistrationFailures, BrokenFilesEndTheProgram) {
  const uint64_t kpk0 = tablebase_catalogue[kKpk].entries[0];
  std::vector<uint8_t> zeros(kpk0, 0);
  auto packed = [&](tbpack::Options options) {
    std::vector<uint8_t> file;
    tbpack::Stats stats;
    std::string error;
    EXPECT_TRUE(tbpack::Pack(zeros, options, &file, &stats, &error)) << error;
    return file;
  };
  std::vector<uint8_t> good = packed({});
  std::vector<uint8_t> banner = good, checksum = good;
  banner[63] ^= 1;    // the signature's last zero byte
  checksum[68] ^= 1;  // an unused header byte under the checksum
  tbpack::Options small_blocks;
  small_blocks.block_shift = 12;
  tbpack::Options short_file;
  short_file.length = static_cast<int64_t>(kpk0) - 1;
  const FatalCase cases[] = {
      {"a plain file one byte short", "kpk.nbw", std::vector<uint8_t>(kpk0 - 1, 0),
       "*** TB/kpk.nbw corrupted 81664 81664 81663\n"},
      {"a plain file one byte long", "kpk.nbw", std::vector<uint8_t>(kpk0 + 1, 0),
       "*** TB/kpk.nbw corrupted 81664 81664 81665\n"},
      {"a short file of two-byte entries", "kqnkrr.nbw", std::vector<uint8_t>(10, 0),
       "*** TB/kqnkrr.nbw corrupted " + std::to_string(tablebase_catalogue[163].entries[0]) + " " +
           std::to_string(tablebase_catalogue[163].entries[0]) + " 5\n"},
      {"a signature that differs", "kpk.nbw.emd", banner,
       "*** Unable to read TB/kpk.nbw.emd - read error\n"},
      {"a header that fails its checksum", "kpk.nbw.emd", checksum,
       "*** Unable to read TB/kpk.nbw.emd - file broken\n"},
      {"blocks of 4096 bytes", "kpk.nbw.emd", packed(small_blocks),
       "*** TB/kpk.nbw.emd: Unsupported block size 4096\n"},
      {"a compressed file one byte short", "kpk.nbw.emd", packed(short_file),
       "*** TB/kpk.nbw.emd corrupted 81664 81664 81663\n"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.what);
    EngineProcess engine;
    std::string tb = engine.Path("TB");
    mkdir(tb.c_str(), 0755);
    WriteBytes(tb + "/" + c.file, c.bytes);
    engine.Start();
    engine.Send("tbpath TB\n");
    EXPECT_TRUE(engine.ReadUntil(c.message));
    EXPECT_EQ(engine.Wait(), 1);
  }
}

}  // namespace
