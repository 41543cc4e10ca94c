/*
 * Turns a provider id or a typed text into the base URL that chat requests build on. A built-in
 * OpenAI-compatible id has its address derived from the compiled endpoints; for another id the
 * caller's own text is used. Both go through one normalisation, so a built-in address must pass
 * the same rules as a typed one.
 */
#include "net/base_url.hpp"

#include "net/providers.hpp"
#include "net/text.hpp"
#include "net/url.hpp"

namespace zirvanta::net {

namespace {

// Plain http is accepted only for these; the parser has already lower-cased and normalised them.
bool is_loopback_host(std::string_view host) {
  std::string lower = ascii_lower(host);
  return lower == "localhost" || lower == "127.0.0.1" || lower == "[::1]";
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> builtin_base_url(const ProviderEndpoints& endpoints, std::string_view provider_id) {
  const Provider* provider = find_provider(provider_id);
  // A known provider on another route gives nothing too, so resolve_base_url then falls back to
  // the caller's own URL.
  if (!provider || provider->route != ProviderRoute::kOpenAiCompatible) return std::nullopt;
  return api_root(endpoints, *provider);
}

Result<std::string> normalize_base_url(std::string_view text) {
  auto url = Url::parse(trim_unicode_whitespace(text));
  if (!url) return Error{"Enter a valid API base URL."};
  if (!url->host() || url->host()->empty()) return Error{"API base URL must include a host."};
  const bool loopback = is_loopback_host(*url->host());
  if (!url->username().empty() || !url->password().empty()) {
    return Error{"API base URL must not include credentials."};
  }
  if (url->query() || url->fragment()) return Error{"API base URL must not include a query or fragment."};
  if (!(url->scheme() == "https" || (url->scheme() == "http" && loopback))) {
    return Error{"Use HTTPS, or HTTP only for a local loopback server."};
  }
  // The trailing slash goes first, so that "/v1/models/" is caught by the suffix check as
  // "/v1/models" is.
  std::string path(trim_end_char(url->path(), '/'));
  std::string lower = ascii_lower(path);
  if (ends_with(lower, "/models") || ends_with(lower, "/chat/completions")) {
    return Error{"Enter the API base URL, without /models or /chat/completions."};
  }
  url->set_path(path);
  // A bare host serialises with the path "/", which is trimmed here as well.
  return std::string(trim_end_char(url->serialize(), '/'));
}

Result<std::string> resolve_base_url(const ProviderEndpoints& endpoints, std::string_view provider_id,
                                     const std::optional<std::string>& base_url) {
  if (auto builtin = builtin_base_url(endpoints, provider_id)) return normalize_base_url(*builtin);
  if (base_url) return normalize_base_url(*base_url);
  return Error{"This provider is no longer configured."};
}

}  // namespace zirvanta::net
