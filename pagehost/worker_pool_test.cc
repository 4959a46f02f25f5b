#include "pagehost/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

namespace pagehost {
namespace {

TEST(WorkerPool, RunsEveryJobOnItsOwnThreadsAndDrains) {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> ran{0};
  {
    WorkerPool pool(3);
    for (int i = 0; i < 200; ++i) {
      pool.Post([&] {
        {
          std::lock_guard<std::mutex> lock(mutex);
          threads.insert(std::this_thread::get_id());
        }
        ++ran;
      });
    }
    pool.Drain();
    EXPECT_EQ(ran, 200);
    // No Drain follows, so the destructor has to finish these ten.
    for (int i = 0; i < 10; ++i) pool.Post([&] { ++ran; });
  }  // what is still queued runs before the pool goes
  EXPECT_EQ(ran, 210);
  // At most three, not exactly three: a quick worker may take several jobs while another gets
  // none.
  EXPECT_LE(threads.size(), 3u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// A job that throws must not take its worker, or the process, with it: it is told of, and the
// jobs after it run.
TEST(WorkerPool, AJobThatThrowsIsToldOfAndTheWorkerGoesOn) {
  std::atomic<int> ran{0};
  testing::internal::CaptureStderr();
  {
    WorkerPool pool(1);
    pool.Post([] { throw std::bad_alloc(); });
    pool.Post([] { throw std::system_error(EMFILE, std::generic_category(), "cannot open"); });
    pool.Post([&] { ++ran; });
    pool.Drain();
    EXPECT_EQ(ran, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "pagehost: error 7: out of memory\n"
            "pagehost: error 24: cannot open: Too many open files\n");
}

}  // namespace
}  // namespace pagehost
