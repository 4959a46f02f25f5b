/*
 * Drives the table with made-up socket numbers and times computed from one starting point, so no
 * real connection is opened and no test waits. A lambda stands in for closing a socket and records
 * the sockets it was given, in order.
 */
#include "pagehost/connection_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagehost {
namespace {

using std::chrono::seconds;

// Sockets 3 and 4 fill the limit of 2 for one address without touching another's, and closing 3
// frees a place. The exempt address passes with three open, and a limit of 0 lets any address in.
TEST(ConnectionTable, LimitsEachAddressButNotTheFrontServers) {
  ConnectionTable table(2, {"127.0.0.1"}, seconds(10), seconds(30));
  const auto now = ConnectionTable::Clock::now();
  for (int socket : {3, 4}) table.Opened(socket, "192.0.2.1", now);
  EXPECT_FALSE(table.MayAccept("192.0.2.1"));
  EXPECT_TRUE(table.MayAccept("192.0.2.2"));
  for (int socket : {5, 6, 7}) table.Opened(socket, "127.0.0.1", now);
  EXPECT_TRUE(table.MayAccept("127.0.0.1"));
  table.Closed(3);
  EXPECT_TRUE(table.MayAccept("192.0.2.1"));
  EXPECT_TRUE(ConnectionTable(0, {}, seconds(1), seconds(1)).MayAccept("192.0.2.1"));
}

// Socket 3 is due at 10 seconds, 5 at 18 (its reply at 8 plus 10) and 6 at 30, while 4 is running
// and has no deadline. The checks at 9, 11, 12, 19 and 31 seconds therefore close 0, 1, 0, 1 and
// 1.
TEST(ConnectionTable, ClosesConnectionsWhoseRequestIsOverdueOnce) {
  ConnectionTable table(0, {}, seconds(10), seconds(30));
  const auto start = ConnectionTable::Clock::now();
  table.Opened(3, "a", start);  // never completes its head
  table.Opened(4, "b", start);  // its page runs long: no deadline while it does
  table.HeadDone(4);
  table.BodyDone(4);
  table.Opened(5, "c", start);  // kept alive: the next head is due from the last reply
  table.HeadDone(5);
  table.BodyDone(5);
  table.RequestDone(5, start + seconds(8));
  table.Opened(6, "d", start);  // its head came in time, its body trickles on
  table.HeadDone(6);
  std::vector<int> closed;
  auto close = [&](int socket) { closed.push_back(socket); };
  EXPECT_EQ(table.CloseOverdue(start + seconds(9), close), 0);
  EXPECT_EQ(table.CloseOverdue(start + seconds(11), close), 1);
  EXPECT_EQ(table.CloseOverdue(start + seconds(12), close), 0);  // not again
  EXPECT_EQ(table.CloseOverdue(start + seconds(19), close), 1);
  EXPECT_EQ(table.CloseOverdue(start + seconds(31), close), 1);
  EXPECT_EQ(closed, (std::vector<int>{3, 5, 6}));
  // Asked before Closed, which removes the entry and the mark with it.
  EXPECT_TRUE(table.WasCut(6));
  EXPECT_FALSE(table.WasCut(4));
  for (int socket : {3, 4, 5, 6}) table.Closed(socket);
  EXPECT_EQ(table.CloseOverdue(start + seconds(100), close), 0);
}

TEST(ConnectionTable, TheRequestDeadlineAlsoBoundsTheHead) {
  ConnectionTable table(0, {}, seconds(10), seconds(4));
  const auto start = ConnectionTable::Clock::now();
  table.Opened(3, "a", start);
  std::vector<int> closed;
  auto close = [&](int socket) { closed.push_back(socket); };
  EXPECT_EQ(table.CloseOverdue(start + seconds(3), close), 0);
  EXPECT_EQ(table.CloseOverdue(start + seconds(5), close), 1);
}

}  // namespace
}  // namespace pagehost
