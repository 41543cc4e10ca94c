#pragma once
// The permission check in front of the platform services. The capability is resolved at build
// time into a list of granted command names; a "plugin:" call runs only when an entry of its
// grant matches the calling window, from the app's own origin's top frame. A passing call brings
// the scopes its service applies to its arguments (paths, URLs).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace zirvanta::platform {

struct Caller {
  std::string window_label;
  std::string origin;  // scheme://host[:port] of the calling frame
  bool top_frame = true;
};

/// One scope entry: fields the service defines, each a glob, e.g. {"url": "https://*"}.
using ScopeEntry = std::map<std::string, std::string>;

struct CommandScope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

/// One resolved entry of a grant.
struct GrantEntry {
  std::vector<std::string> windows;   // label globs
  std::vector<std::string> webviews;  // label globs (each window has one view, labelled as it); none: any
  bool local = true;                  // from the app's own origin
  std::vector<std::string> remote;    // origin globs of remote pages; none here
  std::optional<unsigned> scope;      // id of a CommandScope
};

/// What the capability grants one full command name ("plugin:" + service + "|" + command).
struct CommandGrant {
  std::vector<GrantEntry> entries;
};

struct ResolvedCapability {
  std::map<std::string, CommandGrant> grants;
  std::map<unsigned, CommandScope> scopes;
  std::map<std::string, CommandScope> global_scopes;  // by service
};

/// How a scope field is matched: paths keep "/" out of "*" (only "**" crosses folders).
enum class GlobKind { text, path };

/// Whole-string, case-sensitive glob: "*" any run, "**" any run across "/", "?" one character.
bool glob_match(std::string_view pattern, std::string_view text, GlobKind kind = GlobKind::text);

/// The scope a passing call brings: its matched entries' command scopes and the service's
/// global scope together.
struct CallScope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;

  /// True when an allow entry's `field` matches `value` and no deny entry's does.
  bool allows(const std::string& field, std::string_view value, GlobKind kind = GlobKind::text) const;
};

/// A platform service call's name, read once: "plugin:" + service + "|" + operation.
struct ServiceCommand {
  std::string name;  // the whole name, as the grants are keyed
  std::string service;
  std::string operation;
};

/// The parts of a "plugin:" name; nothing when the name has no "plugin:" prefix or no "|".
std::optional<ServiceCommand> parse_service_command(std::string_view name);

class PermissionAuthority {
 public:
  PermissionAuthority() = default;
  PermissionAuthority(ResolvedCapability capability, std::vector<std::string> local_origins)
      : capability_(std::move(capability)), local_origins_(std::move(local_origins)) {}

  /// The call's scope when it passes; nothing when it must be refused.
  std::optional<CallScope> check(const ServiceCommand& command, const Caller& caller) const;
  std::optional<CallScope> check(const std::string& command, const Caller& caller) const;
  bool allows(const std::string& command, const Caller& caller) const { return check(command, caller).has_value(); }

  /// Development builds load the page from their own server, which counts as the app's origin.
  void add_local_origin(std::string origin) { local_origins_.push_back(std::move(origin)); }

  const ResolvedCapability& capability() const { return capability_; }

  static std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

 private:
  ResolvedCapability capability_;
  std::vector<std::string> local_origins_;
};

/// The build step: manifests and the capability (both JSON, our own form) resolved into the
/// granted list. Errors name the permission that does not resolve.
Result<ResolvedCapability> resolve_capability(std::string_view manifests_json, std::string_view capability_json);

}  // namespace zirvanta::platform
