#!/usr/bin/env bash
# End-to-end runs of nalvex.exe under Wine with all three standard streams
# redirected. Wine then gives the program no console, as for a Windows
# program whose output goes to a file: the output must be the GBK bytes of
# the Linux build with CRLF line ends, the clear a form feed, and the closing
# key wait must return at once.
# Usage: end_to_end_test.sh path/to/nalvex.exe path/to/python3
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
if [ -z "${NALVEX_WINE_SESSION:-}" ]; then
  exec "$here/wine-session" bash "$here/end_to_end_test.sh" "$@"
fi
exe=$1
python=${2:-python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Long enough for a loaded machine, short enough that a key wait that
# blocks fails the case instead of stalling CI.
export NALVEX_WINE_TIMEOUT=60

passed=0
failed=0

# Builders of the expected text in $expect, written as it reads (UTF-8, \n
# line feeds); check compares against it and empties it.
expect=''
text() { expect+="$1"; }
start() { expect+=$'Nalvex解方程组V2.0测试版\nhttps://nalvex.example/\n未知数个数：'; }
instructions() {
  local t
  printf -v t '\n输入各个未知数的系数和算式结果，每个算式共需输入%d个数字：\n' "$1"
  expect+="$t"
}
prompt() {
  local t
  printf -v t '第%d个方程：\n' "$1"
  expect+="$t"
}
# Everything up to the clear when all the numbers of n unknowns are valid.
entered() {
  local r
  start
  instructions $(($1 + 1))
  for ((r = 1; r <= $1; r++)); do
    prompt "$r"
    text $'\n'
  done
}
results() { text $'\f计算结果\n---------------------------\n'; }
row() {
  local t
  printf -v t '第%d个未知数\t|%s\t\n---------------------------\n' "$1" "$2"
  expect+="$t"
}
twoByTwo() {
  entered 2
  results
  row 0 2.00
  row 1 1.00
}
zeroCount() {
  start
  text $'\n未知数个数不能为零\n'
}

# Makes the descriptor (0 or 1) of the command that follows non-blocking, as
# another process sharing it may have done: the flag belongs to the open
# pipe, not to one process.
nonBlocking() {
  perl -MFcntl -e 'my $fh = $ARGV[0] ? \*STDOUT : \*STDIN;
    fcntl($fh, F_SETFL, fcntl($fh, F_GETFL, 0) | O_NONBLOCK) or die "fcntl: $!"' "$1"
}

# expected: $expect as the program must write it, in $work/expected: GBK
# with CRLF line ends (bash's own substitution takes seconds on a long text).
expected() {
  printf '%s' "$expect" | perl -pe 's/\n/\r\n/g' | iconv -f UTF-8 -t GBK >"$work/expected"
}

# check NAME INPUT [VIA]: runs the program on INPUT and compares every byte
# it writes with the expected text. VIA is how the input comes: a file, a
# pipe, or a non-blocking pipe that gives the first line at once and the
# rest a second later.
check() {
  local name=$1 input=$2 via=${3:-file}
  printf '%s' "$input" >"$work/input"
  checkInput "$name" "$via"
}

# checkInput NAME [VIA]: the same on the bytes of $work/input. VIA may also
# be afterOthers: the file, of which another process has read the first line
# (which is no part of the system) before the program starts.
checkInput() {
  local name=$1 via=${2:-file} status
  expected
  expect=''
  case $via in
  pipe)
    # The program may end before the pipe does: cat's broken pipe is not its.
    cat "$work/input" | "$here/run-under-wine" "$exe" >"$work/output" 2>"$work/errors"
    status=${PIPESTATUS[1]}
    ;;
  nonblocking)
    { head -n 1 "$work/input"; sleep 1; tail -n +2 "$work/input"; } |
      { nonBlocking 0 && "$here/run-under-wine" "$exe" >"$work/output" 2>"$work/errors"; }
    status=$?
    ;;
  closed)
    "$here/run-under-wine" "$exe" <&- >"$work/output" 2>"$work/errors"
    status=$?
    ;;
  afterOthers)
    { printf '3\r\n'; cat "$work/input"; } >"$work/later"
    { dd bs=1 count=3 of=/dev/null status=none && "$here/run-under-wine" "$exe" >"$work/output" 2>"$work/errors"; } <"$work/later"
    status=$?
    ;;
  *)
    "$here/run-under-wine" "$exe" <"$work/input" >"$work/output" 2>"$work/errors"
    status=$?
    ;;
  esac
  judge "$name" "$status"
}

