// Moves as text: the shortest SAN that reads back as the move, and the
// readers of SAN, long algebraic, coordinate and castling text. Trial moves
// are made at the scratch plies 65 and 66, so the search's plies stay as
// they are.
#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "position/position.h"

int long_algebraic;

namespace {

constexpr int kTextSize = 128;        // working copy of a move text, with its end mark
constexpr int kCandidateSize = 1024;  // more than the pseudo-legal moves of any position
constexpr int kTrialPly = 65;
constexpr int kReplyPly = 66;

// The writer's result text, one per thread: its next call on the same thread
// overwrites it.
thread_local char format_text[16];

const char kPieceLetter[8] = {0, 0, 'N', 'K', 0, 'B', 'R', 'Q'};

bool IsFileLetter(char c) {
  return c >= 'a' && c <= 'h';
}
bool IsRankDigit(char c) {
  return c >= '1' && c <= '8';
}

int PromotionFromLetter(char c) {
  switch (c) {
    case 'N':
    case 'n':
      return kKnight;
    case 'B':
    case 'b':
      return kBishop;
    case 'R':
    case 'r':
      return kRook;
    case 'Q':
    case 'q':
      return kQueen;
    default:
      return 0;
  }
}

// The candidate moves: the saved replies of the opponent, or the generated
// pseudo-legal moves of the side at the trial ply.
int CollectCandidates(SearchBlock* block, int ply, int side, int use_replies, Move* list) {
  if (use_replies) {
    int count = 0, saved = game.ponder_reply_count;
    if (saved > 256) saved = 256;
    for (int i = 0; i < saved; i++)
      if (game.ponder_replies[i]) list[count++] = game.ponder_replies[i];
    return count;
  }
  block->ply_state[kTrialPly] = block->ply_state[ply];
  Move* end = GenerateCaptureMoves(block, kTrialPly, side, list);
  end = GenerateQuietMoves(block, kTrialPly, side, end);
  return static_cast<int>(end - list);
}

// Makes the move at the trial ply and tells whether the mover's king is
// safe after it and, when asked, whether it checks the other king.
bool TrialMoveFits(SearchBlock* block, Move move, int side, bool must_check) {
  ApplyMove(block, kTrialPly, move, side);
  bool fits = !IsSquareAttacked(block, KingSquare(block->pos, side), !side);
  if (fits && must_check) fits = IsSquareAttacked(block, KingSquare(block->pos, !side), side);
  RetractMove(block, kTrialPly, move, side);
  return fits;
}

void ReportNoSingleMove(int count, int silent, const char* text) {
  if (silent) return;
  if (count == 0)
    PrintMasked(kAlwaysShown, "Illegal move: %s\n", text);
  else
    PrintMasked(kAlwaysShown, "Illegal move (ambiguous): %s\n", text);
}

// What a SAN-like text says about its move; -1 where it says nothing.
struct MovePattern {
  int piece = -1;
  int from_file = -1, from_rank = -1;
  int to_file = -1, to_rank = -1;
  int promotion = -1;
  bool capture = false;
  bool check = false;
  bool readable = true;
};

bool IsCastlingText(const char* text, const char* const* forms, int count) {
  for (int i = 0; i < count; i++)
    if (std::strcmp(text, forms[i]) == 0) return true;
  return false;
}

// Reads the text (changed in place) into a pattern.
MovePattern ReadMovePattern(char* text, int side) {
  MovePattern pattern;
  static const char* const kKingSide[] = {"o-o", "o-o+", "O-O", "O-O+", "0-0", "0-0+"};
  static const char* const kQueenSide[] = {"o-o-o", "o-o-o+", "O-O-O", "O-O-O+", "0-0-0", "0-0-0+"};
  bool king_side = IsCastlingText(text, kKingSide, 6);
  if (king_side || IsCastlingText(text, kQueenSide, 6)) {
    pattern.piece = kKing;
    pattern.from_file = 4;
    pattern.from_rank = pattern.to_rank = side ? 0 : 7;
    pattern.to_file = king_side ? 6 : 2;
    return pattern;
  }

  // A lower-case bishop move.
  if (text[0] == 'b' && text[1] == 'b') text[0] = 'B';

  if (char* plus = std::strchr(text, '+')) {
    *plus = 0;
    pattern.check = true;
  }

  size_t length = std::strlen(text);
  if (char* equals = std::strchr(text, '=')) {
    pattern.promotion = PromotionFromLetter(equals[1]);
    if (!pattern.promotion) pattern.readable = false;
    *equals = 0;
    length = std::strlen(text);
  } else if (length > 0 && PromotionFromLetter(text[length - 1])) {
    pattern.promotion = PromotionFromLetter(text[length - 1]);
    text[--length] = 0;
  }

  if (length > 0 && IsRankDigit(text[length - 1])) {
    pattern.to_rank = text[length - 1] - '1';
    text[--length] = 0;
  }
  if (length > 0 && IsFileLetter(text[length - 1])) {
    pattern.to_file = text[length - 1] - 'a';
    text[--length] = 0;
  }

  char* rest = text;
  if (*rest == 0) {
    pattern.piece = kPawn;
    return pattern;
  }
  switch (*rest) {
    case 'P':
    case 'p':
      pattern.piece = kPawn;
      break;
    case 'N':
    case 'n':
      pattern.piece = kKnight;
      break;
    case 'B':
      pattern.piece = kBishop;
      break;
    case 'R':
    case 'r':
      pattern.piece = kRook;
      break;
    case 'Q':
    case 'q':
      pattern.piece = kQueen;
      break;
    case 'K':
    case 'k':
      pattern.piece = kKing;
      break;
    default:
      break;
  }
  if (pattern.piece != -1) rest++;
  length = std::strlen(rest);
  if (length > 0 && rest[length - 1] == 'x') {
    pattern.capture = true;
    rest[--length] = 0;
  }
  if (length > 0) {
    if (IsFileLetter(rest[0])) {
      pattern.from_file = rest[0] - 'a';
      if (length == 2) {
        if (IsRankDigit(rest[1]))
          pattern.from_rank = rest[1] - '1';
        else
          pattern.readable = false;
      }
    } else if (IsRankDigit(rest[0])) {
      pattern.from_rank = rest[0] - '1';
    } else {
      pattern.readable = false;
    }
  }
  if (pattern.piece == -1) pattern.piece = kPawn;
  return pattern;
}

bool PatternFits(const MovePattern& pattern, Move move) {
  int from = MoveFrom(move), to = MoveTo(move);
  if (pattern.piece != -1 && MovePiece(move) != pattern.piece) return false;
  if (pattern.from_file != -1 && FileOf(from) != pattern.from_file) return false;
  if (pattern.from_rank != -1 && RankOf(from) != pattern.from_rank) return false;
  if (pattern.to_file != -1 && FileOf(to) != pattern.to_file) return false;
  if (pattern.to_rank != -1 && RankOf(to) != pattern.to_rank) return false;
  if (pattern.promotion != -1 && MovePromotion(move) != pattern.promotion) return false;
  if (pattern.capture && !MoveCaptured(move)) return false;
  return true;
}

// The one candidate that passes the test fits and is legal (and checks, when
// must_check); saved replies skip the legality trial. With none or several,
// reports text and returns 0.
template <typename Fits>
Move TakeSingleCandidate(SearchBlock* block, int ply, int wtm, int silent, int use_ponder_replies,
                         bool must_check, const char* text, Fits fits) {
  Move candidates[kCandidateSize];
  int count = CollectCandidates(block, ply, wtm, use_ponder_replies, candidates);
  int found = 0;
  Move result = 0;
  for (int i = 0; i < count; i++) {
    Move move = candidates[i];
    if (!fits(move)) continue;
    if (!use_ponder_replies && !TrialMoveFits(block, move, wtm, must_check)) continue;
    found++;
    result = move;
  }
  if (found == 1) return result;
  ReportNoSingleMove(found, silent, text);
  return 0;
}

char* AppendSquare(char* at, int square) {
  *at++ = static_cast<char>('a' + FileOf(square));
  *at++ = static_cast<char>('1' + RankOf(square));
  return at;
}

}  // namespace

