#pragma once
// Where the application's window may go. The window's own frame only ever shows the
// application's page; the frames inside it may show web pages. The engine's navigation
// decision does not say which frame is navigating, so the rule comes in two parts:
//
// - at each navigation, in any frame: the application's origin and the addresses a frame may
//   show (web pages, data and blob) go on; mail and phone addresses go to the system's
//   handler; everything else (about:, file:, other hosts of the asset scheme, unknown
//   schemes) is refused;
// - in the page's process, before any request is made: a content rule blocks every document
//   the top frame would load from outside the application's origin.
//
// A refused about: address costs a frame little: it keeps the empty document it starts with,
// except that a frame's inline "srcdoc" document is not shown in this window.

#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

// Same scheme, host and port; "korvelapp://localhost.evil" is not "korvelapp://localhost".
bool same_origin(std::string_view url, std::string_view origin);

enum class Navigation { Proceed, HandOutside, Refuse };

Navigation decide_navigation(std::string_view url, std::string_view app_origin);

// A preview window shows web pages and nothing of the application: its frames follow the rule
// above without an application origin, and its own frame shows only what `refusal_to_preview`
// admits.
Navigation decide_preview_navigation(std::string_view url);

// Why a preview window may not show `url`, or nothing when it may: only a web address ("http"
// or "https") with a host, free of blanks and control characters.
std::optional<std::string> refusal_to_preview(std::string_view url);

// The line the host writes when it refuses to save a download of `url`.
std::string download_refusal(std::string_view url);

// The content rules (the engine's content-blocker JSON) that keep the top frame on
// `app_origin`.
std::string top_frame_rules(std::string_view app_origin);

}  // namespace korvel::shell
