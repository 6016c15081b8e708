/*
 * Finds and installs updates through two commands that share a table of offers. `check` asks the
 * feed, judges the offer by the fields its signature covers and stores it under its version.
 * `download_and_install` is given just a version, so a check must have stored that version first;
 * it fetches the stored address, verifies the bytes and passes the same buffer on to be unpacked.
 * One mutex guards the table and is held only while it is read or written; the other is held for a
 * whole install, so that two cannot overlap. Failures come back as error results with their reason
 * in the text.
 */
#include "updater_plugin.hpp"

#include "korvel/shell/app.hpp"
#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/thread_context.hpp"
#include "minisign.hpp"
#include "package_install.hpp"

#include <libsoup/soup.h>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace korvel::updater {

namespace {

namespace fs = std::filesystem;
using shell::GErrorPtr;
using shell::GObjectPtr;
using shell::GUriPtr;
using shell::Json;
using shell::make_error;
using shell::Result;

// The flags libsoup expects on addresses it is given, since the GUri parsed with them goes
// straight into a request.
constexpr auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);
constexpr std::size_t kMaxFeedBytes = 1024 * 1024;
// An answer is held in memory as one string, so this bounds what a download may take: 536870912
// bytes, against 1048576 for a feed.
constexpr std::size_t kMaxPackageBytes = 512u * 1024 * 1024;
// libsoup applies this to each wait on the connection and not to the transfer as a whole, so a
// long download that keeps moving is not cut off.
constexpr unsigned kTimeoutSeconds = 60;

// This and `kArch` are put into the feed's address and are also compared as exact text with the
// signed fields, so a change here has to be matched by the feed and by the signing of packages.
constexpr const char* kTarget = "linux";
#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

// The search goes on behind the inserted text, so a `to` that contains `from` is not expanded
// again. `from` must not be empty: an empty string is found at every position and the loop would
// not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Feed and package come over https, or from the cloud origin when a test pointed it at this
// machine (only "http://127.0.0.1:<port>" is ever accepted as that origin).
Result<GUriPtr> allowed_address(const std::string& url, const std::string& cloud_origin) {
    // A null result means the text does not parse as an address, and the scheme can be read only
    // after that is ruled out.
    GUriPtr address(g_uri_parse(url.c_str(), kUriFlags, nullptr));
    if (!address) return make_error("invalid update address: " + url);
    const char* scheme = g_uri_get_scheme(address.get());
    if (g_ascii_strcasecmp(scheme, "https") == 0) return address;
    const bool loopback_origin = cloud_origin.rfind("http://127.0.0.1:", 0) == 0;
    if (loopback_origin && (url == cloud_origin || url.rfind(cloud_origin + "/", 0) == 0)) return address;
    return make_error("updates must come over https: " + url);
}

// The status is handed on unjudged: `fetch` succeeds for a 404 or 500 too, so each caller has to
// test it before using the body.
struct Response {
    guint status = 0;
    std::string body;
};

// One GET without redirects (a redirect is no answer), read whole up to `max_bytes`.
Result<Response> fetch(GUri* address, std::size_t max_bytes) {
    // Declared first and so destroyed last, after the session, message and stream that are made
    // while it exists.
    shell::ThreadContext context;
    GObjectPtr<SoupSession> session(soup_session_new_with_options("timeout", kTimeoutSeconds, nullptr));
    // The method by name: SOUP_METHOD_GET interns its string on first use with a plain read
    // beside an atomic write, a race when two threads start their first request at once.
    GObjectPtr<SoupMessage> message(soup_message_new_from_uri("GET", address));
    // A redirect comes back as its own 3xx status, which the callers refuse. Without the flag the
    // session could follow it to an address that `allowed_address` has not seen.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    GError* raw_error = nullptr;
    GObjectPtr<GInputStream> stream(soup_session_send(session.get(), message.get(), nullptr, &raw_error));
    // Owned right after the call, so the error is freed on every way out and its text is still
    // there for the message below.
    GErrorPtr error(raw_error);
    if (!stream)
        return make_error(std::string("the update server could not be reached: ") +
                          (error ? error->message : "no answer"));
    Response response;
    response.status = soup_message_get_status(message.get());
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        GError* read_error = nullptr;
        const gssize n = g_input_stream_read(stream.get(), chunk.data(), chunk.size(), nullptr, &read_error);
        GErrorPtr owned(read_error);
        // A failed read drops what has arrived so far, so a caller never gets part of a body as if
        // it were complete.
        if (n < 0) return make_error(std::string("the download was cut short: ") + (owned ? owned->message : ""));
        if (n == 0) break;
        // Tested before the bytes are added, so the body cannot grow past the limit; one of
        // exactly `max_bytes` is still accepted.
        if (response.body.size() + static_cast<std::size_t>(n) > max_bytes)
            return make_error("the update server's answer is too large");
        response.body.append(chunk.data(), static_cast<std::size_t>(n));
    }
    g_input_stream_close(stream.get(), nullptr, nullptr);
    return response;
}

