#!/usr/bin/env python3
"""Writes the demo net's files: ZELK.CFG and the captured logs, Shift-JIS with CR LF.

Everything here is invented for the demo. Run from any directory:
    python3 examples/demo/make_logs.py
The generated files are committed too, so the demo works without Python.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def sj(text):
    return text.encode("cp932")


def fit(text, width):
    """Blank-filled or cut to width bytes (inputs never cut a double-byte character)."""
    b = sj(text) if isinstance(text, str) else text
    b = b[:width]
    return b + b" " * (width - len(b))


def rjust(text, width):
    b = sj(str(text))
    return b" " * (width - len(b)) + b


def write(path, lines):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        for line in lines:
            f.write((sj(line) if isinstance(line, str) else line) + b"\r\n")


# ---- host screens --------------------------------------------------------------------------

def main_menu(net):
    return f"【{net}】メインメニュー (F,M,B,E,P,U,G,?) : "


def sub_menu(net):
    return f"〔{net}〕メイン 掲示板メニュー (R,W,L,Q) : "


def board_record(name, number, title, mark="■"):
    """One line of a host's board list: name in brackets, number and title at fixed columns."""
    head = fit(" |----[" + name + "]", 32)
    return head + sj(mark) + sj("%03d" % number) + b":" + fit(title, 32)


def group_line(text):
    return sj(" ●(" + text + ")")


def file_line(number, name, ext, size, uploader, comment):
    """A file entry: number 1-4, name 6-13, "." 14, extension 15-17, size 18-25,
    uploader 31-38, comment from 40."""
    return (rjust(number, 4) + b" " + fit(name, 8) + b"." + fit(ext, 3) + rjust(size, 8)
            + b"     " + fit(uploader, 8) + b" " + sj(comment))


def file_list_ruler():
    return " No. ファイル名    サイズ    登録者   日付     説明"


def board_file_list(net, name, title, entries):
    lines = [b"== FileList  " + fit(name, 10) + sj(title), file_list_ruler(),
             "=" * 70]
    lines += [file_line(*e) for e in entries]
    lines += ["--------------------------------------------------------------", main_menu(net)]
    return lines


def new_file_search(number, name, title, entries):
    header = b"  FILE:" + sj("%03d" % number) + b"  " + fit(name, 8) + b"  " + fit(title, 32) \
        + sj(" を検索中")
    lines = [header, file_list_ruler()]
    lines += [file_line(*e) for e in entries]
    lines += ["", "新着ファイルの検索を終わります"]
    return lines


def received_mail(number, date, sender, handle, subject, text):
    header = fit("Mail          (%04d) %s" % (number, date), 46) + b"from: " + sj(sender) \
        + b" " + sj(handle)
    return [header, fit("Subject", 12) + sj(": " + subject), ""] + text + \
        ["", "削除しますか (Y/N) ? N"]


def sent_mail(recipients, date, subject, text, reply="メール送信終了しました"):
    lines = [b"MAIL to: " + fit(recipients[0][0], 8) + b" " + sj(recipients[0][1])]
    for rid, handle in recipients[1:]:
        lines.append(b" " * 9 + fit(rid, 8) + b" " + sj(handle))
    lines += ["",
              fit("MAIL          (----) " + date, 46) + sj("(送信)"),
              fit("Subject", 12) + sj(": " + subject),
              "本文を入力してください。最後の行に /es と入力すると終わります。",
              "----+----1----+----2----+----3----+----4----+----5----+----6----+----7"]
    lines += text + ["/es", "送信しますか (Y/N) ? Y", reply, ""]
    return lines


def read_notices(entries):
    return ["  == メール送信状況 ==", "-" * 60] + entries + [""]


def description(fname, uploader, size, text, ending="ダウンしますか (Y/N/B) ? N"):
    return (["ファイル名 : " + fname,
             "登録者     : " + uploader,
             "サイズ     : %d バイト" % size,
             "予想時間   : 2分 (9600bps)",
             "残り時間   : 48分",
             "-" * 60,
             "説明 :"]
            + text + [ending])


