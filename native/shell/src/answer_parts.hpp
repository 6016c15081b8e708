#pragma once
// Long answers in parts. An answer that is a long JSON array would stop the window's event loop
// for seconds while the engine carries it whole (about 4 s for the 115 MB of a ten-minute
// recording), and the page's while it parses it. Such an answer is kept by the window and cut,
// a part at a time as the page asks for it, between its elements into arrays of about a
// megabyte; the page joins them, and both loops turn between parts. Every other answer travels
// whole.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

inline constexpr std::size_t kPartedAnswerBytes = std::size_t{4} << 20;
inline constexpr std::size_t kAnswerPartBytes = std::size_t{1} << 20;

// The command name of the page's fetch of the next part, which the window answers itself. The
// answer mark in front keeps it apart from every command a page can name.
inline constexpr std::string_view kAnswerPartCommand =
    "\x1e"
    "answer-part";

// Whether the text is one JSON array: "[" and "]" at its ends, blanks aside.
bool is_json_array_text(std::string_view text);

struct ArrayPart {
    std::string text;      // a JSON array of the next elements
    std::size_t next = 0;  // where the part after it starts
    bool last = false;
};

// The elements of a JSON array's text from `from` (just past its "[" or past a comma between
// its elements) up to the first comma between elements at least `part_bytes` on, or to its end.
ArrayPart cut_array_part(std::string_view text, std::size_t from, std::size_t part_bytes);

// The long answers that a window's page is fetching, by id; on the main thread only.
class PartedAnswers {
public:
    // Keeps a JSON array's text and answers what tells the page to fetch it: the answer mark,
    // "p" and the id.
    std::string keep(std::string array_text);
    // The next part of an answer; none when the id has nothing left. The answer is forgotten
    // with its last part.
    std::optional<ArrayPart> take(std::uint64_t id, std::size_t part_bytes = kAnswerPartBytes);
    // The page went: nobody will fetch what is left.
    void clear() { waiting_.clear(); }
    std::size_t waiting() const { return waiting_.size(); }

private:
    struct Waiting {
        std::string text;
        std::size_t next = 0;
    };
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Waiting> waiting_;
};

}  // namespace korvel::shell
