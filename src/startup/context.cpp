#include "startup/context.h"

#include "platform/files.h"

namespace zelk {

Context::Context(Screen& scr) : screen(scr) {}

int ProbeFile(Context& ctx, std::string_view path) {
  ctx.lastError = 0;
  platform::File f;
  int err = f.open(path, platform::OpenMode::Input);
  if (err != 0) ctx.lastError = err;
  return ctx.lastError;
}

} // namespace zelk
