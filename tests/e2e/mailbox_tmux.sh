#!/usr/bin/env bash
# The real zelk in tmux on a scratch copy of the demo net (mail kept per partner, MAILPOINT 0):
# SHIFT+f5 opens the partner choice, J jumps to a member, RETURN opens the partner's mail box
# on the newest mail, R replies with the title taken from the mail, and leaving leaves no
# index or work file in the temporary directory.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
demo_net

# The editor: counts its runs and adds a line to the reply.
demo_editor <<'ED'
printf 'see you\r\n' >>"$1"
ED

start_demo_zelk
board_list
cp ABC.TXT before 2>/dev/null || : >before

# The partner choice, member 34 on the cursor row.
choose_partner_34() {
  tmux_send S-F5
  tmux_wait_for "ﾒｰﾙ送受信相手のIDを選択してください"
  tmux_send j
  tmux_wait_for "ＩＤ番号 ＝"
  tmux_send_text "34"
  tmux_send Enter
  tmux_wait_for "+ABC00034  はなこ"
}

choose_partner_34
[ "$(tmux_row 12 | cut -c1-15)" = "    +ABC00034  " ] || fail "member 34 is not on the cursor row"
tmux_send Enter
# The newest mail (sent) in the middle, the older one (received) above it (the terminal may
# pad the ambiguous-width triangles with a blank).
tmux_wait_for "オフ会了解"
tmux_row 3 | grep -q "^送△  *ABC00034 はなこ *オフ会了解" || fail "the newest mail is not the current one"
tmux_row 2 | grep -q "^受▼  *ABC00034 はなこ *オフ会の件" || fail "the older mail is not above"

tmux_send r
tmux_wait_for "タイトル ＝"
tmux_send Enter
wait_count runs 1 "the editor did not run"
tmux_wait_for "オフ会了解"
python3 - <<'PY' || fail "the reply was not queued as expected"
old = open("before", "rb").read()
new = open("ABC.TXT", "rb").read()
sign = "                    たろう".encode("cp932")
want = "DM;ABC00034;0;Re:オフ会了解;Y\r\n\r\nsee you\r\n\r\n".encode("cp932") + sign + b"\r\n/es\r\n"
assert new == old + want, (new[len(old):], want)
PY

tmux_send Escape
tmux_wait_for "ﾒｰﾙ送受信相手のIDを選択してください"
tmux_send Escape
board_list
[ -z "$(ls tmp)" ] || fail "files were left in the temporary directory: $(ls tmp)"
ls DB/ABC/MAIL | grep -q '\$\$' && fail "an index was written into the mail directory"
# Ctrl+C inside a box ends zelk, and its index and work files go with it.
choose_partner_34
tmux_send Enter
tmux_wait_for "オフ会了解"
[ -n "$(ls tmp)" ] || fail "no index in the temporary directory while the box is open"
tmux_send C-c
tmux_wait_exit 10
[ -z "$(ls tmp)" ] || fail "Ctrl+C left files in the temporary directory: $(ls tmp)"
echo "mailbox_tmux: ok"
