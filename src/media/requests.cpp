/*
 * Turns a command's JSON argument into a typed request. A table names the members and their kinds,
 * read_record_members checks the value against it, and the resulting slots are copied into the
 * record by position.
 */
#include "media/requests.hpp"

#include "platform/command_args.hpp"

namespace zirvanta::media {

Result<ImageGenRequest> read_image_gen_request(const nlohmann::json& value) {
  static constexpr RecordMember kMembers[] = {
      {"prompt", MemberKind::kText}, {"model", MemberKind::kText}, {"provider", MemberKind::kProviderId}};
  ZIRVANTA_TRY(slots, read_record_members(value, "ImageGenRequest", kMembers));
  // Table order, slot indexes and the struct's field order must change together: all three fields
  // are strings, so a swap would still compile.
  return ImageGenRequest{member_text((*slots)[0]), member_text((*slots)[1]), member_text((*slots)[2])};
}

Result<VideoGenRequest> read_video_gen_request(const nlohmann::json& value) {
  static constexpr RecordMember kMembers[] = {{"prompt", MemberKind::kText},
                                              {"model", MemberKind::kText},
                                              {"provider", MemberKind::kProviderId},
                                              {"image_url", MemberKind::kOptionalText},
                                              {"aspect_ratio", MemberKind::kOptionalText}};
  ZIRVANTA_TRY(slots, read_record_members(value, "VideoGenRequest", kMembers));
  const MemberSlots& s = *slots;
  // Slots 3 and 4 have the optional kind, so they need member_optional_text and fill the
  // std::optional fields.
  return VideoGenRequest{member_text(s[0]), member_text(s[1]), member_text(s[2]), member_optional_text(s[3]),
                         member_optional_text(s[4])};
}

}  // namespace zirvanta::media
