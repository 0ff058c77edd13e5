// Helpers shared by the files of the screen layer; not part of its public face.
#pragma once
#include "screen/screen.h"

#include <string_view>

namespace zelk {

// Sends ESC "[" row ";" column "f", prefix, text, LF CR through the raw console road; a "$"
// inside the text is shown rather than ending the output.
void writeRawText(Screen& scr, int row, int column, std::string_view prefix, std::string_view text);

} // namespace zelk
