// "score" shows the static evaluation of the game position term by term;
// "evtest" checks that the evaluation treats the two wings and the two
// colours alike.
#include "driver/evaldisplay.h"

#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/input.h"
#include "evaluation/evaluation.h"
#include "position/position.h"
#include "search/search.h"

namespace {

// Runs a board command ("flip" or "flop") on the root position, then makes
// the next evaluation start afresh and returns its value.
int ScoreAfter(SearchBlock* block, const char* command) {
  SetInputLine(command);
  ExecuteCommandFrom(block, kFromData);
  SetTrojanCheckAndClearHash(block);
  block->pawn_entry.key = 0;
  return ScorePosition(block, 0, game.wtm, -99999, 99999);
}

}  // namespace

int CommandScore(SearchBlock* block) {
  if (shared->thinking || shared->pondering) return kCommandBusy;
  shared->root_wtm = !game.wtm;
  block->ply_state[1] = block->ply_state[0];
  SetTrojanCheckAndClearHash(block);

  int total = ScorePosition(block, 1, game.wtm, -99999, 99999);
  if (!game.wtm) total = -total;
  int material = ScoreMaterialWithBadTrade(block);
  int development = 0;
  if (block->ply_state[1].castle_black) development += ScoreDevelopmentBlack(block, 1);
  if (block->ply_state[1].castle_white) development += ScoreDevelopmentWhite(block, 1);

  int pawns = 0, passed = 0, race = 0;
  if (block->pos.w_pawn | block->pos.b_pawn) {
    pawns = ProbeAndScorePawnStructure(block);
    const PawnHashEntry& entry = block->pawn_entry;
    if (entry.white_passed_files | entry.black_passed_files | entry.white_candidate_files |
        entry.black_candidate_files) {
      passed = ScorePassedPawns(block);
      race = ScorePawnRaces(block, game.wtm);
    }
  }

  block->white_tropism = 0;
  block->black_tropism = 0;
  int knights = ScoreKnights(block);
  int bishops = ScoreBishops(block);
  int rooks = ScoreRooks(block);
  int queens = ScoreQueens(block);
  int king = ScoreKings(block, game.wtm, 1);

  // Every value is from White's view already.
  PrintMasked(kGeneralClass, "note: scores are for the white side\n");
  PrintMasked(kGeneralClass, "material evaluation.................%s\n",
              FormatScorePadded(material, 1));
  PrintMasked(kGeneralClass, "development.........................%s\n",
              FormatScorePadded(development, 1));
  PrintMasked(kGeneralClass, "pawn evaluation.....................%s\n",
              FormatScorePadded(pawns, 1));
  PrintMasked(kGeneralClass, "passed pawn evaluation..............%s\n",
              FormatScorePadded(passed, 1));
  PrintMasked(kGeneralClass, "passed pawn race evaluation.........%s\n",
              FormatScorePadded(race, 1));
  PrintMasked(kGeneralClass, "knight evaluation...................%s\n",
              FormatScorePadded(knights, 1));
  PrintMasked(kGeneralClass, "bishop evaluation...................%s\n",
              FormatScorePadded(bishops, 1));
  PrintMasked(kGeneralClass, "rook evaluation.....................%s\n",
              FormatScorePadded(rooks, 1));
  PrintMasked(kGeneralClass, "queen evaluation....................%s\n",
              FormatScorePadded(queens, 1));
  PrintMasked(kGeneralClass, "king evaluation.....................%s\n",
              FormatScorePadded(king, 1));
  PrintMasked(kGeneralClass, "total evaluation....................%s\n",
              FormatScorePadded(total, 1));
  return kCommandDone;
}

void TestEvaluationSymmetry(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    std::printf("file %s does not exist.\n", path);
    return;
  }
  SearchBlock* block = shared->block[0];
  while (std::fgets(input_line, kInputLineSize, file)) {
    if (char* end = std::strchr(input_line, '\n')) *end = '\0';
    if (char* cr = std::strchr(input_line, '\r')) *cr = ' ';
    nargs = SplitIntoArguments(input_line, args, " ;");
    if (std::strcmp(args[0], "end") == 0) break;
    // The words are overwritten by the board commands below: keep the board
    // text and the identifier for the report.
    char id[kArgumentSize] = "";
    bool has_id = false;
    for (int i = 2; i < nargs; i++) {
      if (std::strcmp(args[i], "id") == 0) {
        if (i + 1 < nargs) CopyText(id, sizeof id, args[i + 1]);
        has_id = true;
        break;
      }
    }
    char board[kArgumentSize];
    CopyText(board, sizeof board, args[0]);
    ParseFenPosition(&block->ply_state[0], nargs, args, 0);

    for (int ply = 0; ply < 2; ply++) {
      block->ply_state[ply].castle_white = 0;
      block->ply_state[ply].castle_black = 0;
    }
    shared->root_wtm = game.wtm;
    SetTrojanCheckAndClearHash(block);
    block->pawn_entry.key = 0;
    int s1 = ScorePosition(block, 0, game.wtm, -99999, 99999);
    int s2 = ScoreAfter(block, "flop");
    int s3 = ScoreAfter(block, "flip");
    int s4 = ScoreAfter(block, "flop");
    if (s1 == s2 && s1 == s3 && s1 == s4) continue;

    // flop, flip, flop is one flip: a second flip gives the position as read.
    SetInputLine("flip");
    ExecuteCommandFrom(block, kFromData);
    std::printf("FEN = %s\n", board);
    PrintBoardDiagram(stdout, &block->pos);
    if (has_id) PrintMasked(kAlwaysShown, "id=%s  ", id);
    PrintMasked(kAlwaysShown, "wtm=%d  score=%d  %d (flop)  %d (flip)  %d (flop)\n", game.wtm, s1,
                s2, s3, s4);
  }
  // The test reads a stream of its own: the command input stays where it
  // was, so a command file that runs the test goes on after it.
  std::fclose(file);
}

int CommandEvtest(SearchBlock* block) {
  if (shared->thinking || shared->pondering) return kCommandBusy;
  // Split again without "/" as a delimiter, so that the file name keeps its
  // directories.
  nargs = SplitIntoArguments(input_line, args, " \t;=");
  if (nargs < 2) {
    std::printf("usage:  evtest <filename> [exitcnt]\n");
    return kCommandDone;
  }
  char name[kArgumentSize];
  CopyText(name, sizeof name, args[1]);
  TestEvaluationSymmetry(name);
  game.ponder_move = 0;
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  return kCommandDone;
}
