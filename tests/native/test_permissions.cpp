#include <gtest/gtest.h>

#include "config/permissions.hpp"

using zirvanta::platform::Caller;

TEST(PermissionAuthority, GrantsOnlyNamedCommandsToTheMainWindowOfTheAppOrigin) {
  const auto authority = zirvanta::permission_authority();
  const Caller app{"main", "app://localhost", true};
  struct Case {
    const char* command;
    Caller caller;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:event|listen", app, true},
      {"plugin:event|unlisten", app, true},
      {"plugin:updater|check", app, false},
      {"plugin:dialog|confirm", app, false},
      {"plugin:event|listen", {"other", "app://localhost", true}, false},
      {"plugin:event|listen", {"main", "https://example.com", true}, false},
      {"plugin:event|listen", {"main", "app://localhost", false}, false},
      {"plugin:Event|listen", app, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(authority.allows(c.command, c.caller), c.allowed) << c.command << " from " << c.caller.origin;
  }
  EXPECT_EQ(zirvanta::platform::PermissionAuthority::refusal("plugin:updater|check"),
            "Command plugin:updater|check not allowed by ACL");
}
