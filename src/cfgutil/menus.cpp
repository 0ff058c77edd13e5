// The numbered menus of zelkcfg: the main menu, the common settings, the net list and the net
// sections. A menu of settings rewrites ZELK.CFG when it is left.
#include "cfgutil/cfgutil.h"

#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/txn.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelk {
namespace {

// Nets 1 to 21 fill rows 3 to 23 on the left, nets 22 to 40 rows 3 to 21 on the right; the right
// column's rows 22 and 23 hold the choices 98 and 99.
constexpr int kMenuNets = 40;      // the net menu lists two columns: 21 and 19 nets
// Six characters give at most 999999, which keeps readNumber's cast from long to int exact.
constexpr int kNumberInputLen = 6; // digits of the net menu's number input

// A text or number setting on a setting screen.
struct Item {
  std::string label;
  // Exactly one of text and number is set. Both point at values owned by ctx, so an edit through
  // them changes the settings in memory at once.
  std::string* text = nullptr;
  int* number = nullptr;
  std::vector<std::string> help;
  // Input length handed to AskField when the item is edited.
  int limit = 50;
};

// The default rows suit four items: rows 6, 8, 10 and 12, the way back on 14 and the prompt on 17.
// Screens with another number of items set their own rows, staying above row 19, where edit prints
// the help.
struct SettingScreen {
  std::string title;
  std::vector<Item> items;
  int firstRow = 6, rowStep = 2, backRow = 14, promptRow = 17;
  std::string back = "         ９・・・戻る"; // UTF-8
  bool netLine = false;                       // the current net's header and name on row 5
};

// A 0/1 switch of the operation screen.
struct Switch {
  char key;
  std::string label;
  // Points into ctx.settings; the value may be something other than 0 or 1 when the file says so.
  int* value;
  std::string text0, text1, help;
};

// A typed number: leading blanks, a sign, digits and a fraction, rounded half away from zero.
// Nothing when the text holds no number or the result lies outside 16 bits.
std::optional<int> typedNumber(std::string_view s) {
  long v = 0;
  size_t end = 0;
  const bool whole = parseNumber(s, v, &end); // false when no digit follows the sign
  // Only the first digit behind the point is looked at, since it alone decides the rounding.
  const bool fraction = end + 1 < s.size() && s[end] == '.' && s[end + 1] >= '0' && s[end + 1] <= '9';
  if (!whole && !fraction) return std::nullopt;
  if (v < -32768 || v > 32767) return std::nullopt; // also what parseNumber saturated
  // At this point a digit or a point has been found, so the text holds a character other than a
  // blank and the index is valid.
  const bool negative = s[s.find_first_not_of(' ')] == '-';
  // "12.5" gives 13 and "-12.5" gives -13. The sign is taken from the text, because "-0.5" has a
  // whole part of 0 that carries none, and still becomes -1.
  if (fraction && s[end + 1] >= '5') v += negative ? -1 : 1;
  // Checked again after rounding: "32767.5" passes the first test and becomes 32768 here.
  if (v < -32768 || v > 32767) return std::nullopt;
  return static_cast<int>(v);
}

class Menus {
public:
  explicit Menus(Context& c) : ctx(c), scr(c.screen) {}

  void run() {
    removeLeftovers();
    // Taken before the settings are loaded: if another program writes the file between the two
    // steps, the bytes differ at the first rewrite and it is refused.
    asRead = configBytes();
    LoadCommonSettings(ctx);
    mainMenu();
    S_COLOR(scr, 7, 0);
    ClearScreen(scr);
    // An unchanged file is left alone, and so is its backup.
    rewrite([](const CfgLines& old) { return TidiedSeparators(old); }, true);
  }

private:
  Context& ctx;
  Screen& scr;
  // Set only after a successful save, so a failed first save tries the backup again, and later
  // saves of this run do not overwrite it with an edited file.
  bool backupKept = false; // the file as it was before this run is in zelk_cfg.bak
  // ZELK.CFG as this session read it (or last wrote it): a file changed since is not replaced,
  // or the other writer's change would be lost.
  std::string asRead;

