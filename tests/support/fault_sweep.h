// A user action's fault sweep: the action is run again and again with its N-th file operation
// failing (ENOSPC, EIO) or the process killed there (in a forked child), N from 1 until a run
// meets no N-th operation. After each run, and the recovery the next start makes, the files
// must be those before the action or those after one run without a fault, never a mix.
#pragma once
#include "platform/headless.h"
#include "platform/txn.h"
#include "startup/context.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zelk::testsupport {

// Every file under dir but one, by relative path.
inline std::map<std::string, std::string> treeOf(const std::filesystem::path& dir,
                                                 const std::string& except = {}) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string rel = std::filesystem::relative(e.path(), dir).string();
    if (rel == except) continue;
    if (e.is_directory())
      tree[rel + "/"] = "";
    else
      tree[rel] = slurp(e.path());
  }
  return tree;
}

struct FaultSweep {
  Context& ctx;
  const std::filesystem::path& dir; // every file the action may change is under it
  std::function<void()> prepare;    // the files (and the context) before the action
  std::function<void()> action;     // a failure shown until a key ends it by a dry script
  std::string kept = {};            // a work file a failed action keeps for the user: not compared

  // Runs the action once; false when the fault plan was not reached (the run went through).
  bool runOnce(const std::string& plan, bool kill) {
    prepare();
    auto faults = std::make_shared<platform::FaultPlan>();
    if (!plan.empty() && !faults->parse(plan)) ADD_FAILURE() << "bad plan " << plan;
    ctx.faults = plan.empty() ? nullptr : faults;
    bool reached = false;
    if (kill) {
      const pid_t child = ::fork();
      if (child == 0) {
        guarded();
        ::_exit(0); // got through: N is past the action's last operation
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      reached = WIFSIGNALED(status);
    } else {
      guarded();
      reached = !plan.empty() && faults->counted() >= atOf(plan);
    }
    ctx.faults = nullptr;
    std::string report;
    EXPECT_EQ(platform::recoverJournal(ctx.settings.MAKE_DIR, report, ctx.netDirectories()), 0)
        << plan << ": " << report;
    return reached;
  }

  void run() {
    runOnce("", false);
    const auto after = treeOf(dir, kept);
    prepare();
    const auto before = treeOf(dir, kept);
    ASSERT_NE(before, after) << "the action changes nothing";
    for (const std::string action : {"28", "5", "kill"}) {
      for (long n = 1; n < 10000; ++n) {
        const std::string plan = "any:" + std::to_string(n) + ":" + action;
        const bool reached = runOnce(plan, action == "kill");
        const auto tree = treeOf(dir, kept);
        EXPECT_TRUE(tree == before || tree == after) << plan << ": a mix of old and new files";
        if (!reached) {
          EXPECT_EQ(tree, after) << plan << ": a run without its fault";
          EXPECT_GT(n, 1) << "no file operation of the action met its fault";
          break;
        }
      }
    }
  }

private:
  static long atOf(const std::string& plan) { return std::stol(plan.substr(4, plan.find(':', 4) - 4)); }
  void guarded() {
    try {
      action();
    } catch (const platform::KeyScriptExhausted&) {
      // the failure was shown and waited for a key
    }
  }
};

} // namespace zelk::testsupport
