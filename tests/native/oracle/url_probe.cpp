// Reads one JSON request per line ({input, paths, queries}) and writes what the native URL parser makes of it, one JSON
// object per line, in the shape of the page's URL object, with the base URL made of it, for the
// comparison with Node.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "net/base_url.hpp"
#include "net/url.hpp"

using zirvanta::net::normalize_base_url;
using zirvanta::net::Url;

namespace {

nlohmann::json normalized(const std::string& text) {
  auto result = normalize_base_url(text);
  return result ? nlohmann::json{{"ok", *result}} : nlohmann::json{{"error", result.error()}};
}

nlohmann::json describe(const Url& url) {
  std::string hostname = url.host().value_or("");
  std::string port = url.port() ? std::to_string(*url.port()) : "";
  return {
      {"href", url.serialize()},
      {"protocol", url.scheme() + ":"},
      {"username", url.username()},
      {"password", url.password()},
      {"hostname", hostname},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"port", port},
      {"pathname", url.path()},
      {"search", url.query() && !url.query()->empty() ? "?" + *url.query() : ""},
      {"hash", url.fragment() && !url.fragment()->empty() ? "#" + *url.fragment() : ""},
  };
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    auto request = nlohmann::json::parse(line);
    auto input = request["input"].get<std::string>();
    nlohmann::json out = {{"input", input}};
    auto url = Url::parse(input);
    out["ok"] = url.has_value();
    out["normalized"] = normalized(input);
    if (out["normalized"].contains("ok")) out["renormalized"] = normalized(out["normalized"]["ok"]);
    if (url) {
      out["url"] = describe(*url);
      auto each = [&](const nlohmann::json& values, auto change) {
        nlohmann::json hrefs = nlohmann::json::array();
        for (const auto& value : values) {
          Url changed = *url;
          change(changed, value.get<std::string>());
          hrefs.push_back(changed.serialize());
        }
        return hrefs;
      };
      out["setPath"] = each(request["paths"], [](Url& u, const std::string& v) { u.set_path(v); });
      out["setQuery"] = each(request["queries"], [](Url& u, const std::string& v) { u.set_query(v); });
    }
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
}