  // A missing or unreadable file gives an empty string, the same as an empty one. The comparison
  // in rewrite therefore doesn't detect a read failure; ReadConfigLines behind it does.
  std::string configBytes() const {
    std::string bytes;
    return platform::readWholeFile(ctx.configFile(), bytes) == 0 ? bytes : std::string();
  }
  // What a killed rewrite left beside ZELK.CFG, when no rewrite is under way.
  void removeLeftovers() {
    platform::DirLock lock;
    std::string holder;
    // Without the lock another rewrite may be using the scratch file, so nothing is deleted and
    // the menus start all the same.
    if (lock.acquire(ctx.configDir, "zelkcfg", holder, kConfigLockName) != 0) return;
    std::vector<std::string> removed;
    (void)platform::deleteFiles(ctx.configDir + std::string(kConfigScratchName)); // none is fine
    (void)platform::removeLeftovers(ctx.configDir, removed);                      // unlistable: they stay
  }

  // ---- Furniture -----------------------------------------------------------------------------
  void frame() {
    // Static, so the conversion to Shift-JIS is done once and not on every redraw.
    static const std::string title = sjis("   ＺＥＬＫ ＣＦＧ Utility              ");
    ClearScreen(scr);
    ShowTitleText(scr, title, ctx.net.name);
    S_COLOR(scr, 7, 0);
  }
  // Takes UTF-8 and converts it. Strings that are already Shift-JIS, such as item labels and help
  // lines, go to PrintAt directly, or they would be converted twice.
  void text(int row, std::string_view utf8) { PrintAt(scr, 1, row, sjis(utf8)); }
  void clearRow(int row) { PrintAt(scr, 1, row, std::string(79, ' ')); }

  // Polls for a key; the clock on the title line follows every poll.
  std::string waitKey() {
    // The key is tested only after the clock has been drawn, so the clock is refreshed at least
    // once per wait.
    for (;;) {
      Locate(scr, 1, 32, false); // the cursor stays hidden while a menu waits
      ShowClock(scr);
      std::string key = InKey(scr);
      if (!key.empty()) return key;
    }
  }
  // Tested before a menu's own keys, so no item or switch can use "9".
  bool isBack(const std::string& key) const { return key == "9" || key == keys::Esc; }

  // The menus' inputs: no end mark, and the clock goes on as it does while a menu waits.
  std::optional<std::string> readText(int column, int row, int limit) {
    return AskField(scr, column, row, limit, {}, 1, FieldStyle{.endMark = false, .clock = true});
  }

  // A whole number after a "? " prompt; asked again until the entry is one. ESC counts as 0.
  int readNumber(int column, int row) {
    for (;;) {
      PrintAt(scr, column, row, "? ");
      std::optional<std::string> typed = readText(column + 2, row, kNumberInputLen);
      // Both callers treat 0 as leaving: netMenu returns on it and deleteNet refuses a number
      // below 1.
      if (!typed) return 0;
      const std::string t = trim(*typed);
      long value = 0;
      size_t end = 0;
      // The number must use up the whole entry: "12" is taken, while "12a", "1.5" and an empty
      // entry are asked again.
      if (parseNumber(t, value, &end) && end == t.size()) return static_cast<int>(value);
      // Blanks the prompt and the rejected entry up to column 79; from column 53 that is 27
      // blanks.
      PrintAt(scr, column, row, std::string(static_cast<size_t>(80 - column), ' '));
    }
  }

  std::string netLine() const {
    return std::string(29, ' ') + fitField(ctx.net.header, 8) + " " + fitField(ctx.net.name, 30);
  }

