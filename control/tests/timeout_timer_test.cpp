/*
 * Tests TTimeoutTimer, which calls its callback repeatedly at the interval given to Start while
 * the test thread sleeps. An exception thrown by the callback is written to the app error log, and
 * firing goes on. Stop ends the calls and returns at once, even when the interval is an hour.
 */
#include "control/timeout_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "foundation/app_error_channel.h"
#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

TEST(TimeoutTimerTest, FiresUntilStoppedAndSurvivesExceptionsWhichAreLogged) {
  quillon::testing::TempFolder folder;
  // The error channel writes into the temporary folder, so its AppErr.LOG can be read back after
  // StopAppErrorChannel.
  StartAppErrorChannel(AppErrorSettings{folder.Path(), true, 2});
  std::atomic<int> calls{0};
  TTimeoutTimer timer([&calls] {
    if (++calls == 1) throw std::runtime_error("keep-alive refused");
  });
  EXPECT_FALSE(timer.Enabled());
  timer.Start(5ms);
  EXPECT_TRUE(timer.Enabled());
  // Polls for up to 400 × 5 ms, about 2 s, for three calls. The first call throws, so reaching
  // three shows the timer kept firing.
  for (int i = 0; i < 400 && calls < 3; ++i) std::this_thread::sleep_for(5ms);
  timer.Stop();
  EXPECT_FALSE(timer.Enabled());
  const int after_stop = calls;
  EXPECT_GE(after_stop, 3);
  // Waiting 30 ms, six intervals, with no new calls shows that Stop really ended the firing.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(calls, after_stop);
  StopAppErrorChannel();

  const std::string log = testing::ReadFile(folder / "AppErr.LOG");
  EXPECT_NE(log.find("Unexpected exception in 'TTimeoutTimer.FOnTimer' keep-alive refused"),
            std::string::npos)
      << log;
}

TEST(TimeoutTimerTest, StopDoesNotWaitForTheInterval) {
  TTimeoutTimer timer([] {});
  timer.Start(std::chrono::hours(1));
  const auto start = std::chrono::steady_clock::now();
  timer.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace quillon
