// The key-value store service: stores live in memory for the run (the page keeps its data in
// the web view's local storage and calls none of this).
#include <map>

#include "platform/command_args.hpp"
#include "platform/json_string.hpp"
#include "platform/services/resources.hpp"
#include "platform/services/services.hpp"

namespace zirvanta::platform::services {

// The table is made on the first call and then shared by every caller, so rids from the default
// store service are found by a resources service that is given this same table.
std::shared_ptr<ResourceTable> run_resources() {
  static const auto table = std::make_shared<ResourceTable>();
  return table;
}

namespace {

// `by_path` leads from a path to its rid and `values` from that rid to the store's content. A load
// adds to both and the close callback removes from both, so an open store has exactly one entry in
// each.
struct Stores {
  std::shared_ptr<ResourceTable> resources;
  std::map<std::string, unsigned> by_path;
  std::map<unsigned, nlohmann::ordered_json> values;
};

// Arguments are checked in stages: load and get_store need only a path, the rest an open rid, and
// the operations on a single entry also a key. An unknown operation is therefore named as
// unsupported only once its rid and key have passed; without a rid it gets the rid's error.
void handle(const std::shared_ptr<Stores>& shared, const std::string& operation, CommandCall call) {
  Stores& stores = *shared;
  const CommandArgs args(operation, call.payload);
  if (operation == "load" || operation == "get_store") {
    auto path = args.text_or_missing("path");
    if (!path) return call.reply.reject(path.error());
    auto found = stores.by_path.find(*path);
    // Loading a path twice gives the same rid, so a single close ends the store for every holder
    // of that number.
    if (found != stores.by_path.end()) return call.reply.resolve(std::to_string(found->second));
    if (operation == "get_store") return call.reply.resolve("null");
    const std::string key = *path;
    // The callback sits in the table, which `Stores` itself holds; a strong pointer here would
    // close a cycle and keep both alive.
    unsigned rid = stores.resources->add([weak = std::weak_ptr<Stores>(shared), key] {
      auto owner = weak.lock();
      if (!owner) return;
      auto entry = owner->by_path.find(key);
      if (entry == owner->by_path.end()) return;
      // The rid is read through `entry`, so the content has to go before the path entry is erased.
      owner->values.erase(entry->second);
      owner->by_path.erase(entry);
    });
    stores.by_path[key] = rid;
    stores.values[rid] = nlohmann::ordered_json::object();
    return call.reply.resolve(std::to_string(rid));
  }

  auto rid = args.id_or_missing("rid");
  if (!rid) return call.reply.reject(rid.error());
  auto found = stores.values.find(*rid);
  if (found == stores.values.end()) return call.reply.reject("The store " + std::to_string(*rid) + " is not open");
  nlohmann::ordered_json& values = found->second;

  if (operation == "keys" || operation == "values" || operation == "entries") {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // ordered_json keeps insertion order: after setting b and then a, keys answers ["b","a"].
    for (auto& [key, value] : values.items()) {
      if (operation == "keys") list.push_back(key);
      if (operation == "values") list.push_back(value);
      if (operation == "entries") list.push_back({key, value});
    }
    return call.reply.resolve(compact_json(list));
  }
  if (operation == "length") return call.reply.resolve(std::to_string(values.size()));
  if (operation == "clear" || operation == "reset") {
    // `values` refers into the map, so the store is emptied in place and its rid stays valid.
    values = nlohmann::ordered_json::object();
    return call.reply.resolve("null");
  }
  if (operation == "reload" || operation == "save") return call.reply.resolve("null");  // nothing on disk

  auto key = args.text_or_missing("key");
  if (!key) return call.reply.reject(key.error());
  if (operation == "set") {
    const nlohmann::json* value = args.given("value");
    // A set without a value stores null; has then answers true, while get answers null just as for
    // an absent key.
    values[*key] = value ? *value : nlohmann::json();
    return call.reply.resolve("null");
  }
  if (operation == "get") {
    // The contains test comes first because operator[] would insert a null under a missing key.
    return call.reply.resolve(values.contains(*key) ? compact_json(values[*key]) : "null");
  }
  if (operation == "has") return call.reply.resolve(values.contains(*key) ? "true" : "false");
  if (operation == "delete") return call.reply.resolve(values.erase(*key) > 0 ? "true" : "false");
  call.reply.reject(unsupported("store", operation));
}

}  // namespace

Service store(std::shared_ptr<ResourceTable> resources) {
  auto stores = std::make_shared<Stores>();
  stores->resources = std::move(resources);
  return Service{"store", {}, [stores](const std::string& operation, CommandCall call, const CallScope&, ServiceHost&) {
                   handle(stores, operation, std::move(call));
                 }};
}

Service store() { return store(run_resources()); }

Service resources(std::shared_ptr<ResourceTable> table) {
  return Service{"resources", {}, [table](const std::string& operation, CommandCall call, const CallScope&, ServiceHost&) {
                   if (operation != "close") return call.reply.reject(unsupported("resources", operation));
                   auto rid = CommandArgs("close", call.payload).id_or_missing("rid");
                   if (!rid) return call.reply.reject(rid.error());
                   // Closing runs the callback that `load` registered, which drops the store's
                   // content; a second close of the same rid is rejected here.
                   if (!table->close(*rid)) return call.reply.reject("The resource " + std::to_string(*rid) + " does not exist");
                   call.reply.resolve("null");
                 }};
}

}  // namespace zirvanta::platform::services
