// The permission check and its scopes, on the compiled-in capability.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "config/permissions.hpp"

using zirvanta::platform::Caller;
using zirvanta::platform::GlobKind;
using zirvanta::platform::glob_match;
using zirvanta::platform::PermissionAuthority;

namespace {

// Follows a permission from its JSON source to a yes or no. Manifests and a capability resolve
// into grants, keyed by command name, that may point to numbered scopes; the authority matches a
// command and its caller against grants, and the scope it returns tests single values with glob
// patterns. Most tests read the program's own compiled-in data, while the resolver test brings a
// small set of its own. This caller has the accepted window, origin and frame, so a refusal it
// meets comes from the command name or the scope.
const Caller kApp{"main", "app://localhost", true};

}  // namespace

TEST(Acl, DecidesByNameWindowOriginAndFrame) {
  const PermissionAuthority authority = zirvanta::permission_authority();
  struct Case {
    const char* command;
    Caller caller;
    bool allowed;
  };
  // The first rows keep the accepted caller and vary the name; the last six keep a granted name
  // and spoil the window, the origin or the frame. Names match exactly, so a capital letter, a
  // trailing space or a missing operation is enough for a refusal. The origin with an added suffix
  // guards against comparing by prefix.
  const Case cases[] = {
      {"plugin:event|listen", kApp, true},
      {"plugin:dialog|save", kApp, true},
      {"plugin:drop|read_files", kApp, true},
      {"plugin:fs|write_text_file", kApp, true},
      {"plugin:opener|open_url", kApp, true},
      {"plugin:shell|open", kApp, true},
      {"plugin:resources|close", kApp, true},
      {"plugin:window|title", kApp, true},
      {"plugin:updater|check", kApp, false},
      {"plugin:updater|download_and_install", kApp, false},
      {"plugin:dialog|confirm", kApp, false},
      {"plugin:dialog|ask", kApp, false},
      {"plugin:shell|execute", kApp, false},
      {"plugin:window|close", kApp, false},
      {"plugin:window|set_title", kApp, false},
      {"plugin:Event|listen", kApp, false},
      {"plugin:event|listen ", kApp, false},
      {"plugin:event", kApp, false},
      {"stream_text", kApp, false},  // the program's commands never go through this check
      {"event|listen", kApp, false},
      {"plugin:event|listen", {"other", "app://localhost", true}, false},
      {"plugin:event|listen", {"Main", "app://localhost", true}, false},
      {"plugin:event|listen", {"main", "https://example.com", true}, false},
      {"plugin:event|listen", {"main", "http://localhost:1420", true}, false},
      {"plugin:event|listen", {"main", "app://localhost.evil", true}, false},
      {"plugin:event|listen", {"main", "app://localhost", false}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(authority.allows(c.command, c.caller), c.allowed)
        << c.command << " from " << c.caller.window_label << " at " << c.caller.origin << (c.caller.top_frame ? "" : " (sub-frame)");
  }
  EXPECT_EQ(PermissionAuthority::refusal("plugin:dialog|confirm"), "Command plugin:dialog|confirm not allowed by ACL");
}

TEST(Acl, TheDevelopmentServerCountsAsLocalOnlyWhenAdded) {
  PermissionAuthority authority = zirvanta::permission_authority();
  const Caller dev{"main", "http://localhost:1420", true};
  EXPECT_FALSE(authority.allows("plugin:event|listen", dev));
  // The same caller is refused before this call and accepted after it, so the added origin alone
  // makes the difference. The change is made on this test's own authority object.
  authority.add_local_origin("http://localhost:1420");
  EXPECT_TRUE(authority.allows("plugin:event|listen", dev));
}

TEST(Capability, GrantsExactlyTheResolvedList) {
  const auto capability = zirvanta::resolved_capability();
  // The total and the per-service table below must agree: 8+4+5+22+8+1+12+4+28+3+10+5+2+1+14+1 is
  // 128. Granting one more command means changing both.
  EXPECT_EQ(capability.grants.size(), 128u);
  std::map<std::string, int> per_service;
  for (const auto& [name, grant] : capability.grants) {
    ASSERT_EQ(name.rfind("plugin:", 0), 0u) << name;
    // The prefix is 7 characters long, so the service name runs from there to the bar. In
    // plugin:fs|exists the bar is at index 9, which gives a length of 2 and the name fs. The
    // assertion above has to come first, because the fixed offset relies on the prefix.
    per_service[name.substr(7, name.find('|') - 7)]++;
    for (const auto& entry : grant.entries) {
      EXPECT_EQ(entry.windows, std::vector<std::string>{"main"}) << name;
      EXPECT_TRUE(entry.webviews.empty()) << name;
      EXPECT_TRUE(entry.local) << name;
      EXPECT_TRUE(entry.remote.empty()) << name;
    }
  }
  const std::map<std::string, int> expected{{"app", 8},   {"event", 4}, {"image", 5},  {"menu", 22},    {"path", 8},
                                            {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}, {"dialog", 3},
                                            {"fs", 10},  {"http", 5},  {"opener", 2}, {"shell", 1},    {"store", 14},
                                            {"drop", 1}};
  EXPECT_EQ(per_service, expected);

  // This command is granted twice: once with no scope of its own and once through scope 2, whose
  // single entry is the https download page checked below. The wider address patterns are kept in
  // the opener's global scope.
  const auto& open_url = capability.grants.at("plugin:opener|open_url").entries;
  ASSERT_EQ(open_url.size(), 2u);
  EXPECT_FALSE(open_url[0].scope.has_value());
  EXPECT_EQ(open_url[1].scope, 2u);
  EXPECT_EQ(capability.grants.at("plugin:fs|write_text_file").entries.at(0).scope, 1u);
  ASSERT_EQ(capability.scopes.size(), 2u);
  // Scope 1 lets a write name any path, so the permission check does not narrow file writes. The
  // limit to paths chosen in a save dialog is kept by the file service itself.
  EXPECT_EQ(capability.scopes.at(1).allow, (std::vector<zirvanta::platform::ScopeEntry>{{{"path", "**"}}}));
  const auto& page = capability.scopes.at(2).allow;
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].at("url").rfind("https://", 0), 0u);
  EXPECT_NE(page[0].at("url").find("/download"), std::string::npos);
  EXPECT_EQ(capability.global_scopes.at("opener").allow.size(), 4u);
  // The fs service has a global scope that allows nothing, while http has no global scope at all.
  // Both lead to refusals in the scope test below, where read paths and fetch addresses are turned
  // down.
  EXPECT_TRUE(capability.global_scopes.at("fs").allow.empty());
  EXPECT_EQ(capability.global_scopes.count("http"), 0u);
}

