// A deterministic generator of large synthetic captured logs (Shift-JIS, CR LF). The same seed
// always gives the same bytes. Modes:
//   Dense       every screen kind the cutter knows back to back, with noise, repeated captures
//               of the same boards, over-long lines and malformed screens;
//   Realistic   about 250 section starts and 20 whole-file rewrites per MiB (mail, board file
//               lists, new-file searches, message reading, profiles, supplementary files, the
//               board lists), plain chatter between them;
//   Plain       chatter with a section about every 512 KiB;
//   OneSection  a short call, then a received mail whose end never comes: the rest of the log
//               (targetBytes of chatter) is that one section.
#pragma once
#include "textutil/textutil.h"

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

namespace genlog {

enum class Mode { Dense, Realistic, Plain, OneSection };

struct Options {
  Mode mode = Mode::Dense;
  std::uint64_t seed = 1;
  long targetBytes = 4L << 20; // stops after the section that passes this size
  std::string net = "ABC";     // net ID header: member IDs are this + digits
  int boards = 40;             // file boards 1..boards
};

class Generator {
public:
  explicit Generator(Options o) : opt_(std::move(o)), state_(opt_.seed * 0x9E3779B97F4A7C15ULL + 1) {}

  std::string run() {
    out_.clear();
    out_.reserve(static_cast<size_t>(opt_.targetBytes) + 65536);
    login();
    switch (opt_.mode) {
    case Mode::Dense:
      dense();
      break;
    case Mode::Realistic:
      spaced(kRealisticSpacing);
      break;
    case Mode::Plain:
      spaced(kPlainSpacing);
      break;
    case Mode::OneSection:
      oneSection();
      break;
    }
    line("NO CARRIER");
    return out_;
  }

  // Section starts written so far (the lines the scanner hands to a handler, as far as the
  // generator knows them) and the whole-file rewrites they ask for.
  long sectionStarts() const { return starts_; }
  long rewrites() const { return rewrites_; }

private:
  static constexpr long kRealisticSpacing = (1L << 20) / 190; // bytes per slot: 250 starts per MiB
  static constexpr long kPlainSpacing = 512L << 10;

  void dense() {
    while (static_cast<long>(out_.size()) < opt_.targetBytes) {
      switch (pick(18)) {
      case 0:
        newFileSearch();
        break;
      case 1:
      case 2:
        boardFileList();
        break;
      case 3:
        fileBoardList();
        break;
      case 4:
        messBoardList();
        break;
      case 5:
        netInfo();
        break;
      case 6:
        readNotices();
        break;
      case 7:
        receivedMail();
        break;
      case 8:
        sentMail();
        break;
      case 9:
        description();
        break;
      case 10:
        profiles();
        break;
      case 11:
        messages();
        break;
      case 12:
        memberList();
        break;
      case 13:
        accessMemberList();
        break;
      case 14:
        malformed();
        break;
      default:
        noise();
        break;
      }
    }
  }

  // One section every spacing bytes on average, chatter up to the next slot.
  void spaced(long spacing) {
    long slot = static_cast<long>(out_.size());
    while (static_cast<long>(out_.size()) < opt_.targetBytes) {
      realisticSection();
      slot += spacing;
      do chatter();
      while (static_cast<long>(out_.size()) < slot);
    }
  }

  // One slot's section, by weight: 186 slots hold about 244 starts (messages count twice) and 21
  // whole-file rewrites (profiles, descriptions, net information, the two board lists).
  void realisticSection() {
    static constexpr std::pair<int, void (Generator::*)()> kinds[] = {
        {60, &Generator::messages}, // the board header, then the first "Mes:"
        {30, &Generator::boardFileList},  {25, &Generator::newFileSearch}, {25, &Generator::receivedMail},
        {10, &Generator::sentMail},       {5, &Generator::readNotices},    {8, &Generator::profile},
        {9, &Generator::keptDescription}, {2, &Generator::netInfo},        {1, &Generator::fileBoardList},
        {1, &Generator::messBoardList},   {3, &Generator::memberList},     {3, &Generator::accessMemberList},
        {4, &Generator::malformed},
    };
    int total = 0;
    for (const auto& kind : kinds) total += kind.first;
    int r = pick(total);
    for (const auto& [weight, kind] : kinds) {
      if (r < weight) return (this->*kind)();
      r -= weight;
    }
  }

