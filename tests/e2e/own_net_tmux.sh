#!/usr/bin/env bash
# The README's "Your own net, step by step", followed from an empty directory: zelkcfg writes
# the common settings and a new net (its log directory an old DOS path mapped by ZELK_DRIVES),
# the check finds nothing missing, the help files go beside ZELK.CFG, the terminal program's
# capture lands in the log directory, and zelk makes the missing directories it offers to make
# and cuts the log: the new-file list first, then the file-board list; ZELK.DAT names the log.
# Then a download is marked, an upload registered and a memo queued, and each file is checked
# where the guide says it lands.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
nets=$work/nets
mkdir -p "$nets" "$work/dos/c/TERM/LOG"
export ZELK_DRIVES="C=$work/dos/c"

# keys: each argument is one tmux key or, with a leading "=", a text typed and taken with RETURN
type_keys() {
  local k
  for k in "$@"; do
    if [ "${k:0:1}" = "=" ]; then tmux_send_text "${k:1}"; tmux_send Enter; else tmux_send "$k"; fi
    sleep 0.15
  done
}

# Step 1-2: zelkcfg in an empty directory, the common settings.
tmux_start 80 25 sh -c "cd '$nets' && '$ZELKCFG_BIN'; echo EXIT=\$?; sleep 0.3"
tmux_wait_for "設定を終える"
type_keys 1 1 1 "=up" 2 "=down" 3 "=pad" 4 "=text" 9
type_keys 2 1 "=vi %1" 2 "=less" 3 "=lha l" 4 "=ls -l" 9
type_keys 3 7 "=1" 8 "=1" 6 "=1" 9
type_keys 5 1 "=2400,9600,28800" 2 "=2600" 9 9
tmux_wait_for "設定を終える"
[ -f "$nets/ZELK.CFG" ] || fail "leaving the common settings wrote no ZELK.CFG"
# Step 3: the net, with its log directory as an old DOS path.
type_keys 2 "=99" "=MYN" "=わたしのネット"
tmux_wait_for "わたしのネット"
type_keys 1 1 "=C:\\TERM\\LOG\\" 2 "=db\\myn" 3 "=db\\myn\\prof" 4 "=db\\myn\\hosoku" 5 "=db\\myn\\mail" 6 "=none" 9
type_keys 2 1 "=MYN00123" 2 "=> " 3 "=    わたし" 4 "=MYNSYSOP" 5 "=MYNGUEST" 6 "=2700" 9 9
type_keys "=0"
tmux_wait_for "設定を終える"
type_keys 9
tmux_wait_for "EXIT=0"
cfg=$(iconv -f CP932 -t UTF-8 "$nets/ZELK.CFG" | tr -d '\r')
for kv in "PAGER:less" "NEWFILE:1" "FILELIST:1" "ID_MAIL:1" "BPS:2400,9600,28800" "RATE:2600" \
  "LOG_DIR:C:\\TERM\\LOG\\" "MAKE_DIR:db\\myn" "LISTOUT_DIR:none" "ID:MYN00123" "RATE2:2700"; do
  key=${kv%%:*} value=${kv#*:}
  got=$(awk -v k="$key" 'prev == k { print; exit } { prev = $0 }' <<<"$cfg")
  [ "$got" = "$value" ] || fail "ZELK.CFG: $key is [$got], expected [$value]"
done
(cd "$nets" && "$ZELKCFG_BIN" check >"$work/check.out") || fail "zelkcfg check found something: $(cat "$work/check.out")"

# Step 4: the help files beside ZELK.CFG.
cp "$E2E_SRC"/data/zelkhlp*.txt "$nets/"

# Step 6: what the terminal program captured during a call.
{
  printf '%s\r\n' 'CONNECT 9600' '== FileBoard List ==' "$(printf '%070d' 0 | tr 0 -)" \
    ' ●(ソフトウェア)' "$(board 'PROGRAM ' 1 'プログラム一般')" ''
  printf '%s\r\n' '== FileList  PROGRAM   プログラム一般' ' No. ファイル名    サイズ    登録者   説明' \
    "$(printf '%070d' 0 | tr 0 =)" "$(entry 1 MYTOOL LZH 4096 MYN00007 '96/06/01 わたしの道具')" \
    "$(printf '%062d' 0 | tr 0 -)"
  printf '%s\r\n' '== MessBoard List ==' "$(printf '%070d' 0 | tr 0 -)" "$(board 'CHAT' 1 '雑談')" '' 'NO CARRIER'
} | iconv -f UTF-8 -t CP932 >"$work/dos/c/TERM/LOG/MYN0101.LOG"

# Step 7: the first start, in the configuration's directory (the relative paths count from
# there): the directories of step 2 do not exist yet, and zelk offers to make them.
tmux_start 80 25 sh -c "cd '$nets' && TMP='$work' '$ZELK_BIN'; echo EXIT=\$?; sleep 0.3"
tmux_wait_for "作成しますか" 20
for d in "UP_DIR UP" "DOWN_DIR DOWN" "PAD PAD" "TEXT TEXT"; do tmux_wait_for "  $d\\"; done
tmux_send y
tmux_wait_for "作成しました: TEXT"
for d in UP DOWN PAD TEXT; do [ -d "$nets/$d" ] || fail "zelk did not make $d"; done
tmux_send Enter
tmux_wait_for "MYTOOL" 20
tmux_wait_for "ボード  終了"
case $(tmux_row 24) in *"検索"*) fail "the new-file list did not come first" ;; esac
tmux_send Escape
tmux_wait_for "NET選"
tmux_wait_for " |----[PROGRAM ]"
# zelk upper-cases the directories it makes, as DOS did: db\myn is created as DB/MYN.
grep -q 'MYN0101.LOG' "$nets/DB/MYN/ZELK.DAT" || fail "ZELK.DAT does not name the log"
[ -s "$nets/DB/MYN/MYN0001.QMV" ] || fail "the board's list file was not written"

