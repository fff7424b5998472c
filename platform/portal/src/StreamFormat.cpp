#include "StreamFormat.h"

#include "BufferIntake.h"

#include <spa/param/video/format-utils.h>

namespace portal {

std::optional<spa_video_info_raw> ParseStreamFormat(const spa_pod* param) {
    spa_video_info_raw info{};
    if (!param || spa_format_video_raw_parse(param, &info) < 0 || !LayoutOf(info.format))
        return std::nullopt;
    return info;
}

} // namespace portal
