// A context on a headless 25-row console, as main builds it on the real one. A fixture derives
// from it to reach con, scr and ctx by name.
#pragma once
#include "platform/headless.h"
#include "screen/screen.h"
#include "startup/context.h"

namespace zelk::testsupport {

struct HeadlessContext {
  platform::HeadlessConsole con{25};
  Screen scr{con};
  Context ctx{scr};
  HeadlessContext() { DetectScreenRows(scr); }
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;
};

} // namespace zelk::testsupport