def profile(mid, handle, text):
    return [b"== Profile  " + sj(mid) + b" " + sj(handle) + b" ==", "-" * 60] + text


def member_list(rows):
    lines = ["ＩＤ       ハンドル", "-" * 40]
    lines += [fit(mid, 10) + sj(handle) for mid, handle in rows]
    return lines + [""]


def access_member_list(rows):
    lines = ["ID       Handle             Time", "-" * 40]
    lines += [fit(mid, 9) + fit(handle, 18) + b" " + sj(t) for mid, handle, t in rows]
    return lines + [""]


def mess_header(number, name, title):
    return b"  Mess:" + sj("%03d" % number) + b" " + fit(name, 10) + b" " + fit(title, 32)


def message(number, date, subject, sender, handle, text):
    head = fit("Mes:%5d  %s  %s" % (number, date, subject), 52) + sj(sender) + b" " + sj(handle)
    return [head] + text + [""]


def login(net, date):
    return ["ATDT0120XXXXXX", "CONNECT 9600", "",
            f"  ようこそ {net} へ", "  ログイン名を入力してください : ABC00012",
            "  パスワード : ********", f"  最終ログイン日時 {date}", ""]


def logoff(net):
    return [main_menu(net) + "G", "  ご利用ありがとうございました。", "NO CARRIER"]


# ---- net ABC: デモネット ---------------------------------------------------------------------

ABC = "デモネット"

ABC_FILE_BOARDS = [
    group_line("ソフトウェア"),
    board_record("PROGRAM", 1, "プログラム一般"),
    board_record("TOOL", 2, "ツール・ユーティリティ"),
    board_record("GAME", 3, "ゲーム", "□"),
    group_line("データ"),
    board_record("TEXT", 4, "文書・テキスト"),
    board_record("GRAPH", 5, "画像データ"),
]

ABC_MESS_BOARDS = [
    board_record("雑談", 1, "よもやま話"),
    board_record("質問", 2, "質問コーナー"),
    board_record("連絡", 3, "シスオペからの連絡"),
]

P1 = [
    (1, "ZLKDEMO", "LZH", 48213, "ABC00012", "96/04/02 デモ用のサンプル一式"),
    (2, "CALC", "LZH", 12044, "ABC00034", "96/04/05 電卓プログラム"),
    (3, "SJISCHK", "LZH", 8802, "ABC00051", "96/04/11 シフトJIS検査ツール"),
    (5, "LIFE98", "LZH", 20480, "ABC00034", "96/04/20 ライフゲーム"),
    (4, "MEMOPAD", "LZH", 15377, "ABC00077", "96/04/18 メモ帳"),
]
P1_AGAIN = [
    (6, "HEXDUMP", "LZH", 6120, "ABC00051", "96/05/02 十六進ダンプ"),
    (5, "LIFE98", "LZH", 20736, "ABC00034", "96/05/01 ライフゲーム 改訂版"),
    (2, "CALC", "LZH", 12044, "ABC00034", "96/04/05 電卓プログラム"),
    (1, "ZLKDEMO", "LZH", 48213, "ABC00012", "96/04/02 デモ用のサンプル一式"),
]
P2 = [
    (1, "DIRSORT", "LZH", 9216, "ABC00077", "96/03/30 ディレクトリ整列"),
    (2, "TIMECHK", "LZH", 4408, "ABC00012", "96/04/12 時刻合わせ"),
    (3, "RENAME8", "LZH", 7011, "ABC00051", "96/04/28 一括改名"),
]
P3_NEW = [
    (11, "MAZE", "LZH", 30150, "ABC00034", "96/05/01 迷路ゲーム"),
    (12, "SHOGI98", "LZH", 88412, "ABC00077", "96/05/02 将棋"),
]
P4_NEW = [
    (7, "MANUAL", "TXT", 20992, "ABC00051", "96/05/03 通信入門テキスト"),
]