  void oneSection() {
    for (int i = 0; i < 20; ++i) realisticSection();
    ++starts_;
    line(fit("Mail          (" + digits(range(1, 9999), 4) + ") 96/05/01 12:00", 46) + "from: " + member() +
         " " + handle());
    line(fit("Subject", 12) + ": " + words(2));
    while (static_cast<long>(out_.size()) < opt_.targetBytes) chatter();
  }

  // What a terminal captures between the screens the cutter knows: menus and the keys typed,
  // message text scrolled by, the modem's words. None of it starts a section or ends a mail.
  void chatter() {
    int k = pick(20);
    if (k == 0)
      line(mainMenu() + static_cast<char>('A' + pick(26)));
    else if (k == 1)
      line("");
    else if (k == 2)
      line("ATDT" + std::to_string(range(1000, 9999)));
    else
      line("  " + words(range(3, 14)));
  }
  // ---- randomness: xorshift64*, so the output does not depend on the standard library ----
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  int pick(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  int range(int lo, int hi) { return lo + pick(hi - lo + 1); }
  bool chance(int percent) { return pick(100) < percent; }

  // ---- output -------------------------------------------------------------------------------
  void line(const std::string& bytes) {
    out_ += bytes;
    // Now and then a lone LF, as some terminal programs capture.
    out_ += chance(2) ? "\n" : "\r\n";
  }
  static std::string fit(const std::string& s, size_t width) {
    std::string r = s.substr(0, width);
    r.resize(width, ' ');
    return r;
  }
  static std::string rjust(long n, size_t width) {
    std::string s = std::to_string(n);
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
  }
  static std::string digits(long n, int width) {
    std::string s = std::to_string(n);
    return s.size() >= static_cast<size_t>(width) ? s : std::string(width - s.size(), '0') + s;
  }
  std::string member() { return opt_.net + digits(range(1, 400), static_cast<int>(8 - opt_.net.size())); }
  std::string handle() {
    return J().handles[static_cast<size_t>(pick(static_cast<int>(J().handles.size())))];
  }
  std::string words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += J().words[static_cast<size_t>(pick(static_cast<int>(J().words.size())))];
    return s;
  }
  std::string boardName(int b) { return "BRD" + digits(b, 3); }
  std::string mainMenu() { return J().menuOpen + J().netName + J().menuMain; }
  std::string subMenu() { return J().subOpen + J().netName + J().subMain; }

  // ---- the host's screens ---------------------------------------------------------------------
  std::string fileLine(int number) {
    return rjust(number, 4) + " " + fit("F" + digits(number, 4) + (chance(50) ? "A" : ""), 8) + "." +
           (chance(70) ? "LZH" : "TXT") + rjust(range(100, 999999), 8) + "     " + member() + " " + "96/05/" +
           digits(range(1, 31), 2) + " " + words(range(1, 6));
  }
  std::string boardRecord(int b, bool file) {
    return fit(" |----[" + boardName(b) + "]", 32) + (file && chance(20) ? J().white : J().black) +
           digits(b, 3) + ":" + fit(words(2), 32);
  }

