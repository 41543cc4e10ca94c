/*
 * Turns JSON manifests and a capability into a table of granted commands, and decides at run time
 * whether a caller may use one and with which scopes. resolve_capability parses both texts and
 * runs a Resolver, which expands permission sets recursively and collects grants, scopes and
 * denials. PermissionAuthority::check then looks a command up by its full name, filters the
 * grant's entries by window and origin, and merges the scopes of those that match. The CallScope
 * it returns tests argument values with the same glob matcher that serves window labels and remote
 * origins.
 */
#include "platform/permissions.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

namespace zirvanta::platform {

namespace {

// Tracks the set of reachable text positions instead of backtracking, so the work is bounded by
// pattern length times text length however many stars there are. For "a*c" on "abc" the positions
// go from {0} to {1}, {1,2,3} and {3}; 3 is the text's length, so it matches.
bool match_from(std::string_view pattern, std::string_view text, GlobKind kind) {
  // reach[t]: the pattern read so far can match text[0, t). One row per pattern token.
  std::vector<char> reach(text.size() + 1, 0), next(text.size() + 1, 0);
  reach[0] = 1;
  for (std::size_t p = 0; p < pattern.size();) {
    // The swap below leaves an older row in next, so it must be cleared before each token.
    std::fill(next.begin(), next.end(), 0);
    if (pattern[p] == '*') {
      std::size_t stars = 0;
      while (p < pattern.size() && pattern[p] == '*') ++p, ++stars;
      // A run of stars is one token, so "***" acts like "**"; in text kind a single star crosses
      // "/" as well.
      const bool crosses = kind == GlobKind::text || stars >= 2;
      for (std::size_t t = 0; t <= text.size(); ++t) {
        if (reach[t]) next[t] = 1;
        if (t > 0 && next[t - 1] && (crosses || text[t - 1] != '/')) next[t] = 1;
      }
    } else {
      const char c = pattern[p++];
      for (std::size_t t = 0; t < text.size(); ++t) {
        if (!reach[t]) continue;
        if (c == text[t] || (c == '?' && !(kind == GlobKind::path && text[t] == '/'))) next[t + 1] = 1;
      }
    }
    std::swap(reach, next);
  }
  return reach[text.size()] != 0;
}

// An entry without the field does not match, in allow and deny lists alike, so a deny entry on one
// field has no effect on a check of another.
bool entry_matches(const ScopeEntry& entry, const std::string& field, std::string_view value, GlobKind kind) {
  auto found = entry.find(field);
  return found != entry.end() && glob_match(found->second, value, kind);
}

// An empty list matches nothing, which is why check tests for empty webviews separately.
bool any_glob(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return glob_match(p, text); });
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text, GlobKind kind) {
  return match_from(pattern, text, kind);
}

bool CallScope::allows(const std::string& field, std::string_view value, GlobKind kind) const {
  auto matches = [&](const ScopeEntry& entry) { return entry_matches(entry, field, value, kind); };
  return std::any_of(allow.begin(), allow.end(), matches) && std::none_of(deny.begin(), deny.end(), matches);
}

