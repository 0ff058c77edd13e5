// The keys of ZELK.CFG in the order the file lists them: the common part, then one net's section.
#pragma once

namespace zelk::testsupport {

inline const char* const kCfgCommonKeys[] = {
    "EDITOR",     "PAGER",   "LZH_UT",  "FIND",    "UP_DIR",   "DOWN_DIR",  "PAD",     "TEXT",      "BPS",
    "RATE",       "YOUR_UP", "UNKNOWN", "KTX",     "WTERM",    "AIRCRAFT",  "SORT",    "B_MAIL",    "UPCHECK",
    "UPPADCHECK", "MAILCUT", "ID_MAIL", "NEWFILE", "FILELIST", "MAILPOINT", "LOGWILD", "FILEHEADER"};
inline const char* const kCfgNetKeys[] = {"LOG_DIR",  "MAKE_DIR",    "PROF_DIR", "HOSOKU",
                                          "MAIL_DIR", "LISTOUT_DIR", "ID",       "INYO",
                                          "SIGN",     "SYSOPID",     "GUESTID",  "RATE2"};

} // namespace zelk::testsupport