  void login() {
    line("CONNECT 9600");
    line("");
    line(J().welcome);
    line(mainMenu());
  }
  void newFileSearch() {
    ++starts_;
    int b = range(1, opt_.boards + 5); // a few boards the list does not know yet
    line("  FILE:" + digits(b, 3) + "  " + fit(boardName(b), 8) + "  " + fit(words(2), 32) + " " +
         J().searching);
    line(J().ruler);
    int n = range(0, 12);
    for (int i = 0; i < n; ++i) line(fileLine(range(1, 2500)));
    line("");
    line(J().newFilesDone);
  }
  void boardFileList() {
    ++starts_;
    // Boards come back again and again, so the same entries are captured many times.
    int b = range(1, opt_.boards);
    line("== FileList  " + boardName(b) + "   " + words(2));
    line(J().ruler);
    line(std::string(70, '='));
    int first = range(1, 300), n = range(5, 120);
    for (int i = 0; i < n; ++i) {
      if (chance(5)) line(words(3)); // a line that is no entry
      line(fileLine(first + i));
    }
    line(std::string(62, '-'));
    line(mainMenu());
  }
  void fileBoardList() {
    ++starts_;
    ++rewrites_;
    line("== FileBoard List ==");
    line(std::string(70, '-'));
    for (int b = 1; b <= opt_.boards; ++b) {
      if (b % 10 == 1) line(" " + J().group + "(" + words(1) + ")");
      line(boardRecord(b, true));
    }
    line("");
  }
  void messBoardList() {
    ++starts_;
    ++rewrites_;
    line("== MessBoard List ==");
    line(std::string(70, '-'));
    for (int b = 1; b <= 20; ++b)
      line(fit(" |----[M" + digits(b, 2) + "]", 32) + J().black + digits(b, 3) + ":" + fit(words(2), 32));
    line("");
  }
  void netInfo() {
    ++starts_;
    ++rewrites_;
    line("== Net Information ==");
    for (int i = range(3, 15); i > 0; --i) line("  " + words(range(1, 8)));
    line(mainMenu());
  }
  void readNotices() {
    ++starts_;
    line(J().mailStatus);
    line(std::string(60, '-'));
    for (int i = range(1, 4); i > 0; --i) line(member() + " " + handle() + " 96/05/01 22:13  " + words(2));
    line("");
  }
  void mailBody() {
    for (int i = range(1, 12); i > 0; --i) line(chance(10) ? "" : words(range(1, 10)));
  }
  void receivedMail() {
    ++starts_;
    line(fit("Mail          (" + digits(range(1, 9999), 4) + ") 96/05/01 12:00", 46) + "from: " + member() +
         " " + handle());
    line(fit("Subject", 12) + ": " + words(2));
    mailBody();
    line(J().deletePrompt);
  }
  void sentMail() {
    ++starts_;
    line("MAIL to: " + member() + " " + handle());
    for (int i = pick(chance(3) ? 20 : 3); i > 0; --i) line(std::string(9, ' ') + member() + " " + handle());
    line("");
    line(fit("MAIL          (----) 96/05/01 21:20", 46) + J().sending);
    line(fit("Subject", 12) + ": " + words(2));
    line(J().inputPrompt);
    line(chance(90) ? "----+----1----+----2----+----3----+----4" : "X:Xmodem");
    mailBody();
    line(chance(50) ? "/es" : J().slashes);
    line(J().confirm);
    int r = pick(10);
    line(r < 7 ? J().sentOk : r < 9 ? J().sentFailed : J().mailbox);
    line("");
  }
  void description() { describe(false); }
  // A download screen that the cutter keeps as a supplementary file.
  void keptDescription() { describe(true); }
  void describe(bool kept) {
    ++starts_;
    line(J().fileName + "F" + digits(range(1, 2500), 4) + ".LZH");
    line(J().uploader + member());
    line(J().size);
    const bool timed = kept || chance(90); // without the expected time it is no download screen
    line(timed ? J().expected : words(1));
    line(J().remaining);
    line(std::string(60, '-'));
    line(J().explanation);
    for (int i = range(1, 8); i > 0; --i) line("  " + words(range(1, 8)));
    const int e = kept ? 0 : pick(3); // 1 is a question that discards the screen
    if (timed && e != 1) ++rewrites_;
    line(e == 0 ? J().downPrompt : e == 1 ? J().okPrompt : mainMenu());
  }
  void profiles() { showProfiles(false); }
  void profile() { showProfiles(true); }
  void showProfiles(bool one) {
    ++starts_;
    line(J().whoseProfile);
    const int count = one ? 1 : range(1, 3);
    rewrites_ += count;
    for (int i = count; i > 0; --i) {
      line("== Profile  " + member() + " " + handle() + " ==");
      for (int k = range(1, 6); k > 0; --k) line("  " + words(range(1, 5)));
    }
    line(J().whoseProfile);
  }
  void messages() {
    starts_ += 2; // the board header, then the first message header takes the rest
    int b = range(1, 22);
    line("  Mess:" + digits(b, 3) + " " + fit("[M" + digits(b, 2) + "]", 10) + " " + fit(words(2), 32));
    for (int i = range(1, 8); i > 0; --i) {
      std::string id = chance(10) ? opt_.net + "GUEST" : member();
      line(fit("Mes:" + rjust(range(1, 999), 5) + "  96/05/01 20:11  " + words(1), 52) + id + " " + handle());
      for (int k = range(1, 4); k > 0; --k) line("  " + words(range(1, 6)));
      line("");
    }
    line(chance(50) ? subMenu() : J().news);
  }
  void memberList() {
    ++starts_;
    line(J().memberHeader);
    line(std::string(40, '-'));
    for (int i = range(5, 60); i > 0; --i) line(fit(member(), 10) + handle());
    line("");
  }
  void accessMemberList() {
    ++starts_;
    line("ID       Handle             Time");
    line(std::string(40, '-'));
    for (int i = range(3, 20); i > 0; --i)
      line(fit(chance(10) ? opt_.net + "GUEST" : member(), 9) + fit(handle(), 18) + " 21:00-21:10");
    line("");
  }
  void noise() {
    for (int i = range(1, 6); i > 0; --i) {
      int k = pick(4);
      if (k == 0)
        line(words(range(1, 12)));
      else if (k == 1)
        line(mainMenu() + static_cast<char>('A' + pick(26)));
      else if (k == 2)
        line("");
      else
        line("ATDT" + std::to_string(range(1000, 9999)));
    }
  }
  void malformed() {
    switch (pick(9)) {
    case 0:
      line(std::string(static_cast<size_t>(range(200, 3000)), 'x'));
      break; // over-long
    case 1:
      line(words(range(50, 200)));
      break; // long Japanese
    case 2:
      line("== FileList");
      line("   1 F0001   .LZH    100");
      line(std::string(8, '-'));
      break;
    case 3:
      line("== Profile  " + member());
      line(words(2));
      line(mainMenu());
      break;
    case 4:
      line("  FILE:x9z  ??      " + J().searching);
      line("");
      break;
    case 5:
      line("MAIL to: ../../" + std::string(4, '\x81'));
      line("");
      line("x");
      line(J().sentOk);
      break;
    case 6:
      line(fit("Mail          (0001)", 52) + "A:\\EVIL ");
      line(J().deletePrompt);
      break;
    case 7: {
      std::string s;
      for (int i = 0; i < 40; ++i) s += static_cast<char>(pick(256));
      line(s);
      break;
    }
    default:
      line(J().fileName);
      line("");
      break;
    }
  }

