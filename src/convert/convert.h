// The "/CONV=" mode: one list converted between its record form and its text form.
//
// Both functions print their progress line on the console of ctx.screen and return 0, or
// the DOS error number (also stored in ctx.lastError) when nothing was converted. A missing
// or empty source is reported and changes nothing; every target is replaced atomically.
#pragma once
#include "startup/context.h"

#include <string_view>

namespace zelk {

// base + sourceExt into base + targetExt. direction 1: text lines into 80-byte records (the
// target is rewritten whole); 0: 80-byte records into text lines, trailing blanks removed.
int ConvertList(Context& ctx, std::string_view sourceExt, std::string_view targetExt, int direction,
                std::string_view base);

// The ID table ZELK.VID of the current directory and the member list netHeader + ".USR".
// direction 0: table to list (ZELK.VID unchanged); 1: list merged into the table (records
// are added or their handles replaced, never removed). The sysop ID comes from the net's
// section of ZELK.CFG in ctx.configDir.
int ConvertIdTable(Context& ctx, int direction, std::string_view netHeader);

} // namespace zelk
