/*
 * Holds long JSON arrays as text and hands them out in pieces without parsing them. PartedAnswers
 * stores each text with an offset just past its opening bracket; a take scans on from there, wraps
 * what it passed in new brackets and saves where the next scan starts. The part that ends the
 * array is marked last, and its entry goes.
 */
#include "answer_parts.hpp"

#include "bridge_message.hpp"

namespace korvel::shell {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

}  // namespace

bool is_json_array_text(std::string_view text) {
    // A blank text gives npos, which has to be ruled out before either index is used.
    const auto first = text.find_first_not_of(kBlanks);
    const auto last = text.find_last_not_of(kBlanks);
    return first != std::string_view::npos && text[first] == '[' && text[last] == ']';
}

ArrayPart cut_array_part(std::string_view text, std::size_t from, std::size_t part_bytes) {
    // Starts between elements: inside the array itself, outside any string.
    int depth = 1;
    bool in_string = false, escaped = false;
    std::size_t i = from;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1 && i - from >= part_bytes) {
            // With part_bytes 3, "[1,2,3]" from 1 passes the comma at 2, only 1 byte on, and cuts
            // at 4, giving "[1,2]" and next 5.
            return {"[" + std::string(text.substr(from, i - from)) + "]", i + 1, false};
        }
    }
    return {"[" + std::string(text.substr(from, i - from)) + "]", text.size(), true};
}

std::string PartedAnswers::keep(std::string array_text) {
    const std::uint64_t id = next_id_++;
    // Found before the move below, which takes the text away.
    const std::size_t from = array_text.find('[') + 1;
    waiting_[id] = Waiting{std::move(array_text), from};
    return std::string(1, kAnswerMark) + "p" + std::to_string(id);
}

std::optional<ArrayPart> PartedAnswers::take(std::uint64_t id, std::size_t part_bytes) {
    auto it = waiting_.find(id);
    if (it == waiting_.end()) return std::nullopt;
    ArrayPart part = cut_array_part(it->second.text, it->second.next, part_bytes);
    it->second.next = part.next;
    if (part.last) waiting_.erase(it);
    return part;
}

}  // namespace korvel::shell