  // ---- the Japanese texts, converted once ---------------------------------------------------
  struct Texts {
    std::string netName = zelk::sjis("ベンチネット");
    std::string menuOpen = zelk::sjis("【"), menuMain = zelk::sjis("】メインメニュー : ");
    std::string subOpen = zelk::sjis("〔"), subMain = zelk::sjis("〕メイン 掲示板 : ");
    std::string welcome = zelk::sjis("  ようこそ ベンチネット へ");
    std::string searching = zelk::sjis("を検索中"),
                newFilesDone = zelk::sjis("新着ファイルの検索を終わります");
    std::string ruler = zelk::sjis(" No. ファイル名    サイズ    登録者   説明");
    std::string black = zelk::sjis("■"), white = zelk::sjis("□"), group = zelk::sjis("●");
    std::string mailStatus = "  " + zelk::sjis("== メール送信状況 ==");
    std::string deletePrompt = zelk::sjis("削除しますか (Y/N) ? N");
    std::string sending = zelk::sjis("(送信)"), inputPrompt = zelk::sjis("本文を入力してください。");
    std::string slashes = zelk::sjis("／ＥＳ"), confirm = zelk::sjis("送信しますか (Y/N) ? Y");
    std::string sentOk = zelk::sjis("メール送信終了しました"), sentFailed = zelk::sjis("メール送信失敗");
    std::string mailbox = zelk::sjis("メールボックス (R,W,Q) : ");
    std::string fileName = zelk::sjis("ファイル名 : "), uploader = zelk::sjis("登録者     : ");
    std::string size = zelk::sjis("サイズ     : 1234 バイト");
    std::string expected = zelk::sjis("予想時間   : 2分"), remaining = zelk::sjis("残り時間   : 48分");
    std::string explanation = zelk::sjis("説明 :");
    std::string downPrompt = zelk::sjis("ダウンしますか (Y/N/B) ? N"),
                okPrompt = zelk::sjis("これでいいですか (Y/N) ? N");
    std::string whoseProfile = zelk::sjis("誰のプロフィールを見ますか : ");
    std::string news = zelk::sjis("重要ニュースを表示します。");
    std::string memberHeader = zelk::sjis("ＩＤ       ハンドル");
    std::vector<std::string> handles{zelk::sjis("たろう"),
                                     zelk::sjis("はなこ"),
                                     zelk::sjis("じろう"),
                                     zelk::sjis("さくら"),
                                     "guest",
                                     zelk::sjis("ﾊﾝｶｸ"),
                                     zelk::sjis("とても長いハンドルネームの人です")};
    std::vector<std::string> words{zelk::sjis("通信"),
                                   zelk::sjis("ソフト"),
                                   zelk::sjis("ゲーム"),
                                   zelk::sjis("画像"),
                                   zelk::sjis("説明書"),
                                   "DATA ",
                                   "v1.2 ",
                                   zelk::sjis("ﾃﾞｰﾀ"),
                                   zelk::sjis("です。"),
                                   zelk::sjis("、")};
  };
  static const Texts& J() {
    static const Texts t;
    return t;
  }

