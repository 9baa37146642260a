#!/bin/sh
# Speed figures of one build, each as a ratio of two commands run in turn
# (A B A B ...), the median of the pairs quoted, since a shared machine's
# single timings drift:
#   - perft against Stockfish's "go perft" (when a stockfish binary is found):
#     the start position to depth 6 and Kiwipete to depth 5;
#   - two threads against one: time to depth 12 over five middlegame
#     positions, and the benchmark's nodes per second;
#   - the benchmark of this build against an older one, when OLD is given.
#
# usage: scripts/speed.sh [NEW [OLD]]   (NEW defaults to build/ostrak)
# ROUNDS=n sets the number of pairs (default 3).
set -eu

NEW=${1:-build/ostrak}
OLD=${2:-}
ROUNDS=${ROUNDS:-3}
STOCKFISH=$(command -v stockfish || { [ -x /usr/games/stockfish ] && echo /usr/games/stockfish; } || true)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

KIWIPETE='r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -'
POSITIONS='r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ -
4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - -
rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - -
r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - -
r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - -'

# Input files of the runs.
printf 'perft 6\nquit\n' >"$WORK/perft-start"
printf 'setboard %s\nperft 5\nquit\n' "$KIWIPETE" >"$WORK/perft-kiwi"
printf 'position startpos\ngo perft 6\nquit\n' >"$WORK/sf-start"
printf 'position fen %s 0 1\ngo perft 5\nquit\n' "$KIWIPETE" >"$WORK/sf-kiwi"
for threads in 1 2; do
  {
    printf 'mt %s\nsd 12\n' "$threads"
    echo "$POSITIONS" | while read -r fen; do printf 'setboard %s\ngo\n' "$fen"; done
    printf 'quit\n'
  } >"$WORK/depth-$threads"
  printf 'mt %s\nbench\nquit\n' "$threads" >"$WORK/bench-$threads"
done
printf 'bench\nquit\n' >"$WORK/bench"

# Seconds a command takes, its standard input from a file and its output kept.
seconds() {  # input output command...
  input=$1 output=$2
  shift 2
  start=$(date +%s.%N)
  "$@" <"$input" >"$output" 2>&1
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# pair LABEL INPUT_A BINARY_A INPUT_B BINARY_B: time ratios B/A (how many
# times faster A is), one per round.
pair() {
  label=$1 in_a=$2 bin_a=$3 in_b=$4 bin_b=$5
  : >"$WORK/ratios"
  round=0
  while [ "$round" -lt "$ROUNDS" ]; do
    a=$(seconds "$in_a" "$WORK/out-a" "$bin_a")
    b=$(seconds "$in_b" "$WORK/out-b" "$bin_b")
    echo "$a $b" | awk '{ printf "%.4f\n", $2 / $1 }' >>"$WORK/ratios"
    round=$((round + 1))
  done
  printf '%-48s %sx  (rounds: %s)\n' "$label" "$(median <"$WORK/ratios")" "$(tr '\n' ' ' <"$WORK/ratios")"
}

# The benchmark's "Raw nodes per second", two threads over one, per round.
nps_pair() {
  : >"$WORK/ratios"
  round=0
  while [ "$round" -lt "$ROUNDS" ]; do
    "$NEW" <"$WORK/bench-2" >"$WORK/out-a" 2>&1
    "$NEW" <"$WORK/bench-1" >"$WORK/out-b" 2>&1
    a=$(grep -o 'Raw nodes per second: [0-9]*' "$WORK/out-a" | grep -o '[0-9]*$')
    b=$(grep -o 'Raw nodes per second: [0-9]*' "$WORK/out-b" | grep -o '[0-9]*$')
    echo "$a $b" | awk '{ printf "%.4f\n", $1 / $2 }' >>"$WORK/ratios"
    round=$((round + 1))
  done
  printf '%-48s %sx  (rounds: %s)\n' "bench nodes per second, mt 2 over mt 1" \
    "$(median <"$WORK/ratios")" "$(tr '\n' ' ' <"$WORK/ratios")"
}

echo "build: $NEW; $ROUNDS rounds; each figure is the median of its rounds"
"$NEW" <"$WORK/bench" >"$WORK/out-a" 2>&1
grep -o 'Total nodes: [0-9]*' "$WORK/out-a" || true
if [ -n "$STOCKFISH" ]; then
  pair "perft start d6, speed against stockfish" "$WORK/perft-start" "$NEW" "$WORK/sf-start" "$STOCKFISH"
  pair "perft Kiwipete d5, speed against stockfish" "$WORK/perft-kiwi" "$NEW" "$WORK/sf-kiwi" "$STOCKFISH"
else
  echo "no stockfish found: perft comparison left out"
fi
pair "time to depth 12, mt 2 against mt 1" "$WORK/depth-2" "$NEW" "$WORK/depth-1" "$NEW"
nps_pair
if [ -n "$OLD" ]; then
  pair "bench, this build against $OLD" "$WORK/bench" "$NEW" "$WORK/bench" "$OLD"
fi
