#pragma once
// Native handles the page holds by number (stores), released with "plugin:resources|close".
// Main thread only, like every service call.
#include <functional>
#include <map>
#include <memory>

namespace zirvanta::platform::services {

class ResourceTable {
 public:
  unsigned add(std::function<void()> on_close) {
    unsigned rid = next_++;
    closers_.emplace(rid, std::move(on_close));
    return rid;
  }
  bool contains(unsigned rid) const { return closers_.count(rid) > 0; }
  bool close(unsigned rid) {
    auto found = closers_.find(rid);
    if (found == closers_.end()) return false;
    auto on_close = std::move(found->second);
    closers_.erase(found);
    if (on_close) on_close();
    return true;
  }

 private:
  std::map<unsigned, std::function<void()>> closers_;
  unsigned next_ = 1;
};

std::shared_ptr<ResourceTable> run_resources();

}  // namespace zirvanta::platform::services
