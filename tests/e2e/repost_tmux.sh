#!/usr/bin/env bash
# Reposting in the real zelk in tmux: started on a board list of net ABC, "+" reposts a file
# that lies only in the download directory to net XYZ (copied into the upload directory,
# bracket entry in XYZ's upload pad, upload report in XYZ's send-text file with XYZ's
# signature); "=" then reposts a file of the upload directory in the host-direct form and
# leaves the report chooser with ESC. ABC's files stay as they were.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
require_tool iconv
mkdir -p "$work/tmp" "$work/LOG" "$work/DB/ABC" "$work/DB/XYZ" "$work/UP" "$work/DOWN" "$work/PAD" "$work/TXT"
cd "$work" || exit 1

# The editor appends one line to the file it is given.
printf '%s\n' 'printf '"'"'added\r\n'"'"' >>"$1"' >ed.sh
{
  cfg_lines EDITOR "sh '$work/ed.sh' %1" UP_DIR 'UP\' DOWN_DIR 'DOWN\' PAD 'PAD\' TEXT 'TXT\' \
    BPS 9600 RATE 90 NEWFILE 0 FILELIST 0 MAILCUT 0 ID_MAIL 0 LOGWILD 1 SORT 0 UPCHECK 1 UPPADCHECK 1
  cfg_lines NET_NAME_START ABC "$(sj 'エービーシー網')" XYZ "$(sj 'エックス網')" NET_NAME_END
  cfg_lines CFG_START_ABC LOG_DIR 'LOG\' MAKE_DIR 'DB\ABC' LISTOUT_DIR NONE ID ABC00012 \
    SIGN "$(sj '  ＡＢＣの署名')" SYSOPID ABCSYSOP CFG_END_ABC
  cfg_lines CFG_START_XYZ LOG_DIR 'LOG\' MAKE_DIR 'DB\XYZ' LISTOUT_DIR NONE ID XYZ00011 \
    SIGN "$(sj '    ＸＹＺの署名')" SYSOPID XYZSYSOP CFG_END_XYZ
} >ZELK.CFG

e1=$(entry 1 ZLKDEMO LZH 48213 ABC00034 '96/04/02 デモ用のサンプル一式')
e2=$(entry 2 CALC LZH 12044 ABC00051 '96/04/05 電卓プログラム')
records ' ●(ソフトウェア)' "$(board 'PROGRAM' 1 'プログラム一般')" >DB/ABC/ZELK.FBD
records "$(board '雑談' 1 'よもやま話')" >DB/ABC/ZELK.MBD
records "$e1" "$e2" >DB/ABC/ABC0001.QMV
# Net XYZ: a group line, a filled and a hollow board; a message-board list whose first
# record is a group line.
records ' ●(ファイル)' "$(board 'FREE' 1 'フリーソフト')" "$(mark_board 'DATA' ' □' 2 'データ置き場')" \
  >DB/XYZ/ZELK.FBD
records ' ●(掲示板)' "$(board '連絡' 1 'お知らせ')" "$(board '雑談' 2 '何でも')" >DB/XYZ/ZELK.MBD

