// How the page queue cuts what waits into batches: whole items in order, a batch ending with the
// event that brings it to the byte limit, replies leaving with the events around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/page_queue.hpp"

using zirvanta::platform::first_batch_length;

namespace {

struct Item {
  bool is_reply;
  std::string text;
};

// "e30" is an event entry of 30 bytes, "r" a reply.
std::vector<Item> queue_of(const std::vector<std::string>& items) {
  std::vector<Item> queue;
  for (const std::string& item : items) {
    if (item == "r") queue.push_back({true, "a reply's text is not counted"});
    else queue.push_back({false, std::string(std::stoul(item.substr(1)), 'x')});
  }
  return queue;
}

// The queue's items in the order they leave, batch by batch (taken as the queue takes them).
std::vector<std::vector<std::size_t>> batches_of(const std::vector<Item>& queue, std::size_t limit) {
  std::vector<std::vector<std::size_t>> batches;
  std::vector<Item> rest = queue;
  std::size_t index = 0;
  while (!rest.empty()) {
    const std::size_t count = first_batch_length(rest, limit);
    if (count == 0) return {};  // nothing would ever leave
    std::vector<std::size_t> batch;
    for (std::size_t i = 0; i < count; ++i) batch.push_back(index++);
    batches.push_back(batch);
    rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return batches;
}

}  // namespace

TEST(PageBatches, CutsAtTheLimitKeepingItemsWholeAndInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> queue;
    std::vector<std::vector<std::size_t>> batches;
  };
  const std::vector<Case> cases = {
      {"nothing waits", {}, {}},
      {"under the limit: one batch", {"e10", "r", "e20", "r"}, {{0, 1, 2, 3}}},
      {"only replies", {"r", "r", "r"}, {{0, 1, 2}}},
      {"the event reaching the limit ends the batch", {"e30", "e34", "e1", "r"}, {{0, 1}, {2, 3}}},
      {"the event crossing the limit stays whole", {"e60", "e10", "e5"}, {{0, 1}, {2}}},
      {"an event longer than the limit leaves alone", {"e200", "e200", "r", "e1"}, {{0}, {1}, {2, 3}}},
      {"a reply after a full batch waits for the next", {"e64", "r", "e10"}, {{0}, {1, 2}}},
      {"replies weigh nothing", {"r", "e32", "r", "e31", "r", "e1", "r"}, {{0, 1, 2, 3, 4, 5}, {6}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batches_of(queue_of(c.queue), 64), c.batches) << c.name;
  }
}
