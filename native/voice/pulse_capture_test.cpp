#include "pulse_capture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace korvel::voice {
namespace {

// What one peek of a record stream gives: data and length, a hole (a length and no data),
// nothing ready (length 0), or a failure.
struct Peeked {
    std::optional<std::vector<std::uint8_t>> data;
    std::size_t length = 0;
    bool ok = true;
};

struct ReadRun {
    std::vector<std::vector<std::uint8_t>> delivered;
    int drops = 0;
};

ReadRun read_all(const std::vector<Peeked>& stream) {
    ReadRun run;
    std::size_t at = 0;
    read_ready_chunks(
        [&](const void*& data, std::size_t& length) {
            const Peeked& p = stream.at(at++);
            data = p.data ? p.data->data() : nullptr;
            length = p.length;
            return p.ok;
        },
        [&] { ++run.drops; }, [&] { return at < stream.size(); },
        [&](std::span<const std::uint8_t> chunk) { run.delivered.emplace_back(chunk.begin(), chunk.end()); });
    return run;
}

TEST(PulseCapture, HolesAreDroppedUnread) {
    const std::vector<std::uint8_t> a = {1, 2, 3, 4}, b = {5, 6};
    struct Case {
        std::vector<Peeked> stream;
        std::vector<std::vector<std::uint8_t>> delivered;
        int drops;
    };
    const Case cases[] = {
        {{{a, 4}, {b, 2}}, {a, b}, 2},
        // A hole between two chunks: released so the stream moves on, and never handed on.
        {{{a, 4}, {std::nullopt, 640}, {b, 2}}, {a, b}, 3},
        {{{std::nullopt, 640}}, {}, 1},
        // Nothing ready: nothing to release.
        {{{a, 4}, {std::nullopt, 0}, {b, 2}}, {a}, 1},
        {{{a, 4}, {b, 2, false}}, {a}, 1},
    };
    for (const auto& c : cases) {
        const ReadRun run = read_all(c.stream);
        EXPECT_EQ(run.delivered, c.delivered);
        EXPECT_EQ(run.drops, c.drops);
    }
}

}  // namespace
}  // namespace korvel::voice