  // ---- Rewriting ZELK.CFG --------------------------------------------------------------------
  void report(int err) {
    // Uses the line above the status row and waits for a key, since the next menu frame clears the
    // screen and the message with it.
    PrintAt(scr, 1, scr.StatusRow - 1,
            platform::fileFailureText(sjis("ZELK.CFG を書き換えられませんでした"), ctx.configFile(), err) +
                sjis("。変更はファイルに保存されていません"));
    Beep(scr);
    WaitAnyKey(scr);
  }
  // Both steps after a successful replacement are needed for the next rewrite: the backup is not
  // made again, and asRead must match the new file or the program would take its own save for
  // another writer's change.
  bool save(const CfgLines& lines) {
    if (ReplaceConfigFile(ctx, lines, !backupKept) != 0) {
      report(ctx.lastError);
      return false;
    }
    backupKept = true;
    asRead = configBytes();
    return true;
  }
  // The order is lock, compare, read, make, save. The lock object lives until the function
  // returns, so the comparison and the replacement fall under the same lock. Returns true when the
  // file holds the wanted lines, including when onlyWhenChanged found nothing to do; false leaves
  // the values in ctx as they are.
  template <class Rewrite> bool rewrite(Rewrite make, bool onlyWhenChanged = false) {
    // One rewrite at a time: another zelkcfg's changes would be lost between its read and ours.
    platform::DirLock lock;
    std::string holder;
    if (int err = lock.acquire(ctx.configDir, "zelkcfg", holder, kConfigLockName); err != 0) {
      // Only an access error that comes with a holder's name means that another program is
      // rewriting; every other failure is reported as an error of the file.
      if (err != platform::kAccessError || holder.empty()) {
        report(err); // the directory cannot take the lock file: nor would it take the rewrite
        return false;
      }
      PrintAt(scr, 1, scr.StatusRow - 1,
              sjis("ZELK.CFG は別のプログラムが書き換え中です: ") + platform::utf8ToSjis(holder));
      Beep(scr);
      WaitAnyKey(scr);
      return false;
    }
    // Compares whole contents, so a file rewritten elsewhere with identical bytes still counts as
    // unchanged.
    if (configBytes() != asRead) {
      if (onlyWhenChanged) return false; // the tidying is no change of the user's: none is lost
      clearRow(scr.StatusRow - 2);
      PrintAt(scr, 1, scr.StatusRow - 2, sjis("ZELK.CFG は読み込んだ後に変更されたため保存しません:"));
      PrintAt(scr, 1, scr.StatusRow - 1, ctx.configFile());
      Beep(scr);
      WaitAnyKey(scr);
      return false;
    }
    CfgLines old;
    // A file that exists but cannot be read is never replaced: its nets would be lost.
    if (ReadConfigLines(ctx, old) != 0) {
      report(ctx.lastError);
      return false;
    }
    CfgLines next = make(old);
    // With onlyWhenChanged, equal lines count as success without a save, so neither the file nor
    // the backup is touched. The other rewrites save even when no line differs.
    return (onlyWhenChanged && next == old) || save(next);
  }

  // ---- Menus ---------------------------------------------------------------------------------
  // A menu screen: drawn anew after every choice; choose runs the screen of a key and says whether
  // the key was one. 9 or ESC leave.
  template <class Draw, class Choose> void menu(Draw draw, Choose choose) {
    // The outer loop redraws and the inner one waits. A key that choose refuses leaves the screen
    // as it is, while an accepted one returns here after its screen has closed, so changed values
    // are shown.
    for (;;) {
      frame();
      draw();
      for (;;) {
        std::string key = waitKey();
        if (isBack(key)) return;
        if (choose(key)) break;
      }
    }
  }

  // A menu's choose from a table: each key and the screen it opens.
  using Choices = std::vector<std::pair<std::string_view, std::function<void()>>>;
  static auto choices(Choices table) {
    // The returned function owns the table. Its entries refer to the Menus object, which outlives
    // the menu call they are used in.
    return [table = std::move(table)](const std::string& key) {
      for (const auto& [choice, open] : table) {
        if (key != choice) continue;
        open();
        return true;
      }
      return false;
    };
  }

  void mainMenu() {
    menu(
        [&] {
          text(7, "                       ＺＥＬＫ．ＣＦＧ　の設定を行います");
          text(11, "                        １・・・全ネット共通データの設定");
          text(13, "                        ２・・・ネット別データの設定");
          text(15, "                        ９・・・設定を終える");
          text(19, "                                       処理を選んでください：");
        },
        choices({{"1", [&] { commonMenu(); }}, {"2", [&] { netMenu(); }}}));
  }