ABC_MEMBERS = [
    ("ABCSYSOP", "しすおぺ"),
    ("ABC00012", "たろう"),
    ("ABC00034", "はなこ"),
    ("ABC00051", "じろう"),
    ("ABC00077", "さくら"),
]

log1 = []
log1 += login(ABC, "96/05/01 21:00")
log1 += ["  == お知らせ ==", "  5月の定例オフ会は第3土曜日です。", ""]
log1 += read_notices(["ABC00034 はなこ     96/04/30 22:13  オフ会の件"])
log1 += [main_menu(ABC) + "I"]
log1 += ["== Net Information ==", "", "  デモネット ネット情報", "",
         "  開局      : 1995年4月1日", "  回線      : 2回線 (9600bps)",
         "  運営      : しすおぺ (ABCSYSOP)", "  会員数    : 128名", "",
         main_menu(ABC) + "F"]
log1 += ["== FileBoard List ==", "-" * 70] + ABC_FILE_BOARDS + [""]
log1 += ["ボード番号を入力してください : 1"]
log1 += board_file_list(ABC, "PROGRAM", "プログラム一般", P1)
log1 += ["ファイル番号を入力してください : 1"]
log1 += description("ZLKDEMO.LZH", "ABC00012 たろう", 48213,
                    ["  このネットの使い方を説明するデモ用のファイル一式です。",
                     "  解凍すると README.DOC ができます。",
                     "  ご意見は たろう (ABC00012) まで。"])
log1 += board_file_list(ABC, "TOOL", "ツール・ユーティリティ", P2)
log1 += [main_menu(ABC) + "M"]
log1 += ["== MessBoard List ==", "-" * 70] + ABC_MESS_BOARDS + [""]
log1 += [mess_header(1, "[雑談]", "よもやま話 (5月)")]
log1 += message(101, "96/04/29 20:11", "連休の予定", "ABC00034", "はなこ",
                ["  連休はどこかへ出かけますか？"])
log1 += message(102, "96/04/29 23:40", "Re:連休の予定", "ABC00051", "じろう",
                ["  家でプログラムを書いています。"])
log1 += message(103, "96/04/30 08:02", "Re:連休の予定", "ABCGUEST", "げすと",
                ["  はじめまして。"])
log1 += [mess_header(4, "[新設]", "新しいボード")]
log1 += message(1, "96/04/30 09:00", "開設しました", "ABCSYSOP", "しすおぺ", ["  よろしく。"])
log1 += [sub_menu(ABC) + "Q", main_menu(ABC) + "E"]
log1 += received_mail(12, "96/04/30 22:15", "ABC00034", "はなこ", "オフ会の件",
                      ["たろうさん、こんばんは。", "今月のオフ会ですが、会場が駅前の喫茶店に",
                       "変わりました。よろしくお願いします。", "                     はなこ"])
log1 += received_mail(13, "96/05/01 07:30", "ABCSYSOP", "しすおぺ", "登録ありがとう",
                      ["ファイルの登録ありがとうございました。", "しすおぺ"])
log1 += ["メールを書きます。"]
log1 += sent_mail([("ABC00034", "はなこ"), ("ABC00051", "じろう")], "96/05/01 21:20",
                  "オフ会了解", ["了解です。当日は少し遅れるかもしれません。", "たろう"])
log1 += [main_menu(ABC) + "U"]
log1 += member_list(ABC_MEMBERS)
log1 += [main_menu(ABC) + "P"]
log1 += ["誰のプロフィールを見ますか : ABC00034"]
log1 += profile("ABC00034", "はなこ", ["  趣味     : 散歩、パソコン通信", "  出身     : 神奈川県",
                                       "  ひとこと : 気軽に声をかけてください。"])
log1 += profile("ABC00051", "じろう", ["  趣味     : プログラミング", "  ひとこと : Cで書いています。"])
log1 += ["誰のプロフィールを見ますか : "]
log1 += logoff(ABC)