const char* FormatMoveText(SearchBlock* block, Move move, int ply, int wtm) {
  if (!move) {
    std::strcpy(format_text, "null");
    return format_text;
  }
  int from = MoveFrom(move), to = MoveTo(move), piece = MovePiece(move);
  int promotion = MovePromotion(move);
  char* end = format_text;
  if (piece == kKing && (from - to == 2 || to - from == 2)) {
    std::strcpy(format_text, FileOf(to) == 2 ? "O-O-O" : "O-O");
    end = format_text + std::strlen(format_text);
  } else {
    // The long form: letter, from square, capture mark, to square, promotion.
    if (piece != kPawn && kPieceLetter[piece]) *end++ = kPieceLetter[piece];
    end = AppendSquare(end, from);
    char* after_from = end;
    if (MoveCaptured(move)) *end++ = 'x';
    end = AppendSquare(end, to);
    if (promotion && kPieceLetter[promotion]) {
      *end++ = '=';
      *end++ = kPieceLetter[promotion];
    }
    *end = 0;

    if (!long_algebraic) {
      // Shorter forms, shortest first; one is taken only when it reads back
      // as this very move.
      char rest[8];
      std::strcpy(rest, after_from);
      char trials[4][16];
      int count = 0;
      if (piece == kPawn) {
        if (!MoveCaptured(move)) std::snprintf(trials[count++], 16, "%s", rest);
        std::snprintf(trials[count++], 16, "%c%s", 'a' + FileOf(from), rest);
      } else {
        char letter = kPieceLetter[piece];
        std::snprintf(trials[count++], 16, "%c%s", letter, rest);
        std::snprintf(trials[count++], 16, "%c%c%s", letter, 'a' + FileOf(from), rest);
        std::snprintf(trials[count++], 16, "%c%c%s", letter, '1' + RankOf(from), rest);
      }
      for (int i = 0; i < count; i++) {
        if (ParseMoveText(block, static_cast<const char*>(trials[i]), ply, wtm, 1, 0) == move) {
          std::strcpy(format_text, trials[i]);
          end = format_text + std::strlen(format_text);
          break;
        }
      }
    }
  }

  // Check mark.
  block->ply_state[kTrialPly] = block->ply_state[ply];
  ApplyMove(block, kTrialPly, move, wtm);
  if (IsSquareAttacked(block, KingSquare(block->pos, !wtm), wtm)) {
    Move evasions[kCandidateSize];
    bool mate = GenerateEvasionMoves(block, kReplyPly, !wtm, evasions) == evasions;
    *end++ = mate ? '#' : '+';
    *end = 0;
  }
  RetractMove(block, kTrialPly, move, wtm);
  return format_text;
}