  void commonMenu() {
    menu(
        [&] {
          text(5, "                       全ネット共通データの設定を行います");
          text(8, "                        １・・・ディレクトリ設定");
          text(10, "                        ２・・・チャイルドプロセス設定");
          text(12, "                        ３・・・動作内容設定");
          text(14, "                        ４・・・ダウンロード履歴関連設定");
          text(16, "                        ５・・・その他");
          text(18, "                        ９・・・戻る");
          text(21, "                                       処理を選んでください：");
        },
        choices({{"1", [&] { settings(directoriesScreen()); }},
                 {"2", [&] { settings(childScreen()); }},
                 {"3", [&] { operationScreen(); }},
                 {"4", [&] { settings(historyScreen()); }},
                 {"5", [&] { settings(othersScreen()); }}}));
    // Runs whenever the menu is left, also when nothing was edited. The four setting screens and
    // the operation screen only change ctx, so this is where their changes reach the file.
    rewrite([&](const CfgLines& old) { return CommonSettingsLines(ctx, old); });
  }

  void netMenu() {
    for (;;) {
      frame();
      text(2, "                    設定するＮＥＴを選んでください：");
      // At most 40 nets are drawn, but a typed number is checked against netCount, so a net beyond
      // the fortieth can still be chosen by its number.
      for (int n = 1; n <= std::min(ctx.netCount, kMenuNets); ++n) {
        const NetEntry& e = ctx.nets[static_cast<size_t>(n)];
        std::string line =
            (n < 10 ? " " : "") + numberText(n) + ":" + fitField(e.header, 8) + " " + fitField(e.name, 26);
        // Net 21 goes to column 1, row 23; net 22 starts the right column at 22 - 19 = row 3.
        PrintAt(scr, n <= 21 ? 1 : 41, n <= 21 ? n + 2 : n - 19, line);
      }
      PrintAt(scr, 41, 22, sjis("98:削除"));
      PrintAt(scr, 41, 23, sjis("99:新規登録    / 0:戻る"));
      int n = readNumber(53, 2);
      if (n == 0) return;
      // 98 and 99 are tested before the range of nets, so as numbers they always mean the two
      // commands.
      if (n == 98) {
        deleteNet();
      } else if (n == 99) {
        // A cancelled or failed registration comes back to the list. After a successful one the
        // net's settings open, and leaving them writes its list entry and its keys.
        if (newNet()) netSettingsMenu();
      } else if (n >= 1 && n <= ctx.netCount) {
        const NetEntry chosen = ctx.nets[static_cast<size_t>(n)];
        MakeNetCurrent(ctx, chosen.header, chosen.name);
        netSettingsMenu();
      }
    }
  }

  void deleteNet() {
    text(2, "                    削除するＮＥＴを選んでください：    ");
    int n = readNumber(53, 2);
    if (n < 1 || n > ctx.netCount) return;
    // A copy, since the loop below overwrites this slot before the rewrite needs the header.
    const std::string header = ctx.nets[static_cast<size_t>(n)].header;
    clearRow(2);
    PrintAt(scr, 1, 2,
            "   " + fitField(header, 8) + sjis(" に関するデータを削除してよろしいですか？(Y/[N]) "));
    std::optional<std::string> answer = readText(61, 2, 10);
    // Only "y" or "Y" deletes. ESC, an empty entry and a longer answer such as "yes" all keep the
    // net.
    if (!answer || toUpperAscii(*answer) != "Y") return;
    // Closes the gap so that the table stays dense from 1 to netCount. With three nets and n = 1,
    // net 2 moves to slot 1, net 3 to slot 2, and slot 3 is emptied.
    for (int i = n; i < ctx.netCount; ++i)
      ctx.nets[static_cast<size_t>(i)] = ctx.nets[static_cast<size_t>(i + 1)];
    ctx.nets[static_cast<size_t>(ctx.netCount)] = NetEntry{};
    --ctx.netCount;
    // The table must have been shortened by now, because DeletedNetLines writes the net list from
    // it. ctx.netCount is already the new count.
    rewrite([&](const CfgLines& old) { return DeletedNetLines(ctx, old, header); });
  }

