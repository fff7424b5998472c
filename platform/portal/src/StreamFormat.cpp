#include "StreamFormat.h"

#include "BufferIntake.h"

#include <spa/param/video/format-utils.h>

#include <cstdint>
#include <cstring>

namespace portal {

std::optional<spa_video_info_raw> ParseStreamFormat(const spa_pod* param) {
    spa_video_info_raw info{};
    if (!param || spa_format_video_raw_parse(param, &info) < 0)
        return std::nullopt;
    // The parser stores the id the compositor sent as it came; one that names
    // none of spa's formats is no value of the enum, and must not be read as one.
    std::uint32_t format = 0;
    static_assert(sizeof format == sizeof info.format);
    std::memcpy(&format, &info.format, sizeof format);
    if (!LayoutOf(format))
        return std::nullopt;
    return info;
}

} // namespace portal