Move ParseMoveText(SearchBlock* block, const char* text, int ply, int wtm, int silent,
                   int use_ponder_replies) {
  if (!text) return 0;
  char cut[kTextSize];
  bool fits = CopyText(cut, kTextSize, text);
  if (char* mark = std::strchr(cut, '!')) *mark = 0;
  if (char* mark = std::strchr(cut, '?')) *mark = 0;
  if (!cut[0]) return 0;
  if (!fits) {
    // Longer than any move text: refused.
    ReportNoSingleMove(0, silent, cut);
    return 0;
  }

  if (IsFileLetter(cut[0]) && IsRankDigit(cut[1]) && IsFileLetter(cut[2]) && IsRankDigit(cut[3]))
    return ParseCoordinateMove(block, cut, ply, wtm, silent, use_ponder_replies);

  char work[kTextSize];
  std::memcpy(work, cut, sizeof(work));
  if (char* mate = std::strchr(work, '#')) *mate = 0;
  MovePattern pattern = ReadMovePattern(work, wtm);
  if (!pattern.readable) {
    ReportNoSingleMove(0, silent, cut);
    return 0;
  }

  return TakeSingleCandidate(block, ply, wtm, silent, use_ponder_replies, pattern.check, cut,
                             [&](Move move) { return PatternFits(pattern, move); });
}

Move ParseMoveText(SearchBlock* block, char* text, int ply, int wtm, int silent,
                   int use_ponder_replies) {
  // A writable text is cut at its first "!" and its first "?" for the caller
  // too, so what the caller shows afterwards is the text that was read.
  if (text) {
    if (char* mark = std::strchr(text, '!')) *mark = 0;
    if (char* mark = std::strchr(text, '?')) *mark = 0;
  }
  return ParseMoveText(block, static_cast<const char*>(text), ply, wtm, silent, use_ponder_replies);
}

Move ParseCoordinateMove(SearchBlock* block, const char* text, int ply, int wtm, int silent,
                         int use_ponder_replies) {
  if (!text || !text[0]) return 0;
  char copy[kTextSize];
  bool fits = CopyText(copy, kTextSize, text);
  bool readable = fits && IsFileLetter(copy[0]) && IsRankDigit(copy[1]) && IsFileLetter(copy[2]) &&
                  IsRankDigit(copy[3]);
  int promotion = 0;
  if (readable) {
    char mark = copy[4];
    if (mark == '=') {
      promotion = PromotionFromLetter(copy[5]);
      if (!promotion) readable = false;
    } else if (mark != 0 && mark != ' ') {
      promotion = PromotionFromLetter(mark);
      if (!promotion) readable = false;
    }
  }
  if (!readable) {
    ReportNoSingleMove(0, silent, copy);
    return 0;
  }
  int from = (copy[1] - '1') * 8 + (copy[0] - 'a');
  int to = (copy[3] - '1') * 8 + (copy[2] - 'a');

  return TakeSingleCandidate(
      block, ply, wtm, silent, use_ponder_replies, false, copy, [&](Move move) {
        return MoveFrom(move) == from && MoveTo(move) == to && MovePromotion(move) == promotion;
      });
}

int ParseMovePiece(SearchBlock* block, const char* text, int ply, int wtm) {
  return MovePiece(ParseMoveText(block, text, ply, wtm, 1, 0));
}