struct OfferedUpdate {
    std::string version;
    std::string url;
    std::string signature;  // base64 of a .minisig file
};

// A missing key and a value that is no string both give "", so callers need a single test for
// empty: a feed with "version": 3 counts as having no version. `feed` has to be an object.
std::string text_field(const Json& feed, const char* key) {
    auto it = feed.find(key);
    return it != feed.end() && it->is_string() ? it->get<std::string>() : std::string();
}

class UpdaterPlugin final : public shell::TablePlugin {
public:
    explicit UpdaterPlugin(InstallLocation install) : install_(std::move(install)) {
        // Both handlers hold `this`, so the plugin must outlive its commands and stay at one
        // address.
        command("check", shell::Route::Blocking,
                [this](const shell::ArgReader&, shell::App& app) { return check(app); });
        command("download_and_install", shell::Route::Blocking,
                [this](const shell::ArgReader& args, shell::App& app) -> Result<Json> {
                    auto version = args.required<std::string>("version");
                    if (!version) return version.error();
                    return download_and_install(app, *version);
                });
    }

    std::string name() const override { return "updater"; }

    Result<void> initialize(shell::App&) override {
        // The install an earlier update replaced, kept until now because it was running.
        remove_previous_install(install_.folder);
        return {};
    }

private:
    // Gives null when there is nothing newer, the offer's details when there is, and an error when
    // the feed or the offer cannot be accepted. An offer is stored only at the end, after every
    // test has passed.
    Result<Json> check(shell::App& app) {
        const auto& config = app.config();
        if (config.updater.pubkey.empty() || config.updater.endpoints.empty())
            return make_error("this build has no update configuration");
        // Just the first endpoint is asked. A path "/{{target}}/{{arch}}/{{current_version}}"
        // becomes "/linux/x86_64/0.3.3" on such a build, and the address is judged after the
        // replacing, in the form that is sent.
        std::string url = config.updater.endpoints.front();
        replace_all(url, "{{target}}", kTarget);
        replace_all(url, "{{arch}}", kArch);
        replace_all(url, "{{current_version}}", config.version);
        auto address = allowed_address(url, config.cloud_origin);
        if (!address) return address.error();
        auto response = fetch(address->get(), kMaxFeedBytes);
        if (!response) return response.error();
        // Tested ahead of the general status test, because 204 is the feed's way to say that there
        // is no update and has no body to parse.
        if (response->status == SOUP_STATUS_NO_CONTENT) return Json(nullptr);
        if (response->status != SOUP_STATUS_OK)
            return make_error("the update server answered HTTP " + std::to_string(response->status));

        // With exceptions turned off, text that is no JSON gives a discarded value. That is no
        // object either, so one test covers it along with arrays and plain numbers.
        Json feed = Json::parse(response->body, nullptr, false);
        if (!feed.is_object()) return make_error("the update server's answer is not JSON");
        OfferedUpdate offered{text_field(feed, "version"), text_field(feed, "url"), text_field(feed, "signature")};
        if (offered.version.empty() || offered.url.empty() || offered.signature.empty())
            return make_error("the update server's answer lacks version, url or signature");
        auto newer = is_newer_version(offered.version, config.version);
        if (!newer) return make_error("the update server's version is not valid: " + offered.version);
        // An equal or older version is an ordinary answer and not an error. It ends the check
        // before the signature is looked at.
        if (!*newer) return Json(nullptr);
        // Judged by what the signature vouches for, before the page is offered anything.
        auto key = decode_base64(config.updater.pubkey);
        if (!key) return make_error("the configured update key is not base64");
        auto signature = decode_base64(offered.signature);
        if (!signature) return make_error("the update's signature is not base64");
        // There is no package yet, so this verifies the signature's comment alone. The package
        // bytes are verified after the download.
        auto comment = verified_trusted_comment(*key, *signature);
        if (!comment) return make_error("the offer of " + offered.version + " was refused: " + comment.error().message);
        auto release = check_signed_release(*comment, offered.version, config.version, kTarget, kArch);
        if (!release) return make_error("the offer of " + offered.version + " was refused: " + release.error().message);

        // The address and the signature stay out of the answer: the page gets a version and later
        // hands that back. A missing date or body becomes "".
        Json answer = {{"version", offered.version},
                       {"currentVersion", config.version},
                       {"date", text_field(feed, "date")},
                       {"body", text_field(feed, "body")}};
        // Kept by version: an update the page still offers stays installable after a later
        // check found none.
        std::lock_guard lock(mutex_);
        // A later check of the same version replaces the entry, so the feed's latest address and
        // signature are used. The key is the exact text: "v0.3.4" and "0.3.4" are two entries.
        offered_[offered.version] = offered;
        return answer;
    }

