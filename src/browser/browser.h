// The main browser: the central loop per net and the commands of a shown board list.
#pragma once
#include "startup/context.h"

namespace zelk::browser {

// The central loop per net; returns when the program is to end.
void MainBrowser(Context& ctx);

} // namespace zelk::browser