  Options opt_;
  std::uint64_t state_;
  std::string out_;
  long starts_ = 0, rewrites_ = 0;
};

inline std::string generate(const Options& o) { return Generator(o).run(); }

// The files a database that has seen many calls holds besides its lists: profile n is
// net + n in eight characters (ABC00001.PRF), supplementary file n is H + n (H00001.ﾎｿｸ); the
// contents look like what the cutter writes. Names are Shift-JIS; write() gets each file.
template <typename Write> void prefill(const std::string& net, long count, Write write) {
  const std::string extension = zelk::sjis(".ﾎｿｸ");
  const std::string rule(60, '-');
  auto zeroPad = [](long n, size_t width) {
    std::string s = std::to_string(n);
    return s.size() >= width ? s : std::string(width - s.size(), '0') + s;
  };
  for (long n = 1; n <= count; ++n) {
    const std::string id = net + zeroPad(n, net.size() < 8 ? 8 - net.size() : 0);
    write(true, id + ".PRF",
          "== Profile  " + id + " " + zelk::sjis("たろう") + " ==\r\n  " + zelk::sjis("通信ソフトです。") +
              "\r\n");
    const std::string base = "H" + zeroPad(n, 5);
    write(false, base + extension,
          rule + "\r\n" + zelk::sjis("ファイル名 : ") + base + ".LZH\r\n" + zelk::sjis("登録者     : ") + id +
              "\r\n" + zelk::sjis("サイズ     : 1234 バイト") + "\r\n" + rule + "\r\n\r\n  " +
              zelk::sjis("説明書です。") + "\r\n");
  }
}

} // namespace genlog
