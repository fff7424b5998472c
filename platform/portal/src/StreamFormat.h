// The video format a stream negotiated, from the Format param PipeWire hands over.
#pragma once

#include <spa/param/video/raw.h>
#include <spa/pod/pod.h>

#include <optional>

namespace portal {

// Nothing when the param is no raw video format, or one whose pixels the
// sampler cannot read.
std::optional<spa_video_info_raw> ParseStreamFormat(const spa_pod* param);

} // namespace portal
