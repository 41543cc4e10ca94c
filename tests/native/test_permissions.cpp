/*
 * Pins which commands the app's permission rules grant to which caller, and how a plugin command
 * name is cut into service and operation. Both tests walk a table of cases; the first asks one
 * authority about each of them, the second parses each name afresh.
 */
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
  // The rows with a caller written out change one field of `app` each, under a command that is
  // otherwise granted, so each field alone is enough to refuse. "plugin:Event|listen" shows that
  // case matters.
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

TEST(ServiceCommand, IsReadOnceIntoServiceAndOperation) {
  using zirvanta::platform::parse_service_command;
  struct Case {
    const char* name;
    bool parsed;
    const char* service;
    const char* operation;
  };
  // The cut is at the first '|', so "plugin:a|b|c" gives "a" and "b|c". An empty service still
  // parses; a missing '|' or prefix does not.
  const Case cases[] = {
      {"plugin:event|listen", true, "event", "listen"},
      {"plugin:fs|write_text_file", true, "fs", "write_text_file"},
      {"plugin:a|b|c", true, "a", "b|c"},
      {"plugin:|x", true, "", "x"},
      {"plugin:event", false, "", ""},
      {"plugin", false, "", ""},
      {"stream_text", false, "", ""},
      {"Plugin:event|listen", false, "", ""},
  };
  for (const Case& c : cases) {
    auto command = parse_service_command(c.name);
    ASSERT_EQ(command.has_value(), c.parsed) << c.name;
    if (!command) continue;
    EXPECT_EQ(command->name, c.name);
    EXPECT_EQ(command->service, c.service) << c.name;
    EXPECT_EQ(command->operation, c.operation) << c.name;
  }
}
