// Coordinate arithmetic wraps around at 32 bits, as the machine arithmetic of the
// platform the program was designed for does; going through unsigned values keeps
// that free of signed-overflow undefined behaviour.
#pragma once

#include <cstdint>

constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapSubtract(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