  bool newNet() {
    // Tested before anything is asked, because the new entry goes into slot netCount + 1.
    if (ctx.netCount >= kMaxNets) { // the net table is full
      Beep(scr);
      return false;
    }
    int insert = 1, cancelled = 0;
    std::string pending;
    clearRow(2);
    text(2, "  新規登録するＮＥＴのＩＤヘッダーを入力してください:");
    std::string header = S_INPUT4(scr, 55, 2, 8, "", insert, 7, pending, 0, cancelled);
    if (cancelled || header.empty()) return false;
    clearRow(2);
    text(2, "  新規登録するＮＥＴの名前を入力してください:");
    // The same string is passed to both inputs; emptied so that nothing left by the header input
    // reaches the name input.
    pending.clear();
    std::string name = S_INPUT4(scr, 46, 2, 30, "", insert, 7, pending, 0, cancelled);
    if (cancelled || name.empty()) return false;
    // Writes the empty section first. If that fails, the table and the current net are still as
    // before, so memory does not list a net the file lacks.
    if (!rewrite([&](const CfgLines& old) { return NewNetLines(old, header); })) return false;
    // The header is kept as typed, while its section line is upper-cased; the rewrites upper-case
    // the header before comparing, so the two still meet.
    ctx.nets[static_cast<size_t>(++ctx.netCount)] = NetEntry{header, name};
    // The section values held from the net edited before become the new net's.
    ctx.net.header = header;
    ctx.net.name = name;
    return true;
  }

  void netSettingsMenu() {
    menu(
        [&] {
          text(5, "                         ネット別データの設定を行います");
          PrintAt(scr, 1, 7, netLine());
          text(11, "                        １・・・ディレクトリ設定");
          text(13, "                        ２・・・その他の設定");
          text(15, "                        ９・・・戻る");
          text(19, "                                       処理を選んでください：");
        },
        choices(
            {{"1", [&] { settings(netDirectoriesScreen()); }}, {"2", [&] { settings(netOthersScreen()); }}}));
    // Writes the values in ctx into the section named by ctx.net.header, so that header must
    // belong to the net just edited; MakeNetCurrent or newNet has set it before this menu opens.
    rewrite([&](const CfgLines& old) { return NetSectionLines(ctx, old); });
  }

  // ---- Setting screens -----------------------------------------------------------------------
  Item item(std::string_view label, std::string& value, std::vector<std::string_view> help, int limit = 50) {
    Item it{sjis(label), &value, nullptr, {}, limit};
    for (std::string_view h : help) it.help.push_back(sjis(h));
    return it;
  }
  // Ten characters leave room for a sign and a fraction; edit checks the range through
  // typedNumber.
  Item numberItem(std::string_view label, int& value, std::string_view help) {
    return Item{sjis(label), nullptr, &value, {sjis(help)}, 10};
  }

  SettingScreen childScreen() {
    Settings& s = ctx.settings;
    return {sjis("                       各種チャイルドプロセスの設定を行います"),
            {item("         １・・・エディター　： ", s.EDITOR,
                  {"起動させるエディターを設定します(オプション可)。 %1 の部分がファイル名に",
                   "置き換わりますので、ファイル名のあとにオプションを続けることも可能です。",
                   " %1 がない場合は、その後ろにファイル名を付け足します。"}),
             item("         ２・・・ページャー　： ", s.PAGER,
                  {"プロフィール、補足説明などを閲覧するときに利用するページャーを指定します。"}),
             item("         ３・・・ＬＺＨ処理　： ", s.LZH_UT,
                  {"ＬＺＨファイルに対する処理を行うツールを指定します。"}),
             item("         ４・・・ファイル検索： ", s.FIND,
                  {"［ｚ］コマンド実行時に使用するツールを指定します。"})}};
  }