    Result<Json> download_and_install(shell::App& app, const std::string& version) {
        // A second call fails at once instead of waiting behind a long download. The lock is held
        // until the function returns, on errors too.
        std::unique_lock installing(install_mutex_, std::try_to_lock);
        if (!installing) return make_error("an update is already being installed");
        std::optional<OfferedUpdate> offered;
        {
            // The offer is copied out under the lock, so a check can change the table while the
            // slow download runs.
            std::lock_guard lock(mutex_);
            auto found = offered_.find(version);
            if (found != offered_.end()) offered = found->second;
        }
        if (!offered) return make_error("no update " + version + " was offered by a check");
        const auto& config = app.config();
        if (config.updater.pubkey.empty()) return make_error("this build has no update configuration");

        // The package's address is first judged here: `check` tests the feed's own address and
        // passes no verdict on the one the feed names.
        auto address = allowed_address(offered->url, config.cloud_origin);
        if (!address) return address.error();
        auto response = fetch(address->get(), kMaxPackageBytes);
        if (!response) return response.error();
        if (response->status != SOUP_STATUS_OK)
            return make_error("the package download answered HTTP " + std::to_string(response->status));

        auto key = decode_base64(config.updater.pubkey);
        if (!key) return make_error("the configured update key is not base64");
        auto signature = decode_base64(offered->signature);
        if (!signature) return make_error("the update's signature is not base64");
        // Checked over the very bytes that are unpacked next: nothing is read from disk between.
        auto verified = verify_minisign(*key, *signature, response->body);
        if (!verified) return make_error("the update was refused: " + verified.error().message);
        // The same rules as in the check, now applied to the comment returned by the verification
        // that covered the package, before anything in the install folder is touched.
        auto release = check_signed_release(*verified, offered->version, config.version, kTarget, kArch);
        if (!release)
            return make_error("the update was refused: " + release.error().message + "; the install is unchanged");

        auto installed = install_package(install_.folder, response->body, install_.executable);
        if (!installed) return installed.error();
        return Json(nullptr);
    }

    InstallLocation install_;
    std::mutex mutex_;
    // Guarded by `mutex_`. Entries are not taken out, neither by a check that finds nothing nor by
    // an install.
    std::map<std::string, OfferedUpdate> offered_;
    // Taken before `mutex_` where both are needed; `check` takes `mutex_` alone, so the two cannot
    // wait for each other.
    std::mutex install_mutex_;
};