TEST(Glob, MatchesWholeStringsCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* text;
    GlobKind kind;
    bool matches;
  };
  // In text kind a star also crosses slashes; in path kind a star or question mark stops at a
  // slash and only the double star goes past it. Both stars may match nothing, as with mailto: on
  // its own. The row with d/x1/x2y needs a second try: from x1 the single star cannot cross the
  // slash to reach a y, so the double star has to take d/x1 and leave x2y for the rest.
  const Case cases[] = {
      {"https://*", "https://example.com/a/b?c=d", GlobKind::text, true},
      {"https://*", "HTTPS://example.com/", GlobKind::text, false},
      {"https://*", " https://example.com/", GlobKind::text, false},
      {"http://*", "https://example.com/", GlobKind::text, false},
      {"mailto:*", "mailto:", GlobKind::text, true},
      {"tel:*", "xtel:123", GlobKind::text, false},
      {"https://ollama.com/download", "https://ollama.com/download", GlobKind::text, true},
      {"https://ollama.com/download", "https://ollama.com/download/linux", GlobKind::text, false},
      {"https://ollama.com/download", "https://ollama.com/Download", GlobKind::text, false},
      {"a?c", "abc", GlobKind::text, true},
      {"a?c", "ac", GlobKind::text, false},
      {"**", "/home/user/canvas.plinthar.json", GlobKind::path, true},
      {"**", "", GlobKind::path, true},
      {"/home/*/x", "/home/user/x", GlobKind::path, true},
      {"/home/*/x", "/home/user/deep/x", GlobKind::path, false},
      {"/home/**/x", "/home/user/deep/x", GlobKind::path, true},
      {"**/x*y", "d/x1/x2y", GlobKind::path, true},
      {"/a/?", "/a//", GlobKind::path, false},
      {"*.json", "a.json", GlobKind::path, true},
      {"*.json", "dir/a.json", GlobKind::path, false},
  };
  for (const Case& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text, c.kind), c.matches) << c.pattern << " ~ " << c.text;
}