  SettingScreen directoriesScreen() {
    Settings& s = ctx.settings;
    return {sjis("                       各種ディレクトリの設定を行います"),
            {item("         １・・・UPLOADファイル　： ", s.UP_DIR,
                  {"アップロードするファイルが入っているディレクトリを指定します。",
                   "アップロードファイル選択時にディレクトリ変更を行うことはできません。"}),
             item("         ２・・・DOWNLOADファイル： ", s.DOWN_DIR,
                  {"ダウンロードファイルが格納されるディレクトリを指定します。"}),
             item("         ３・・・Ｐａｄ保存      ： ", s.PAD,
                  {"ダウン／アップＰａｄを作成するディレクトリを設定します。"}),
             item("         ４・・・送信テキスト保存： ", s.TEXT,
                  {"送信テキストファイルを書き込むディレクトリを設定します。"})}};
  }

  SettingScreen historyScreen() {
    Settings& s = ctx.settings;
    // A view of a string literal, which stays valid; item converts it into a string of its own.
    const std::string_view none = "使わない場合は、[none]と記述してください。";
    SettingScreen sc{sjis("               ダウンロード履歴処理対象ファイルを設定します"),
                     {item("         １・・・ＫＴＸ      ： ", s.KTX,
                           {"ＫＴＸのＵＬ／ＤＬ履歴ファイルをフルパスで指定します。", none}),
                      item("         ２・・・ＷＴＥＲＭ  ： ", s.WTERM,
                           {"ＷＴＥＲＭのＵＬ／ＤＬ履歴ファイルをフルパスで指定します。", none}, 10),
                      item("         ３・・・Air Craft   ： ", s.AIRCRAFT,
                           {"Air CraftのＵＬ／ＤＬ履歴ファイルをフルパスで指定します。", none}, 20)}};
    // Three items end on row 10, so the way back and the prompt each move up by one item step of
    // two rows.
    sc.backRow = 12;
    sc.promptRow = 15;
    return sc;
  }

  SettingScreen othersScreen() {
    Settings& s = ctx.settings;
    return {sjis("                       その他の設定を行います"),
            {item("         １・・・モデム間速度： ", s.BPS,
                  {"モデム－モデム間の通信速度を設定します。",
                   "[,]で区切ることにより、最大１０種類まで登録することができます。"}),
             numberItem("         ２・・・転送速度    ： ", s.RATE, "バイナリ転送速度を指定します。"),
             item("         ３・・・ﾊﾝﾄﾞﾙ不明ID ： ", s.UNKNOWN,
                  {"ＩＤ→ハンドル変換テーブルに登録されていない場合のコメントです。"}, 20),
             item("         ４・・・自己upload  ： ", s.YOUR_UP,
                  {"あなたがアップロードしたファイルの場合に表示されるコメントです。"}, 40)}};
  }

  SettingScreen netDirectoriesScreen() {
    Settings& s = ctx.settings;
    SettingScreen sc{sjis("                       各種ディレクトリの設定を行います"),
                     {item("         １・・・LOG FILE      ： ", s.LOG_DIR,
                           {"ログファイルが入っているディレクトリを指定します。ＩＤヘッダーとログファイル",
                            "ヘッダーが違う場合は、ログファイルヘッダーも記述してください。",
                            "なお、ディレクトリの場合は[\\]を付けるのを忘れないようにしてください。"}),
                      item("         ２・・・QMVﾌｧｲﾙ格納   ： ", s.MAKE_DIR,
                           {".QMVファイルなどを作成するディレクトリを設定します。"}),
                      item("         ３・・・Profile格納   ： ", s.PROF_DIR,
                           {"プロフィールファイルを格納するディレクトリを設定します。"}),
                      item("         ４・・・補足ﾌｧｲﾙ格納  ： ", s.HOSOKU,
                           {"補足説明ファイルを格納するディレクトリを設定します。"}),
                      item("         ５・・・メール格納    ： ", s.MAIL_DIR,
                           {"メールを格納するディレクトリを設定します。"}),
                      item("         ６・・・.USR.BRD等出力： ", s.LISTOUT_DIR,
                           {".VID/.MBD/.FBDファイルを自動的に.USR/.BRD/.BRFファイルにコンバートして",
                            "出力するディレクトリを設定します。自動コンバートが不要な場合は none と",
                            "記述してください。"})}};
    sc.netLine = true;
    // Six items need single spacing: rows 7 to 12, below the net line that netLine puts on row 5.
    sc.firstRow = 7;
    sc.rowStep = 1;
    sc.backRow = 14;
    sc.promptRow = 16;
    return sc;
  }