# judge NAME STATUS [EXPECTED]: the verdict on one run from its status (it
# must be EXPECTED, 0 unless given), its output against the expected text
# and its standard error: nothing, or where the status is 1 (the output
# failed) one line that says why.
judge() {
  local name=$1 status=$2 wanted=${3:-0}
  local problems=()
  if [ "$status" -eq 124 ]; then
    problems+=("did not end by itself (the key wait blocked?)")
  elif [ "$status" -ne "$wanted" ]; then
    problems+=("exit status $status, not $wanted")
  fi
  cmp -s "$work/expected" "$work/output" || problems+=("output differs")
  if [ "$wanted" -eq 1 ]; then
    [ "$(wc -l <"$work/errors")" -eq 1 ] && grep -q $'^nalvex: write error: [^\r]*[^ .]\r$' "$work/errors" ||
      problems+=("not one line on standard error saying why the output failed")
  elif [ -s "$work/errors" ]; then
    problems+=("wrote to standard error")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok     $name"
    return
  fi
  failed=$((failed + 1))
  echo "FAILED $name: ${problems[*]}"
  echo "  expected:"
  od -An -c "$work/expected" | head -40
  echo "  got:"
  od -An -c "$work/output" | head -40
  head -c 2000 "$work/errors"
}

zeroCount
check zeroCount $'0\n'
zeroCount
check lettersForCount $'abc\n'
zeroCount
check emptyInput ''
start
text $'\n未知数个数必须是正整数\n'
check negativeCount $'-3\n'

twoByTwo
check typedLineByLine $'2\n1 1 3\n1 -1 1\n'
twoByTwo
check allOnOneLine $'2 1 1 3 1 -1 1\n'
twoByTwo
check windowsLineEnds $'2\r\n1 1 3\r\n1 -1 1\r\n'
twoByTwo
check fromAPipe $'2\n1 1 3\n1 -1 1\n' pipe
# A file as Notepad saves it: a UTF-8 byte-order mark first, CRLF line ends.
twoByTwo
check byteOrderMark $'\xef\xbb\xbf2\r\n1 1 3\r\n1 -1 1\r\n'

entered 1
results
row 0 0.50
check oneUnknown $'1\n4 2\n'
entered 1
text $'\f错误'
check zeroLastPivot $'1\n0 5\n'
entered 2
text $'\f无解'
check noSolution $'2\n0 1 1\n0 2 3\n'

# Ties and binary values that round down, and a negative zero.
entered 4
results
row 0 0.12
row 1 0.38
row 2 2.67
row 3 -0.00
check rounding $'4\n8 0 0 0 1\n0 8 0 0 3\n0 0 1 0 2.675\n0 0 0 -1 0.001\n'
# Every digit of the double nearest 1e300.
e300=1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.00
entered 1
results
row 0 "$e300"
check longFixedPoint $'1\n1 1e300\n'
entered 1
results
row 0 inf
check infinity $'1\n1e-300 1e300\n'
# inf - inf in the elimination: the NaN that x86 gives carries its sign.
entered 2
results
row 0 -nan
row 1 -nan
check notANumber $'2\n1e-300 1e300 1\n1e-300 1e300 2\n'