std::optional<ServiceCommand> parse_service_command(std::string_view name) {
  constexpr std::string_view kPrefix = "plugin:";
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = name.substr(kPrefix.size());
  // The first bar splits the name, so a later one stays in the operation: "plugin:event|listen"
  // gives "event" and "listen".
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return ServiceCommand{std::string(name), std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

std::optional<CallScope> PermissionAuthority::check(const std::string& command, const Caller& caller) const {
  std::optional<ServiceCommand> parsed = parse_service_command(command);
  if (!parsed) return std::nullopt;
  return check(*parsed, caller);
}

std::optional<CallScope> PermissionAuthority::check(const ServiceCommand& command, const Caller& caller) const {
  if (!caller.top_frame) return std::nullopt;
  auto grant = capability_.grants.find(command.name);
  if (grant == capability_.grants.end()) return std::nullopt;
  // App origins are compared exactly, and a caller from one is judged by entry.local alone; the
  // remote globs count only for other origins.
  const bool local = std::find(local_origins_.begin(), local_origins_.end(), caller.origin) != local_origins_.end();

  std::optional<CallScope> scope;
  for (const GrantEntry& entry : grant->second.entries) {
    if (!any_glob(entry.windows, caller.window_label)) continue;
    if (!entry.webviews.empty() && !any_glob(entry.webviews, caller.window_label)) continue;
    if (!(local ? entry.local : any_glob(entry.remote, caller.origin))) continue;
    // A matching entry without a scope id still makes the result non-empty, so the call passes,
    // possibly with empty lists. Matching goes on after the first hit because every matching entry
    // adds its scopes.
    if (!scope) scope.emplace();
    if (entry.scope) {
      auto found = capability_.scopes.find(*entry.scope);
      if (found != capability_.scopes.end()) {
        scope->allow.insert(scope->allow.end(), found->second.allow.begin(), found->second.allow.end());
        scope->deny.insert(scope->deny.end(), found->second.deny.begin(), found->second.deny.end());
      }
    }
  }
  // Global scopes are merged only after an entry has matched, so they never grant a command by
  // themselves.
  if (!scope) return std::nullopt;
  // The service's global scope applies to every grant of it.
  auto global = capability_.global_scopes.find(command.service);
  if (global != capability_.global_scopes.end()) {
    scope->allow.insert(scope->allow.end(), global->second.allow.begin(), global->second.allow.end());
    scope->deny.insert(scope->deny.end(), global->second.deny.begin(), global->second.deny.end());
  }
  return scope;
}

// --- build-time resolution -------------------------------------------------------------------

namespace {

using nlohmann::json;

std::string kebab(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

/// "core:event" is addressed from the page as the service "event".
std::string service_of(const std::string& manifest) {
  return manifest.rfind("core:", 0) == 0 ? manifest.substr(5) : manifest;
}

Result<std::vector<ScopeEntry>> scope_entries(const json& list, const std::string& where) {
  std::vector<ScopeEntry> entries;
  // An absent list arrives here as null, from value() with a null default, and counts as empty.
  if (list.is_null()) return entries;
  if (!list.is_array()) return Error{where + ": scope entries must be a list"};
  for (const json& item : list) {
    if (!item.is_object()) return Error{where + ": a scope entry must be an object"};
    ScopeEntry entry;
    for (auto& [field, value] : item.items()) {
      if (!value.is_string()) return Error{where + ": scope field " + field + " must be a text"};
      entry[field] = value.get<std::string>();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

class Resolver {
 public:
  Resolver(json manifests, json capability) : manifests_(std::move(manifests)), capability_(std::move(capability)) {}

  Result<ResolvedCapability> run() {
    if (!manifests_.is_object()) return Error{"the manifests must be an object"};
    if (!capability_.is_object()) return Error{"the capability must be an object"};
    // Windows, webviews and origins hold for the whole capability: apply copies this template into
    // each grant entry and sets only the scope id.
    template_.windows = capability_.value("windows", std::vector<std::string>{});
    template_.webviews = capability_.value("webviews", std::vector<std::string>{});
    template_.local = capability_.value("local", false);
    template_.remote = capability_.value("remote", std::vector<std::string>{});
    if (template_.windows.empty()) return Error{"the capability names no window"};

    const json permissions = capability_.value("permissions", json::array());
    for (const json& item : permissions) {
      std::string id;
      std::optional<unsigned> scope;
      if (item.is_string()) {
        id = item.get<std::string>();
      } else if (item.is_object() && item.contains("identifier") && item["identifier"].is_string()) {
        id = item["identifier"].get<std::string>();
        ZIRVANTA_TRY(allow, scope_entries(item.value("allow", json()), id));
        ZIRVANTA_TRY(deny, scope_entries(item.value("deny", json()), id));
        // An id is spent only when there are entries. The same id goes down through resolve, so
        // all commands that a set expands to share this scope.
        if (!allow->empty() || !deny->empty()) {
          scope = next_scope_++;
          out_.scopes[*scope] = CommandScope{std::move(*allow), std::move(*deny)};
        }
      } else {
        return Error{"a capability permission must be an identifier or an object with one"};
      }
      ZIRVANTA_TRY(resolved, resolve(id, scope, 0));
    }
    // Denials are taken out after all permissions are read, so a deny wins wherever it stands in
    // the list.
    for (const std::string& name : denied_) out_.grants.erase(name);
    return std::move(out_);
  }

 private:
  Result<Unit> resolve(const std::string& id, std::optional<unsigned> scope, int depth) {
    // Ends cycles between sets: an identifier listed in the capability has depth 0, and a
    // reference at depth 17 is refused.
    if (depth > 16) return Error{"the permission " + id + " refers to itself"};
    // The last colon splits the identifier, because a manifest name may hold one itself:
    // "core:event:allow-listen" gives "core:event" and "allow-listen".
    std::size_t colon = id.rfind(':');
    if (colon == std::string::npos) return Error{"the permission " + id + " names no manifest"};
    const std::string manifest_name = id.substr(0, colon);
    const std::string local = id.substr(colon + 1);
    auto manifest = manifests_.find(manifest_name);
    if (manifest == manifests_.end()) return Error{"no manifest " + manifest_name + " for the permission " + id};
    const json& m = *manifest;

    auto resolve_list = [&](const json& list) -> Result<Unit> {
      for (const json& ref : list) {
        if (!ref.is_string()) return Error{"a permission set of " + manifest_name + " holds a non-text entry"};
        std::string child = ref.get<std::string>();
        // A reference without a colon stays within the current manifest.
        if (child.find(':') == std::string::npos) child = manifest_name + ":" + child;
        if (auto resolved = resolve(child, scope, depth + 1); !resolved) return resolved;
      }
      return Unit{};
    };
    if (local == "default") return resolve_list(m.value("default", json::array()));
    if (m.contains("sets") && m["sets"].contains(local)) return resolve_list(m["sets"][local]);

    json permission;
    if (m.contains("permissions") && m["permissions"].contains(local)) {
      permission = m["permissions"][local];
    } else {
      // A permission not written out in the manifest is derived from its command list: "read_file"
      // answers to "allow-read-file" and "deny-read-file", while the grant keeps the underscore
      // spelling.
      for (const json& command : m.value("commands", json::array())) {
        const std::string name = command.get<std::string>();
        if (local == "allow-" + kebab(name)) permission = {{"commands", {{"allow", {name}}}}};
        if (local == "deny-" + kebab(name)) permission = {{"commands", {{"deny", {name}}}}};
      }
    }
    if (permission.is_null()) return Error{"unknown permission " + id};
    return apply(manifest_name, id, permission, scope);
  }

  Result<Unit> apply(const std::string& manifest, const std::string& id, const json& permission,
                                   std::optional<unsigned> scope) {
    const json commands = permission.value("commands", json::object());
    const std::vector<std::string> allow = commands.value("allow", std::vector<std::string>{});
    const std::vector<std::string> deny = commands.value("deny", std::vector<std::string>{});
    const json own = permission.value("scope", json::object());
    ZIRVANTA_TRY(own_allow, scope_entries(own.value("allow", json()), id));
    ZIRVANTA_TRY(own_deny, scope_entries(own.value("deny", json()), id));
    const std::string service = service_of(manifest);

    if (allow.empty() && deny.empty()) {
      // A permission of scope entries alone widens or narrows every grant of its service.
      CommandScope& global = out_.global_scopes[service];
      global.allow.insert(global.allow.end(), own_allow->begin(), own_allow->end());
      global.deny.insert(global.deny.end(), own_deny->begin(), own_deny->end());
      return Unit{};
    }
    if (!own_allow->empty() || !own_deny->empty()) {
      // With an id from the capability, the permission's own entries are appended to that scope.
      // Otherwise they get a fresh id, which the caller does not see because scope is passed by
      // value.
      if (!scope) scope = next_scope_++;
      CommandScope& merged = out_.scopes[*scope];
      merged.allow.insert(merged.allow.end(), own_allow->begin(), own_allow->end());
      merged.deny.insert(merged.deny.end(), own_deny->begin(), own_deny->end());
    }
    for (const std::string& command : allow) {
      GrantEntry entry = template_;
      entry.scope = scope;
      auto& entries = out_.grants["plugin:" + service + "|" + command].entries;
      // All entries share the template's other fields, so the scope id alone tells duplicates
      // apart; a command reached twice with the same id, or twice without one, is stored once.
      bool known = std::any_of(entries.begin(), entries.end(), [&](const GrantEntry& e) { return e.scope == scope; });
      if (!known) entries.push_back(std::move(entry));
    }
    for (const std::string& command : deny) denied_.insert("plugin:" + service + "|" + command);
    return Unit{};
  }

  json manifests_;
  json capability_;
  GrantEntry template_;
  ResolvedCapability out_;
  std::set<std::string> denied_;
  unsigned next_scope_ = 1;
};

}  // namespace

Result<ResolvedCapability> resolve_capability(std::string_view manifests_json, std::string_view capability_json) {
  json manifests = json::parse(manifests_json, nullptr, false);
  json capability = json::parse(capability_json, nullptr, false);
  if (manifests.is_discarded()) return Error{"the manifests are not valid JSON"};
  if (capability.is_discarded()) return Error{"the capability is not valid JSON"};
  // Parsing above reports bad syntax without throwing, but value() and get() in the Resolver throw
  // on a wrong type, and this turns that into an Error.
  try {
    return Resolver(std::move(manifests), std::move(capability)).run();
  } catch (const json::exception& error) {
    return Error{std::string("a manifest or the capability has the wrong shape: ") + error.what()};
  }
}

}  // namespace zirvanta::platform