// The numbers of a version, and whether a "-suffix" follows them.
std::optional<std::pair<std::vector<unsigned long>, bool>> parse_version(const std::string& text) {
    // The view points into `text`, which outlives it. "v1.2-rc1" gives the numbers 1 and 2 and
    // true.
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
    const auto suffix_at = rest.find_first_of("-+");
    // The first "-" or "+" decides: "1.2.3+a-b" is cut at the "+" and is no prerelease, while
    // "1.2.3-a+b" is one.
    const bool prerelease = suffix_at != std::string_view::npos && rest[suffix_at] == '-';
    rest = rest.substr(0, suffix_at);
    std::vector<unsigned long> numbers;
    while (true) {
        const auto dot = rest.find('.');
        const auto part = rest.substr(0, dot);
        // Nine digits are at most 999999999, which fits even a 32-bit unsigned long, so std::stoul
        // below cannot throw. The test for an empty part refuses "", "1..2" and "1.".
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        numbers.push_back(std::stoul(std::string(part)));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return std::make_pair(numbers, prerelease);
}

}  // namespace

Result<bool> is_newer_version(const std::string& offered, const std::string& running) {
    auto a = parse_version(offered);
    auto b = parse_version(running);
    if (!a || !b) return make_error("not a version");
    auto& x = a->first;
    auto& y = b->first;
    const std::size_t n = std::max(x.size(), y.size());
    // Vectors of unequal length compare the shorter as lower when it is a prefix, so without the
    // zeros "1.0.0" would count as newer than "1.0".
    x.resize(n, 0);
    y.resize(n, 0);
    if (x != y) return x > y;
    // With equal numbers, just a full release over a running prerelease is newer. Two prereleases
    // are not told apart: neither of "0.3.4-rc1" and "0.3.4-rc2" is newer than the other.
    return !a->second && b->second;
}

Result<void> check_signed_release(std::string_view trusted_comment, const std::string& offered,
                                  const std::string& running, std::string_view target, std::string_view arch) {
    std::map<std::string, std::string, std::less<>> fields;
    for (std::size_t at = 0; at < trusted_comment.size();) {
        // Skips a run of blanks of any length; blanks at the end of the comment leave nothing to
        // find and end the loop.
        const std::size_t start = trusted_comment.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        std::size_t end = trusted_comment.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = trusted_comment.size();
        const std::string_view field = trusted_comment.substr(start, end - start);
        at = end;
        // A word without a colon, such as "hashed", is passed over. The first colon splits, so a
        // value may hold further ones.
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name(field.substr(0, colon));
        if (name != "version" && name != "target" && name != "arch") continue;
        // emplace keeps the first value and reports the second, so a comment with two versions is
        // refused instead of one of them being picked.
        if (!fields.emplace(name, std::string(field.substr(colon + 1))).second)
            return make_error("the signature's trusted comment names its " + name + " twice");
    }
    // All three are known to be present after this, so the lookups with [] below find their entry
    // and do not add an empty one.
    for (const char* name : {"version", "target", "arch"})
        if (!fields.contains(name)) return make_error(std::string("the signature's trusted comment names no ") + name);
    const std::string& version = fields["version"];
    // Compared as text, not by rank: "0.3.4x" or "v0.3.4" does not stand for an offered "0.3.4".
    if (version != offered)
        return make_error("the signature is for version " + version + ", not the offered " + offered);
    if (fields["target"] != target || fields["arch"] != arch)
        return make_error("the signature is for " + fields["target"] + " " + fields["arch"] + ", not " +
                          std::string(target) + " " + std::string(arch));
    auto newer = is_newer_version(version, running);
    if (!newer) return make_error("the signed version is not valid: " + version);
    if (!*newer) return make_error("the signed version " + version + " is not newer than " + running);
    return {};
}

InstallLocation running_install() {
    std::error_code ec;
    // The link gives the real file even when the program was started through a symlink, so the
    // folder to replace is the one that holds the binary.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return InstallLocation{exe.parent_path(), exe.filename().string()};
}

// The location is a parameter, so a test can hand in a temp folder where a running program would
// pass its own.
std::unique_ptr<shell::Plugin> make_updater_plugin(InstallLocation install) {
    return std::make_unique<UpdaterPlugin>(std::move(install));
}

}  // namespace korvel::updater
