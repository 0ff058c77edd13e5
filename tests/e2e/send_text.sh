#!/usr/bin/env bash
# zelk --send-text on a copy of the demo net: the send-text file and the pads come out in the
# locale's encoding, a character the encoding lacks is named, and the files stay Shift-JIS.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
counting_failures
demo_copy "$work"
cd "$work" || exit 1
printf 'UM;Y;メモ①おわり\r\n' | iconv -f UTF-8 -t CP932 >ABC.TXT
printf '#MAIL ABC00001 CALC.LZH\r\n' >ABC_U.PAD
cp ABC.TXT sent.orig
cp ABC_U.PAD pad.orig
rm -rf UP # a missing directory is no line of the output

out=$(LC_ALL=C.UTF-8 "$ZELK_BIN" --send-text ABC </dev/null 2>err.txt)
status=$?
[ $status -eq 0 ] || fail "UTF-8: status $status: $(cat err.txt)"
[ "$out" = "$(printf '==> ABC.TXT <==\r\nUM;Y;メモ①おわり\r\n==> ABC_U.PAD <==\r\n#MAIL ABC00001 CALC.LZH\r')" ] ||
  fail "UTF-8 output: $(printf '%s' "$out" | od -c | head)"

LC_ALL=ja_JP.eucJP "$ZELK_BIN" --send-text ABC </dev/null >out.euc 2>err.txt
status=$?
out=$(iconv -f EUC-JP -t UTF-8 out.euc)
[ "$status" -eq 1 ] || fail "EUC-JP: status $status, expected 1"
case $out in *"UM;Y;メモ?おわり"*) ;; *) fail "EUC-JP output: $out" ;; esac
case $(iconv -f EUC-JP -t UTF-8 err.txt) in *"ABC.TXT 1 行 8 桁"*"U+2460"*) ;; *) fail "EUC-JP: the lost character was not named: $(cat err.txt)" ;; esac

cmp -s ABC.TXT sent.orig || fail "the send-text file changed"
cmp -s ABC_U.PAD pad.orig || fail "the upload pad changed"

[ $fails -eq 0 ] && echo "send_text: ok"
exit $((fails > 0))
