// The main browser: the central loop per net and the commands of a shown board list.
#pragma once
#include "entrylist/entrylist.h"
#include "startup/context.h"

namespace zelk::browser {

// The board list is shown on the shared entry list.
using namespace entrylist;

// The central loop per net; returns when the program is to end.
void MainBrowser(Context& ctx);

} // namespace zelk::browser
