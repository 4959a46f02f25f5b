/*
 * Counts jobs through a pool of three threads, first up to a Drain and then through the
 * destructor, and records which threads ran the first batch.
 */
#include "pagehost/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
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

}  // namespace
}  // namespace pagehost
