#pragma once
// The records of the image and video commands: the dispatch's records and readers, under the
// names the media code uses.
#include "dispatch/records.hpp"

namespace zirvanta::media {

using zirvanta::ImageGenRequest;
using zirvanta::read_image_gen_request;
using zirvanta::read_video_gen_request;
using zirvanta::VideoGenRequest;

}  // namespace zirvanta::media