  SettingScreen netOthersScreen() {
    Settings& s = ctx.settings;
    SettingScreen sc{
        sjis("                       その他の設定を行います"),
        {item(" １・・・ＩＤ      ： ", s.ID, {"自分のＩＤを設定します。"}, 8),
         item(" ２・・・引用符号  ： ", s.INYO, {"メールを書いたりするときの引用符号を設定します。"}, 4),
         item(" ３・・・シグネチャ： ", s.SIGN, {"メールを書いたりするときの Signature を設定します。"}, 70),
         item(" ４・・・SYSOP ID  ： ", s.SYSOPID, {"ＳＹＳＯＰのＩＤを設定します。"}, 8),
         item(" ５・・・GUEST ID  ： ", s.GUESTID, {"ＧＵＥＳＴのＩＤを設定します。"}, 8),
         numberItem(" ６・・・転送速度  ： ", ctx.currentRate,
                    "ＮＥＴごとのバイナリ転送速度を指定します。")}};
    sc.netLine = true;
    sc.firstRow = 7;
    sc.rowStep = 1;
    sc.backRow = 14;
    sc.promptRow = 16;
    sc.back = " ９・・・戻る";
    return sc;
  }

  // Relies on number being set whenever text is null.
  static std::string valueText(const Item& it) { return it.text ? *it.text : numberText(*it.number); }

  void settings(const SettingScreen& sc) {
    menu(
        [&] {
          PrintAt(scr, 1, 3, sc.title);
          if (sc.netLine) PrintAt(scr, 1, 5, netLine());
          for (size_t i = 0; i < sc.items.size(); ++i)
            PrintAt(scr, 1, sc.firstRow + static_cast<int>(i) * sc.rowStep,
                    cutBytes(sc.items[i].label + valueText(sc.items[i]), 80));
          text(sc.backRow, sc.back);
          text(sc.promptRow, "                                       処理を選んでください：");
        },
        [&](const std::string& key) {
          // With four items the keys "1" to "4" pass; the size test comes first and also keeps out
          // empty and multi-character key strings. The screens have at most six items, so "9"
          // stays free for the way back.
          if (key.size() != 1 || key[0] < '1' || key[0] >= '1' + static_cast<int>(sc.items.size()))
            return false;
          edit(sc.items[static_cast<size_t>(key[0] - '1')]);
          return true;
        });
  }

  void edit(const Item& it) {
    // Three help lines take rows 19 to 21, row 22 stays empty and the input stands on row 23; a
    // single help line puts the input on row 21.
    int row = 19;
    for (const std::string& h : it.help) PrintAt(scr, 1, row++, h);
    ++row; // an empty line
    PrintAt(scr, 1, row, " >>");
    const std::optional<std::string> result =
        AskField(scr, 5, row, it.limit, valueText(it), 0, FieldStyle{.endMark = false});
    // ESC and an empty entry both keep the old value.
    if (!result || result->empty()) return; // the menus cannot clear a setting
    if (it.text) {
      *it.text = *result;
      return;
    }
    // Text items are stored as entered; only numbers are checked, and a refused one leaves the
    // value alone.
    if (std::optional<int> n = typedNumber(*result))
      *it.number = *n;
    else
      Beep(scr); // no number, or beyond 16 bits: the old value stays
  }