start
instructions 3
prompt 1
text $'\n第1个方程的第2个数字无效：x\n'
check invalidNumber $'2\n1 x 3\n'
# Redirected, a typo ends the run even with the equations typed again after
# it: nobody at a file or pipe can see the refusal.
start
instructions 3
prompt 1
text $'\n第1个方程的第2个数字无效：x\n'
check typoEndsTheRun $'2\n1 x 3\n1 1 3\n1 -1 1\n' pipe
start
instructions 3
prompt 1
text $'\n'
prompt 2
text $'\n第2个方程的输入不完整\n'
check incompleteInput $'2\n1 1 3\n'

# Many unknowns: a long output in many writes, every line feed a CRLF.
n=40
input="$n"$'\n'
entered "$n"
results
for ((r = 0; r < n; r++)); do
  for ((k = 0; k <= n; k++)); do
    if [ "$k" -eq "$r" ]; then
      input+='2 '
    elif [ "$k" -eq "$n" ]; then
      input+="$((2 * r))"$'\n'
    else
      input+='0 '
    fi
  done
  row "$r" "$r.00"
done
check manyUnknowns "$input"

# --- Failure paths: each ends with the right text, then the key wait
# (which returns at once here) and status 0.

start
text $'\n未知数个数太大，内存不足\n'
check largestCount $'2147483647\n'
# A matrix 10% larger than the memory the machine has left: refused at once,
# not granted and then filled towards the end of memory.
available=$(awk '/^MemAvailable:/ { print $2 * 1024 }' /proc/meminfo)
pastAvailable=$(awk -v bytes="$available" 'BEGIN { printf "%d", sqrt(bytes * 1.1 / 8) + 1 }')
start
text $'\n未知数个数太大，内存不足\n'
check countPastTheMemoryLeft "$pastAvailable"$'\n1 2 3\n'

twoByTwo
check nonBlockingInput $'2\n1 1 3\n1 -1 1\n' nonblocking
start
text $'\n未知数个数不能为零\n'
check closedInput '' closed

# checkTarget NAME INPUT TARGET: runs the program on INPUT with standard
# output sent to a TARGET that fails or holds up its writes, and compares
# what arrives with the expected text. Where writes fail the run still goes
# on to its end and exits with 1; where all arrives, with 0:
#   closed, readOnly, directory, full: writes fail, nothing arrives;
#   noReader: a pipe whose reader has gone before the program starts;
#   brokenPipe: the reader takes 100 bytes and goes away; they must be the
#   first 100 of the text;
#   nonBlocking: a non-blocking pipe first read a second later; all arrives;
#   fileSizeLimit: a file that may not grow past 1 KiB (ulimit -f 1), so a
#   write fails half done; the first KiB arrives. Windows has no signal for
#   this: SIGXFSZ, which would end Wine itself, is ignored around it.
checkTarget() {
  local name=$1 input=$2 target=$3 status
  expected
  expect=''
  printf '%s' "$input" >"$work/input"
  : >"$work/output"
  local run=("$here/run-under-wine" "$exe")
  case $target in
  closed)
    "${run[@]}" <"$work/input" >&- 2>"$work/errors"
    status=$?
    ;;
  readOnly)
    "${run[@]}" <"$work/input" 1<"$work/output" 2>"$work/errors"
    status=$?
    ;;
  directory)
    "${run[@]}" <"$work/input" 1<"$work" 2>"$work/errors"
    status=$?
    ;;
  full)
    "${run[@]}" <"$work/input" >/dev/full 2>"$work/errors"
    status=$?
    ;;
  noReader)
    perl -e 'pipe(my $r, my $w) or die "pipe: $!"; close $r;
      open(STDOUT, ">&", $w) or die "dup: $!"; close $w; exec @ARGV or die "exec: $!"' \
      "${run[@]}" <"$work/input" 2>"$work/errors"
    status=$?
    ;;
  brokenPipe)
    "${run[@]}" <"$work/input" 2>"$work/errors" | head -c 100 >"$work/output"
    status=${PIPESTATUS[0]}
    ;;
  nonBlocking)
    { nonBlocking 1 && "${run[@]}" <"$work/input" 2>"$work/errors"; } | { sleep 1; cat; } >"$work/output"
    status=${PIPESTATUS[0]}
    ;;
  fileSizeLimit)
    (
      trap '' XFSZ
      ulimit -f 1
      "${run[@]}" <"$work/input" >"$work/output" 2>"$work/errors"
    )
    status=$?
    ;;
  esac
  case $target in
  closed | readOnly | directory | full | noReader) : >"$work/expected" ;;
  brokenPipe | fileSizeLimit)
    head -c "$([ "$target" = brokenPipe ] && echo 100 || echo 1024)" "$work/expected" >"$work/cut"
    mv "$work/cut" "$work/expected"
    ;;
  esac
  judge "$name" "$status" "$([ "$target" = nonBlocking ] && echo 0 || echo 1)"
}

