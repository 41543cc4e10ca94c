#pragma once
// A URL parser after the WHATWG URL Standard, absolute URLs only (no base): the same results as a
// browser's `new URL(text)`, so base URLs typed by the user are judged as the page would judge
// them. Host names go to Punycode through libidn2.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirvanta::net {

class Url {
 public:
  /// The URL of `input`, or nothing when it is not a valid absolute URL (input that is not UTF-8
  /// counts as invalid).
  static std::optional<Url> parse(std::string_view input);

  /// Lower case, without the ":".
  const std::string& scheme() const { return scheme_; }
  /// Percent-encoded; empty when absent.
  const std::string& username() const { return username_; }
  /// Percent-encoded; empty when absent.
  const std::string& password() const { return password_; }
  /// The serialised host: lower case, IPv4 dotted decimal, IPv6 compressed in brackets, "" for
  /// the empty host of "file:///"; nothing when the URL has no authority.
  const std::optional<std::string>& host() const { return host_; }
  /// Nothing when absent or the scheme's default port.
  std::optional<std::uint16_t> port() const { return port_; }
  /// The serialised path ("/a/b", "" for an empty path, the whole text of an opaque path).
  std::string path() const;
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  /// Present, possibly empty (a bare "?"), or nothing. Without the "?".
  const std::optional<std::string>& query() const { return query_; }
  /// Present, possibly empty (a bare "#"), or nothing. Without the "#".
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool is_special() const;

  /// Replaces the path as the `pathname` setter does; a URL with an opaque path keeps it.
  void set_path(std::string_view path);
  /// Replaces the query as the `search` setter does: nothing or "" removes it, a leading "?" is
  /// dropped, the rest is percent-encoded.
  void set_query(std::optional<std::string_view> query);

  std::string serialize() const;

 private:
  friend class UrlParser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::optional<std::string> opaque_path_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace zirvanta::net