log2 = []
log2 += login(ABC, "96/05/03 21:00")
log2 += [main_menu(ABC) + "F"]
log2 += new_file_search(3, "GAME", "ゲーム", P3_NEW)
log2 += new_file_search(4, "TEXT", "文書・テキスト", P4_NEW)
log2 += new_file_search(9, "MUSIC", "音楽データ", [
    (1, "CANON", "MID", 3311, "ABC00077", "96/05/03 カノン")])
log2 += board_file_list(ABC, "PROGRAM", "プログラム一般", P1_AGAIN)
log2 += ["ファイル番号を入力してください : 6"]
log2 += description("HEXDUMP.LZH", "ABC00051 じろう", 6120,
                    ["  ファイルを十六進で表示します。"],
                    ending="これでいいですか (Y/N) ? N")
log2 += [main_menu(ABC) + "M"]
log2 += [mess_header(2, "[質問]", "質問コーナー (5月)")]
log2 += message(40, "96/05/02 19:00", "解凍できません", "ABC00077", "さくらんぼ",
                ["  MEMOPAD.LZH が解凍できません。"])
log2 += message(41, "96/05/02 21:30", "Re:解凍できません", "ABC00051", "じろう",
                ["  もう一度ダウンロードしてみてください。"])
log2 += ["重要ニュースを表示します。", ""]
log2 += read_notices(["ABC00034 はなこ     96/05/01 23:02  オフ会了解",
                      "ABC00051 じろう     96/05/02 06:45  オフ会了解"])
log2 += received_mail(14, "96/05/02 08:00", "ABC00051", "じろう", "Re:オフ会了解",
                      ["了解しました。", "じろう"])
log2 += sent_mail([("ABC09999", "(不明)")], "96/05/03 21:30", "テスト", ["届くかな"],
                  reply="メール送信失敗 : そのIDは登録されていません")
log2 += [main_menu(ABC) + "A"]
log2 += access_member_list([("ABCSYSOP", "しすおぺ", "20:55-21:40"),
                            ("ABC00077", "さくらんぼ", "21:02-21:15"),
                            ("ABCGUEST", "げすと", "21:05-21:06"),
                            ("ABC00102", "ななし", "21:10-21:30")])
log2 += logoff(ABC)

# ---- net XYZ: サンプル草の根 -----------------------------------------------------------------

XYZ = "サンプル草の根"
log3 = []
log3 += login(XYZ, "96/05/02 22:00")
log3 += ["== FileBoard List ==", "-" * 70,
         group_line("一般"),
         board_record("FREE", 1, "フリーソフト"),
         board_record("DATA", 2, "データ置き場"), ""]
log3 += board_file_list(XYZ, "FREE", "フリーソフト", [
    (1, "XYZTERM", "LZH", 61440, "XYZ00003", "96/04/01 通信ソフト"),
    (2, "XYZTERM", "DOC", 5120, "XYZ00003", "96/04/01 通信ソフトの説明"),
    (3, "CLOCK98", "LZH", 2048, "XYZ00009", "96/04/22 時計")])
log3 += member_list([("XYZSYSOP", "かんりにん"), ("XYZ00003", "つうしん"), ("XYZ00009", "とけい")])
log3 += received_mail(3, "96/05/02 12:00", "XYZSYSOP", "かんりにん", "ようこそ",
                      ["サンプル草の根へようこそ。", "かんりにん"])
log3 += logoff(XYZ)

write("LOG/ABC0101.LOG", log1)
write("LOG/ABC0102.LOG", log2)
write("LOG/XYZ0101.LOG", log3)

# ---- ZELK.CFG ------------------------------------------------------------------------------