# A system whose result table is far larger than a pipe holds.
n=300
input="$n"$'\n'
entered "$n"
results
for ((r = 0; r < n; r++)); do
  for ((k = 0; k < n; k++)); do
    if [ "$k" -eq "$r" ]; then input+='1 '; else input+='0 '; fi
  done
  input+=$'1e300\n'
  row "$r" "$e300"
done
table=$expect
for target in closed readOnly directory full noReader brokenPipe nonBlocking fileSizeLimit; do
  expect=$table
  checkTarget "output${target^}" "$input" "$target"
done
# A short output, written all at once at the end of the run, fails the same.
for target in closed full noReader; do
  twoByTwo
  checkTarget "shortOutput${target^}" $'2\n1 1 3\n1 -1 1\n' "$target"
done

# --- Systems in files long enough to be read ahead in parallel, in Windows
# text: CRLF line ends, lone CRs among the whitespace, and a Ctrl+Z, which
# ends the input wherever it stands, as it does through a pipe. The file
# read ahead and the same bytes through a pipe must give the same output,
# the one built here from what the system is.
# expectOutcome N OUTCOME [ROW [NUMBER TEXT] | X1 X2 ...]: the whole output
# for n unknowns solved to the integers X, or refused at number NUMBER of
# equation ROW, which the refusal shows as TEXT (invalid), or in equation
# ROW (incomplete).
expectOutcome() {
  local n=$1 outcome=$2 r
  shift 2
  case $outcome in
  solved)
    entered "$n"
    results
    for ((r = 0; r < n; r++)); do
      row "$r" "$1.00"
      shift
    done
    ;;
  invalid | incomplete)
    start
    instructions $((n + 1))
    for ((r = 1; r < $1; r++)); do
      prompt "$r"
      text $'\n'
    done
    prompt "$1"
    if [ "$outcome" = invalid ]; then
      text "$(printf '\n第%d个方程的第%d个数字无效：%s' "$1" "$2" "$3")"$'\n'
    else
      text "$(printf '\n第%d个方程的输入不完整' "$1")"$'\n'
    fi
    ;;
  esac
}

n=520
mkdir "$work/large"
if ! "$python" "$here/large_system.py" "$work/large" "$n" >"$work/large/cases" || [ ! -s "$work/large/cases" ]; then
  failed=$((failed + 1))
  echo "FAILED large systems: the generator failed"
fi
while read -r name outcome details; do
  cp "$work/large/$name.txt" "$work/input"
  vias=(file pipe)
  # The solved system once more from a file of which another process has
  # read a first line before.
  [ "$name" = solved ] && vias+=(afterOthers)
  for via in "${vias[@]}"; do
    # shellcheck disable=SC2086
    expectOutcome "$n" "$outcome" $details
    checkInput "large${name^}${via^}" "$via"
  done
done <"$work/large/cases"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