TEST(Scopes, ServicesSeeTheirGrantsScopes) {
  const PermissionAuthority authority = zirvanta::permission_authority();
  struct Case {
    const char* command;
    const char* field;
    std::string value;
    GlobKind kind;
    bool allowed;
  };
  // The fetch and read rows are granted commands whose scope allows no value, so their refusal
  // concerns the address or path and not the command. The write row passes through scope 1.
  const Case cases[] = {
      {"plugin:opener|open_url", "url", "mailto:someone@example.com", GlobKind::text, true},
      {"plugin:opener|open_url", "url", "tel:+15551234", GlobKind::text, true},
      {"plugin:opener|open_url", "url", "http://example.com/", GlobKind::text, true},
      {"plugin:opener|open_url", "url", "https://example.com/a?b#c", GlobKind::text, true},
      {"plugin:opener|open_url", "url", "https://ollama.com/download", GlobKind::text, true},
      {"plugin:opener|open_url", "url", "file:///etc/passwd", GlobKind::text, false},
      {"plugin:opener|open_url", "url", "javascript:alert(1)", GlobKind::text, false},
      {"plugin:opener|open_url", "url", "ftp://example.com/", GlobKind::text, false},
      {"plugin:opener|open_url", "url", "app://localhost/", GlobKind::text, false},
      {"plugin:http|fetch", "url", "https://example.com/", GlobKind::text, false},
      {"plugin:http|fetch", "url", "http://127.0.0.1:11434/api/tags", GlobKind::text, false},
      {"plugin:fs|read_text_file", "path", "/etc/passwd", GlobKind::path, false},
      {"plugin:fs|read_file", "path", "/home/user/.local/share/com.tessik.Zirvanta/x", GlobKind::path, false},
      {"plugin:fs|exists", "path", "/", GlobKind::path, false},
      {"plugin:fs|write_text_file", "path", "/home/user/Documents/a.plinthar.json", GlobKind::path, true},
  };
  for (const Case& c : cases) {
    // An empty result here would mean the command itself was refused, so the test stops rather
    // than report it as a refused value.
    auto scope = authority.check(c.command, kApp);
    ASSERT_TRUE(scope.has_value()) << c.command;
    EXPECT_EQ(scope->allows(c.field, c.value, c.kind), c.allowed) << c.command << " " << c.value;
  }
}

TEST(Resolver, TurnsManifestsAndACapabilityIntoGrants) {
  // The core default names the default of another manifest, so resolving has to follow references:
  // core:default leads to core:thing:default and on to look and poke. Commands are then named
  // after the last part, as in plugin:thing|look.
  const char* manifests = R"({
    "core": {"default": ["core:thing:default"]},
    "core:thing": {"commands": ["look", "poke"], "default": ["allow-look", "allow-poke"]},
    "net": {"commands": ["get", "put"],
            "permissions": {"allow-all-urls": {"scope": {"allow": [{"url": "*"}], "deny": [{"url": "http://*"}]}}},
            "sets": {"reads": ["allow-get"]},
            "default": ["reads", "allow-all-urls"]}
  })";
  // Tracing the list: core:default brings look and poke, and the final deny takes poke away again.
  // The net default reaches get through the set reads, and its URL permission names no command, so
  // its scope becomes global for net. Put comes with its own allow list, which is stored as scope
  // 1.
  const char* capability = R"({"windows": ["main"], "local": true, "permissions": [
    "core:default", "net:default", {"identifier": "net:allow-put", "allow": [{"url": "https://a/*"}]}, "core:thing:deny-poke"]})";
  auto resolved = zirvanta::platform::resolve_capability(manifests, capability);
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  std::vector<std::string> names;
  for (const auto& [name, grant] : resolved->grants) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"plugin:net|get", "plugin:net|put", "plugin:thing|look"}));
  EXPECT_EQ(resolved->grants.at("plugin:net|put").entries.at(0).scope, 1u);
  EXPECT_EQ(resolved->global_scopes.at("net").deny.size(), 1u);

  struct Bad {
    const char* capability;
    const char* error_part;
  };
  // Each row breaks one thing, and only a fragment of the message is compared, so the wording
  // around it may change. An empty window list is an error even when no permission is asked for.
  const Bad bad[] = {
      {R"({"windows": ["main"], "permissions": ["net:allow-delete"]})", "unknown permission net:allow-delete"},
      {R"({"windows": ["main"], "permissions": ["nothing:default"]})", "no manifest nothing"},
      {R"({"windows": [], "permissions": []})", "names no window"},
      {R"({"windows": ["main"], "permissions": ["plain"]})", "names no manifest"},
      {R"(not json)", "not valid JSON"},
  };
  for (const Bad& b : bad) {
    auto result = zirvanta::platform::resolve_capability(manifests, b.capability);
    ASSERT_FALSE(result.ok()) << b.capability;
    EXPECT_NE(result.error().find(b.error_part), std::string::npos) << result.error();
  }
}