# ZLKDEMO.LZH lies only in the download directory (binary bytes, line ends, a NUL);
# CALC.LZH and its description CALC.TXT in the upload directory.
printf 'LZH\0\r\n\x1a\xff\x82\xa0 body' >DOWN/ZLKDEMO.LZH
printf 'calc bytes' >UP/CALC.LZH
{ printf '%s\r\n' "$(sj '電卓です')" 'line two'; } >UP/CALC.TXT
printf 'OLD.LZH earlier\r\n' >PAD/XYZ_U.PAD
printf 'ABC pad\r\n' >PAD/ABC_U.PAD
snap=$(aside_dir)
cp -p ZELK.CFG DB/ABC/* DOWN/ZLKDEMO.LZH PAD/ABC_U.PAD "$snap/"


start_zelk 80 25 abc0001.qmv
tmux_wait_for "ZLKDEMO"
expect_row 12 "$e1"

# "+": the net list starts on the first net.
tmux_send_text "+"
tmux_wait_for "転載先のNETを選択してください"
on_row12 "エービーシー網*"
tmux_send Down
on_row12 "エックス網*"
tmux_send Enter
tmux_wait_for "転載予定ﾌｧｲﾙのｺﾒﾝﾄ ＝ 96/04/02 デモ用のサンプル一式"
tmux_wait_for "エックス網"
on_row12 "*ファイル)"
# The group line cannot be chosen.
tmux_send Enter
sleep 0.3
tmux_wait_for "転載予定ﾌｧｲﾙのｺﾒﾝﾄ"
tmux_send Down Down
on_row12 " |----\\[DATA]*002:データ置き場"
tmux_send Enter
tmux_wait_for "コメント ＝ 96/04/02 デモ用のサンプル一式"
tmux_send Enter
tmux_wait_for "ｱｯﾌﾟﾛｰﾄﾞの報告をﾎﾞｰﾄﾞに書き込みます"
# The target's message boards, its first record under the cursor.
on_row12 "*掲示板)"
tmux_send Enter
sleep 0.3
tmux_send Down Down
on_row12 " |----\\[雑談]*002:何でも"
tmux_send Enter
tmux_wait_for "タイトル ＝"
tmux_send_text "Repost"
tmux_wait_for "Repost"
tmux_send Enter
tmux_wait_for "ZLKDEMO"

exp=$(aside_dir)
{ printf 'OLD.LZH earlier\r\n'; printf '%s\r\n' "$(sj 'DATA ZLKDEMO.LZH 96/04/02 デモ用のサンプル一式')"; } >"$exp/pad"
same PAD/XYZ_U.PAD "$exp/pad"
same UP/ZLKDEMO.LZH "$snap/ZLKDEMO.LZH"
{
  printf 'DW;%s;Repost;Y\r\n' "$(sj 雑談)"
  printf '%s\r\n' "$(sj '  《 ZLKDEMO.LZH 》 を FileBoard : 002:データ置き場')"
  printf '%40s%s\r\n' "" "$(sj にアップロードしました。)"
  printf 'added\r\n\r\n%s\r\n/es\r\n' "$(sj '    ＸＹＺの署名')"
} >"$exp/sent"
same TXT/XYZ.TXT "$exp/sent"
[ -e TXT/ABC.TXT ] && fail "the report went to ABC's send-text file"

# "=" on CALC.LZH: host-direct entry on XYZ's first file board with its description; ESC in
# the report chooser writes no report but keeps the entry.
tmux_send Down
on_row12 "$e2"
tmux_send_text "="
tmux_wait_for "転載先のNETを選択してください(ﾎｽﾄﾀﾞｲﾚｸﾄ形式)"
on_row12 "エービーシー網*"
tmux_send Down Enter
tmux_wait_for "転載予定ﾌｧｲﾙのｺﾒﾝﾄ ＝ 96/04/05 電卓プログラム"
tmux_send Down
on_row12 " |----\\[FREE]*001:フリーソフト"
tmux_send Enter
tmux_wait_for "コメント ＝ 96/04/05 電卓プログラム"
# The comment is edited: erased and typed anew.
for ((i = 0; i < 30; i++)); do tmux_send Delete; done
tmux_send_text "new calc"
tmux_wait_for "コメント ＝ new calc"
sleep 0.2
case $(tmux_row 2) in *"電卓"*) fail "the old comment is still in the field: [$(tmux_row 2)]" ;; esac
tmux_send Enter
tmux_wait_for "ｱｯﾌﾟﾛｰﾄﾞの報告をﾎﾞｰﾄﾞに書き込みます"
tmux_send Escape
tmux_wait_for "CALC"
printf '%s\r\n' F001 cu CALC.LZH 'new calc' y "$(sj '電卓です')" 'line two' /es 'UP\CALC.LZH' .... .... >>"$exp/pad"
same PAD/XYZ_U.PAD "$exp/pad"
same TXT/XYZ.TXT "$exp/sent"

# Leaving the list ends the program normally; ABC's files are untouched.
tmux_send Escape
tmux_wait_for "EXIT=0"
for f in ZELK.CFG ZELK.FBD ZELK.MBD ABC0001.QMV; do
  case $f in ZELK.CFG) path=$f ;; *) path=DB/ABC/$f ;; esac
  cmp -s "$snap/$f" "$path" || fail "$path changed"
done
cmp -s "$snap/ZLKDEMO.LZH" DOWN/ZLKDEMO.LZH || fail "the downloaded file changed"
cmp -s "$snap/ABC_U.PAD" PAD/ABC_U.PAD || fail "ABC's upload pad changed"
[ -e TXT/ABC.TXT ] && fail "ABC's send-text file was written"
[ -e PAD/ABC_D.PAD ] && fail "a download pad was written"
[ -e UP/ZLKDEMO.TXT ] && fail "a stray file in the upload directory"
echo "PASS"