  void operationScreen() {
    Settings& s = ctx.settings;
    // Holds the address of the setting, which belongs to ctx and so outlives the table.
    auto sw = [](char key, std::string_view label, int& value, std::string_view t0, std::string_view t1,
                 std::string_view help) {
      return Switch{key, sjis(label), &value, sjis(t0), sjis(t1), sjis(help)};
    };
    const Switch switches[] = {
        sw('1', "         １・・・ファイル並び替え  ： ", s.SORT, "１→最大値", "最大値→１",
           "ファイルリストをソートするときの並び方の順番を設定します。"),
        sw('2', "         ２・・・Ｂメ時の連絡メール： ", s.B_MAIL, "バイナリメールのデータに含めて送信",
           "通常のメールを別途送信", "バイナリメール送信時の連絡メールの出し方を設定します。"),
        sw('3', "         ３・・・ファイルボード    ： ", s.UPCHECK, "チェックしません", "チェックします",
           "同名ファイルが既にアップロードされているかどうかのチェックを設定します"),
        sw('4', "         ４・・・UPpad内チェック   ： ", s.UPPADCHECK, "チェックしません", "チェックします",
           "同名ファイルがUPpad内にあるかどうかのチェックを設定します。"),
        sw('5', "         ５・・・メール切り出し    ： ", s.MAILCUT, "切り出す", "切り出さない",
           "メールを切り出すかどうかをチェックします。"),
        sw('6', "         ６・・・メール切り出し方法： ", s.ID_MAIL, "受信メール／送信メールを分けて保存",
           "ＩＤ別にメールを分けて保存", "メールを切り出す方法を設定します。"),
        sw('7', "         ７・・・新着ファイル処理  ： ", s.NEWFILE, "しない", "する",
           "切り出し後、新着ファイルに対してグローバルモードを利用するかどうか。"),
        sw('8', "         ８・・・ファイルリスト処理： ", s.FILELIST, "しない", "する",
           "切り出し後、ファイルリストに対してグローバルモードを利用するかどうか。"),
        sw('0', "         ０・・・メールポインタ    ： ", s.MAILPOINT, "一時的", "保存",
           "メールポインタを保存するかどうか。"),
        sw('A', "         Ａ・・・切り出しファイル名： ", s.LOGWILD, "*    (ABC*.LOG)", "???? (ABC????.LOG)",
           "ログファイルを切り出すときに使うワイルドカード。"),
        sw('B', "         Ｂ・・・Padファイル名     ： ", s.FILEHEADER, "ＩＤヘッダ", "ログファイルヘッダ",
           "Ｐａｄファイルに使うファイル名の抽出元。"),
    };
    // The eleven switches take rows 5 to 15, directly above the way back on row 16; one more would
    // overwrite it unless the fixed rows move too.
    menu(
        [&] {
          text(3, "                       各種動作内容の設定を行います");
          int row = 5;
          for (const Switch& w : switches) {
            // A value other than 0 or 1 has no text of its own: it is shown as its number.
            const std::string shown = *w.value == 0   ? w.text0
                                      : *w.value == 1 ? w.text1
                                                      : numberText(*w.value);
            PrintAt(scr, 1, row++, cutBytes(w.label + shown, 80));
          }
          text(16, "         ９・・・戻る");
          text(17, "                                       処理を選んでください：");
        },
        [&](const std::string& typed) {
          const std::string key = toUpperAscii(typed); // the letters A and B in either case
          // Points into the local table, which stays alive for the whole menu call.
          const Switch* chosen = nullptr;
          for (const Switch& w : switches)
            if (key.size() == 1 && key[0] == w.key) chosen = &w;
          if (!chosen) return false;
          PrintAt(scr, 1, 19, chosen->help);
          PrintAt(scr, 1, 20, sjis("          ０：") + chosen->text0);
          PrintAt(scr, 1, 21, sjis("          １：") + chosen->text1);
          PrintAt(scr, 1, 23, " >>");
          // One character, starting from an empty field: the present value is not offered, and the
          // two texts above show what 0 and 1 mean.
          const std::optional<std::string> r = AskField(scr, 5, 23, 1, {}, 1, FieldStyle{.endMark = false});
          // ESC gives an empty optional, which equals neither string, so it keeps the old value
          // just as any other character does.
          if (r == "0" || r == "1") *chosen->value = (*r)[0] - '0';
          return true;
        });
  }
};

} // namespace

// The Menus object lasts for one run, and with it the backup mark and the remembered file bytes; a
// second call starts by reading the file anew.
void RunConfigMenus(Context& ctx) { Menus(ctx).run(); }

} // namespace zelk