SEP = "-" * 78
cfg = [SEP, "                        ＺＥＬＫ．ＥＸＥ用設定ファイル", SEP]
common = [
    ("EDITOR", "vi %1"), ("PAGER", "less"), ("LZH_UT", "lha l"), ("FIND", "find . -iname "),
    ("UP_DIR", "UP\\"), ("DOWN_DIR", "DOWN\\"), ("PAD", ""), ("TEXT", ""),
    ("BPS", "2400,9600,14400,28800"), ("RATE", "2600"),
    ("YOUR_UP", "*** あなたが登録したファイル ***"), ("UNKNOWN", "(名簿にないID)"),
    ("KTX", "none"), ("WTERM", "none"), ("AIRCRAFT", "none"),
    ("SORT", "0"), ("B_MAIL", "0"), ("UPCHECK", "1"), ("UPPADCHECK", "1"),
    ("MAILCUT", "0"), ("ID_MAIL", "1"), ("NEWFILE", "1"), ("FILELIST", "1"),
    ("MAILPOINT", "0"), ("LOGWILD", "1"), ("FILEHEADER", "0"),
]
for key, value in common:
    cfg += [key, value]
cfg += [SEP, "NET_NAME_START", "ABC", ABC, "XYZ", XYZ, "NET_NAME_END", SEP]


def net_section(header, sysop, guest, own, handle, rate):
    lines = ["CFG_START_" + header]
    for key, value in [("LOG_DIR", "LOG\\"), ("MAKE_DIR", "DB\\" + header),
                       ("PROF_DIR", "DB\\" + header + "\\PROF"),
                       ("HOSOKU", "DB\\" + header + "\\HOSOKU"),
                       ("MAIL_DIR", "DB\\" + header + "\\MAIL"),
                       ("LISTOUT_DIR", "OUT\\"),
                       ("ID", own), ("INYO", "> "), ("SIGN", "                    " + handle),
                       ("SYSOPID", sysop), ("GUESTID", guest), ("RATE2", rate)]:
        lines += [key, value]
    return lines + ["CFG_END_" + header, SEP]


cfg += net_section("ABC", "ABCSYSOP", "ABCGUEST", "ABC00012", "たろう", "2600")
cfg += net_section("XYZ", "XYZSYSOP", "XYZGUEST", "XYZ00011", "たろう", "2300")
write("ZELK.CFG", cfg)

# The upload directory holds two small files to register.
write("UP/GREET.TXT", ["デモネットの皆さん、こんにちは。", "たろう"])
write("UP/MEMO2.TXT", ["メモ帳の改訂版の説明です。"])

# The list exports of every net go into OUT (LISTOUT_DIR), which must exist.
write("OUT/README.TXT", ["zelk がリストを自動変換したファイル (ABC.BRF, ABC.BRD, ABC.usr ...) がここに入ります。"])


def crc16(data):
    """The CRC of LZH archives (polynomial 8005h, reflected)."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lzh_stored(members):
    """An LZH archive (level-0 headers, method -lh0-: stored) of (name, bytes) members."""
    out = b""
    for name, data in members:
        stamp = ((5 << 11) | (30 << 5)).to_bytes(2, "little") + (((1996 - 1980) << 9) | (4 << 5) | 5).to_bytes(2, "little")
        body = (b"-lh0-" + len(data).to_bytes(4, "little") + len(data).to_bytes(4, "little") + stamp
                + b"\x20\x00" + bytes([len(name)]) + name + crc16(data).to_bytes(2, "little"))
        out += bytes([len(body), sum(body) & 0xFF]) + body + data
    return out + b"\x00"


# A file of the ABC lists that was already downloaded: the archive tool lists it (SHIFT+RETURN
# or Ctrl+J on its entry) and reposting copies it from here into UP.
os.makedirs(os.path.join(HERE, "DOWN"), exist_ok=True)
with open(os.path.join(HERE, "DOWN", "CALC.LZH"), "wb") as f:
    f.write(lzh_stored([(b"CALC.DOC", sj("電卓プログラムの説明\r\n")), (b"CALC.COM", bytes(range(64)))]))
