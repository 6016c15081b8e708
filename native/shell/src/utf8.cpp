/*
 * Turns bytes into valid UTF-8, putting a replacement character where a sequence is broken. The
 * lead byte fixes the length and the range of the second byte; the bytes after it are counted as
 * far as they fit, and the scan goes on behind them.
 */
#include "korvel/shell/utf8.hpp"

namespace korvel::shell {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        unsigned char lead = at(i);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (in(lead, 0xC2, 0xDF)) length = 2;
        else if (lead == 0xE0) length = 3, lo = 0xA0;
        else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) length = 3;
        else if (lead == 0xED) length = 3, hi = 0x9F;  // no surrogates
        else if (lead == 0xF0) length = 4, lo = 0x90;
        else if (in(lead, 0xF1, 0xF3)) length = 4;
        else if (lead == 0xF4) length = 4, hi = 0x8F;  // nothing above U+10FFFF
        // Not a byte a sequence can start with: a stray continuation byte, C0, C1, or F5 and
        // above.
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t good = 1;
        while (good < length && i + good < n) {
            unsigned char c = at(i + good);
            bool ok = good == 1 ? in(c, lo, hi) : in(c, 0x80, 0xBF);
            if (!ok) break;
            ++good;
        }
        if (good == length) out.append(bytes.substr(i, length));
        else out += kReplacement;
        // The byte that did not fit is not skipped but read again as a lead: E2 28 A1 gives a
        // replacement, the bracket 28, and a replacement for A1.
        i += good;
    }
    return out;
}

}  // namespace korvel::shell
