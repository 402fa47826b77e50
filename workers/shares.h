#pragma once

#include <cstdint>

// Fixed shares of a range: each member of a team of `members` takes the
// contiguous part its index gives it, the parts together covering the range
// once, in order.

// The part [first, last) of [0, count) that member takes.
inline void shareOf(std::int32_t count, std::int32_t member, std::int32_t members, std::int32_t& first,
                    std::int32_t& last) {
    const auto total = static_cast<std::int64_t>(count);
    first = static_cast<std::int32_t>(total * member / members);
    last = static_cast<std::int32_t>(total * (member + 1) / members);
}