# Step 8: a download marked. RETURN on the board's line opens its list, Space marks the
# entry, ESC leaves the list and writes the mark.
tmux_send Down
sleep 0.2
case $(tmux_row 12) in " |----[PROGRAM ]"*) ;; *) fail "the cursor is not on board PROGRAM: $(tmux_row 12)" ;; esac
tmux_send Enter
tmux_wait_for "FILE :   1"
tmux_send Space
tmux_wait_for "ＤＬ :   1"
tmux_send Escape
tmux_wait_for "NET選"
printf '%-20s; %s %s\r\n' 'PROGRAM  1' 'MYTOOL  .LZH' '96/06/01 わたしの道具' | iconv -f UTF-8 -t CP932 >"$work/want_d"
same "$nets/PAD/MYN_D.PAD" "$work/want_d" "the download pad"
grep -q 'MYTOOL' "$nets/DB/MYN/MYN0001.DWN" || fail "the download record file does not hold the entry"
[ "$(head -c 30 "$nets/DB/MYN/MYN0001.QMV" | tail -c 1)" = '*' ] || fail "the entry is not flagged as handled"

# An upload registered: the file goes into UP, U on the board's line, RETURN on the file, the
# comment, RETURN; ESC in the message-board chooser skips the upload report.
printf 'my upload\r\n' >"$nets/UP/MYUP.TXT"
tmux_send u
tmux_wait_for "MYUP    .TXT"
tmux_send Enter
tmux_wait_for "コメント ＝"
tmux_send_text "first upload"
tmux_wait_for "first upload"
tmux_send Enter
tmux_wait_for "ｱｯﾌﾟﾛｰﾄﾞの報告をﾎﾞｰﾄﾞに書き込みます"
tmux_send Escape
tmux_wait_for "NET選"
printf 'PROGRAM  MYUP.TXT first upload\r\n' >"$work/want_u"
same "$nets/PAD/MYN_U.PAD" "$work/want_u" "the upload pad"

# A memo queued: M, the text, RETURN: one line in the send-text file.
tmux_send m
tmux_wait_for "メモ ＝"
tmux_send_text "hello"
tmux_wait_for "hello"
tmux_send Enter
tmux_wait_for "NET選"
printf 'UM;Y;hello\r\n' >"$work/want_t"
same "$nets/TEXT/MYN.TXT" "$work/want_t" "the send-text file"

tmux_send Escape
tmux_wait_for "EXIT=0"
echo "PASS"
