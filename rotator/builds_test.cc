#include "rotator/builds.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "rotator/kavro.h"

namespace rotator {
namespace {

TEST(BuildsTest, TableOfBuilds) {
  struct Row {
    const char* name;
    int refresh_count;  // 0: a pass on every tick
    bool service;
  } expected[] = {
      {"kavrosync5", 5, false},     {"kavrosync10", 10, false}, {"kavrosync20", 20, false},
      {"kavrosync30", 30, false},   {"kavrosync60", 60, false}, {"kavrosync120", 120, false},
      {"kavrosync360", 360, false}, {"kavrosync", 0, false},    {"kavrosvc", 0, true},
  };
  ASSERT_EQ(Builds().size(), std::size(expected));
  for (const Row& row : expected) {
    const Build& build = BuildNamed(row.name);
    EXPECT_EQ(build.name, row.name);
    EXPECT_EQ(build.refresh_count.value_or(0), row.refresh_count) << row.name;
    EXPECT_EQ(build.service, row.service) << row.name;
  }
  EXPECT_THROW(BuildNamed("kavrosync7"), base::Error);
}

// A name in the build system's list but not in the table is a program that fails at start; one
// in the table only is a build that is never made.
TEST(BuildsTest, TheTableNamesTheBuildsThatAreMadeInTheirOrder) {
  const std::vector<std::string_view> made = {KAVRO_ROTATION_BUILDS};
  std::vector<std::string_view> table;
  for (const Build& build : Builds()) table.push_back(build.name);
  EXPECT_EQ(table, made);
}

// The window object with its pass replaced by a counter of the ticks it ran on.
class CountingForm : public kavro {
 public:
  explicit CountingForm(const Build& build) : kavro(build, Nowhere()) {}
  static Environment Nowhere() {
    Environment environment;
    environment.program_folder = "/nowhere";
    return environment;
  }
  void RefreshAll() override {
    passes.push_back(tick);
    forceflags.push_back(forceflag.ToText());
  }
  void Tick() {
    ++tick;
    Timer1_Timer();
  }
  int tick = 0;
  std::vector<int> passes;
  std::vector<std::string> forceflags;
};

std::vector<int> PassTicks(const char* build_name, int ticks) {
  CountingForm form(BuildNamed(build_name));
  form.Form_Load();
  for (int i = 0; i < ticks; ++i) form.Tick();
  return form.passes;
}

TEST(BuildsTest, TimedPassesFollowTheTickCounting) {
  // Tick 1 finds the counter at 5, which is above 4, runs a pass, resets it to 1 and moves it on
  // to 2. Ticks 2 to 4 bring it back to 5, so tick 5 runs the next pass and later ones follow
  // every 4 ticks.
  EXPECT_EQ(PassTicks("kavrosync5", 14), (std::vector<int>{1, 5, 9, 13}));
  EXPECT_EQ(PassTicks("kavrosync10", 28), (std::vector<int>{1, 10, 19, 28}));
  EXPECT_EQ(PassTicks("kavrosync30", 60), (std::vector<int>{1, 30, 59}));
  // The third pass is due on tick 2 x 360 - 1 = 719, so 718 ticks must show two passes only.
  EXPECT_EQ(PassTicks("kavrosync360", 718), (std::vector<int>{1, 360}));
  EXPECT_EQ(PassTicks("kavrosync360", 719), (std::vector<int>{1, 360, 719}));
  EXPECT_EQ(PassTicks("kavrosync", 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(PassTicks("kavrosvc", 3), (std::vector<int>{1, 2, 3}));
}

TEST(BuildsTest, NoPassWithoutATick) {
  for (const Build& build : Builds()) {
    CountingForm form(build);
    form.Form_Load();
    EXPECT_TRUE(form.passes.empty()) << build.name;
    EXPECT_EQ(form.tickcount.IsEmpty(), !build.refresh_count.has_value()) << build.name;
  }
}

TEST(BuildsTest, ClickRunsAForcedPassAndLeavesTheScheduleAlone) {
  CountingForm form(BuildNamed("kavrosync5"));
  form.Form_Load();
  form.Tick();            // tick 1: timed pass
  form.Tick();            // tick 2
  form.Command1_Click();  // forced pass between ticks 2 and 3
  for (int i = 0; i < 7; ++i) form.Tick();
  // The forced pass is recorded under tick 2, the last one delivered. It leaves tickcount alone,
  // so ticks 5 and 9 keep their passes.
  EXPECT_EQ(form.passes, (std::vector<int>{1, 2, 5, 9}));
  // The flag is empty until the first click and 0, not empty, after it.
  EXPECT_EQ(form.forceflags, (std::vector<std::string>{"", "1", "0", "0"}));
  EXPECT_EQ(form.forceflag.ToText(), "0");
}

TEST(BuildsTest, ServiceBuildRunsPlainPassesForClickAndServiceEvent) {
  CountingForm form(BuildNamed("kavrosvc"));
  form.Form_Load();
  form.Command1_Click();
  form.NTService1_Event();
  EXPECT_EQ(form.passes.size(), 2u);
  EXPECT_EQ(form.forceflags, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(form.forceflag.IsEmpty());
}

}  // namespace
}  // namespace rotator
