#pragma once
// One table of key-store cases, run on every backend: in memory, the Secret Service and the
// Windows Credential Manager. Plain C++ (no test framework), so the Windows build can run it too.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "credentials/credential_store.hpp"

namespace zirvanta::credentials::store_cases {

/// The error of a store's answer, or null when it succeeded.
template <typename T>
const CredentialError* error_of(const CredentialResult<T>& result) {
  return result ? nullptr : &result.failure();
}

enum class Op { kGet, kSet, kRemove };

struct Step {
  Op op;
  std::string provider;
  std::string secret;                     // what kSet stores
  std::optional<CredentialFailure> fails; // the failure expected, or none
  std::string text;                       // the key kGet gives, or the failure's text
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

inline Step read(std::string provider, std::string key = "") { return {Op::kGet, std::move(provider), "", std::nullopt, std::move(key)}; }
inline Step save(std::string provider, std::string secret) { return {Op::kSet, std::move(provider), std::move(secret), std::nullopt, ""}; }
inline Step erase(std::string provider) { return {Op::kRemove, std::move(provider), "", std::nullopt, ""}; }
inline Step fails(Step step, const CredentialError& error) {
  step.fails = error.kind;
  step.text = error.text;
  return step;
}

// The case's name in test listings.
inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

inline std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

inline std::vector<Case> all() {
  const CredentialError missing = no_entry_error();
  const CredentialError user_too_long = too_long_error("user", 513);
  const CredentialError comment_too_long = too_long_error("comment", 256);
  const CredentialError password_too_long = too_long_error("password", 2560);
  // The longest id whose comment still fits, and the shortest one whose user name does not.
  const std::string widest_id = "custom:" + std::string(256 - entry_comment("custom:").size(), 'w');
  const std::string overlong_id(514, 'u');
  const std::string full_key(1280, 'x');

  return {
      {"a key never saved is no entry", {fails(read("never-saved"), missing)}},
      {"a key is kept byte for byte", {save("spaced", "  k  "), read("spaced", "  k  "),
                                        save("controls", "a\tb\nc\r\x01 d"), read("controls", "a\tb\nc\r\x01 d")}},
      {"saving again replaces the key", {save("twice", "first"), save("twice", "second"), read("twice", "second")}},
      {"an empty secret reads back empty", {save("blank", ""), read("blank", "")}},
      {"a deleted key is gone", {save("gone", "k"), erase("gone"), fails(read("gone"), missing),
                                 fails(erase("gone"), missing)}},
      {"deleting a key never saved is no entry", {fails(erase("never-deleted"), missing)}},
      // Case is left out: Windows compares target names without it.
      {"ids are exact: spaces and punctuation count",
       {save("casey", "plain"), save(" casey ", "spaced"), save("casey.", "dotted"), erase("casey"),
        fails(read("casey"), missing), read(" casey ", "spaced"), read("casey.", "dotted")}},
      {"text beyond ASCII in ids and keys",
       {save("custom:\xc3\xbc-\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", "\xe2\x82\xac-\xf0\x9f\x94\x91"),
        read("custom:\xc3\xbc-\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", "\xe2\x82\xac-\xf0\x9f\x94\x91")}},
      {"a key of 1280 UTF-16 units is kept, one unit more is refused and the old key stays",
       {save("long", full_key), read("long", full_key), fails(save("long", full_key + "x"), password_too_long),
        read("long", full_key)}},
      {"the key limit counts UTF-16 units, not bytes",
       {save("wide", repeat("\xe2\x82\xac", 1280)), read("wide", repeat("\xe2\x82\xac", 1280)),
        save("pairs", repeat("\xf0\x9f\x94\x91", 640)), read("pairs", repeat("\xf0\x9f\x94\x91", 640)),
        fails(save("pairs", repeat("\xf0\x9f\x94\x91", 640) + "x"), password_too_long),
        fails(save("accents", repeat("\xc3\xa9", 1281)), password_too_long), fails(read("accents"), missing)}},
      {"an id at the comment's limit is stored, one byte more is refused",
       {save(widest_id, "k"), read(widest_id, "k"), erase(widest_id), fails(save(widest_id + "w", "k"), comment_too_long),
        fails(read(widest_id + "w"), comment_too_long), fails(erase(widest_id + "w"), comment_too_long)}},
      {"an id over the user name's limit is refused by every operation",
       {fails(save(overlong_id, "k"), user_too_long), fails(read(overlong_id), user_too_long),
        fails(erase(overlong_id), user_too_long)}},
  };
}

/// Ids that differ only in case are separate entries, except on Windows, whose target names
/// ignore case.
inline Case case_kept() {
  return {"ids that differ in case are separate entries",
          {save("Casey", "upper"), save("casey", "lower"), erase("casey"), read("Casey", "upper"),
           fails(read("casey"), no_entry_error())}};
}

inline const char* op_name(Op op) { return op == Op::kGet ? "get" : op == Op::kSet ? "set" : "remove"; }

/// Runs one case on `store` (first clearing the ids it uses); gives one line per mismatch.
inline std::vector<std::string> run(CredentialStore& store, const Case& c) {
  for (const Step& step : c.steps) store.remove(step.provider);
  std::vector<std::string> mismatches;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    std::optional<CredentialError> error;
    std::string value;
    if (step.op == Op::kGet) {
      auto got = store.get(step.provider);
      if (auto* e = error_of(got)) error = *e; else value = got.value();
    } else {
      auto done = step.op == Op::kSet ? store.set(step.provider, step.secret) : store.remove(step.provider);
      if (auto* e = error_of(done)) error = *e;
    }
    const std::string where = "step " + std::to_string(i + 1) + " (" + op_name(step.op) + "): ";
    if (step.fails) {
      if (!error) {
        mismatches.push_back(where + "succeeded, expected \"" + step.text + "\"");
      } else if (error->kind != *step.fails || error->text != step.text) {
        mismatches.push_back(where + "failed with \"" + error->text + "\", expected \"" + step.text + "\"");
      }
    } else if (error) {
      mismatches.push_back(where + "failed with \"" + error->text + "\"");
    } else if (step.op == Op::kGet && value != step.text) {
      mismatches.push_back(where + "gave " + std::to_string(value.size()) + " bytes that differ from the " +
                           std::to_string(step.text.size()) + " saved");
    }
  }
  return mismatches;
}

}  // namespace zirvanta::credentials::store_cases
