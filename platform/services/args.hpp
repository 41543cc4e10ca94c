#pragma once
// Reading a service call's named arguments, and the texts every service answers with.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/ipc.hpp"
#include "platform/json_string.hpp"
#include "platform/permissions.hpp"
#include "platform/service_host.hpp"

namespace zirvanta::platform::services {

/// The argument `key` of a JSON call, or null when absent (or the call carries bytes).
inline const nlohmann::json* member(const CommandCall& call, const char* key) {
  if (call.payload.is_bytes || !call.payload.json.is_object()) return nullptr;
  auto found = call.payload.json.find(key);
  return found == call.payload.json.end() ? nullptr : &*found;
}

/// A text argument; nothing when absent or not a text.
inline std::optional<std::string> text_arg(const CommandCall& call, const char* key) {
  const nlohmann::json* value = member(call, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

/// An optional member of an options object, read with its type checked: nothing when it is
/// absent or null, an error naming it when it has another type.
inline Result<std::optional<bool>> bool_option(const nlohmann::json& options, const char* name) {
  if (!options.is_object()) return std::optional<bool>();
  auto found = options.find(name);
  if (found == options.end() || found->is_null()) return std::optional<bool>();
  if (!found->is_boolean()) return Error{"`" + std::string(name) + "` must be true or false"};
  return std::optional<bool>(found->get<bool>());
}

inline Result<std::optional<std::string>> text_option(const nlohmann::json& options, const char* name) {
  if (!options.is_object()) return std::optional<std::string>();
  auto found = options.find(name);
  if (found == options.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return Error{"`" + std::string(name) + "` must be a text"};
  return std::optional<std::string>(found->get<std::string>());
}

/// A whole number argument that fits `unsigned` (ids and handles); nothing otherwise.
inline std::optional<unsigned> id_arg(const CommandCall& call, const char* key) {
  const nlohmann::json* value = member(call, key);
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  const auto number = value->get<std::uint64_t>();
  if (number > std::numeric_limits<unsigned>::max()) return std::nullopt;
  return static_cast<unsigned>(number);
}

inline std::string unsupported(const std::string& service, const std::string& operation) {
  return "plugin:" + service + "|" + operation + " is not supported on this platform";
}

/// Answers a call that has no result: null, or the error text.
inline void answer_done(Responder& reply, const Result<Unit>& done) {
  if (done) {
    reply.resolve("null");
  } else {
    reply.reject(done.error());
  }
}

/// Opening "with" a named program would be a command line; only the default handler is used.
inline bool names_a_program(const CommandCall& call) {
  const nlohmann::json* with = member(call, "with");
  return with && !with->is_null();
}


}  // namespace zirvanta::platform::services
