/*
 * Two plugins that let the page open addresses outside the application, one of which also shows
 * files in the file manager. Each command reads its arguments, checks them against a scope from
 * the app's context, and only then passes the responder to an asynchronous step that answers
 * later. Both plugins share the link script, which turns clicks into calls of their opening
 * command. The script merely picks the clicks; whether an address may be opened is decided in the
 * command.
 */
#include "opener_plugin.hpp"

#include "file_manager.hpp"
#include "fs_scope.hpp"
#include "korvel/shell/app.hpp"
#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/system_handler.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace korvel::opener {

using shell::App;
using shell::ArgReader;
using shell::Invoke;
using shell::Json;
using shell::make_error;
using shell::Responder;
using shell::Result;

namespace {

// A responder that an asynchronous step answers later; std::function needs it copyable.
std::function<void(Result<void>)> answer_with(Responder responder) {
    auto shared = std::make_shared<Responder>(std::move(responder));
    return [shared](Result<void> outcome) {
        if (outcome) shared->resolve(Json(nullptr));
        else shared->reject(outcome.error().message);
    };
}

// Accepts a list under "paths" or a single text under "path", and looks at the list first, so
// "path" is ignored when both are given. An empty list is an error, which means a successful
// result holds at least one path.
Result<std::vector<std::string>> paths_of(const ArgReader& args) {
    auto many = args.optional<std::vector<shell::SystemString>>("paths");
    if (!many) return many.error();
    if (*many) {
        if ((*many)->empty()) return make_error("command " + args.command() + " was given no path");
        // The three layers are the result, the optional and the list; the list is moved out, not
        // copied.
        return std::move(**many);
    }
    auto one = args.required<shell::SystemString>("path");
    if (!one) return make_error("command " + args.command() + " missing required key paths");
    return std::vector<std::string>{std::move(*one)};
}

// GLib makes an address only from an absolute path and returns null otherwise. That becomes an
// empty string, which the caller has to treat as a failure.
std::string file_uri(const std::filesystem::path& path) {
    shell::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? uri.get() : "";
}

// The page script of both plugins: a click on a link that asks for a new window (and, with
// `modified`, one made with Ctrl or Shift held) opens the link's web, mail or telephone address
// outside the application through `command`, which holds it to the plugin's scope. The script
// listens last, on the window, so that a handler of the page that took the click
// (`defaultPrevented`) keeps it; a click it opens is prevented, so the engine does not open
// it a second time.
std::string link_script(const std::string& command, const std::string& key, bool modified) {
    std::string script = R"JS((function () {
  var ipc = window.__KORVEL_IPC__;
  if (!ipc) return;
  var OPENABLE = /^(https?|mailto|tel):/i;
  function linkOf(event) {
    var path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.localName === "a" && typeof node.href === "string" && node.hasAttribute("href")) return node;
    }
    return null;
  }
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    var link = linkOf(event);
    if (!link) return;
    var newWindow = String(link.target).toLowerCase() === "_blank";
    if (!newWindow && !(@MODIFIED@ && (event.ctrlKey || event.shiftKey))) return;
    var address = link.href;
    if (!OPENABLE.test(address)) return;
    event.preventDefault();
    ipc.invoke(@COMMAND@, { @KEY@: address }).catch(function (error) {
      console.warn("[links] " + address + " was not opened: " + error);
    });
  });
})();
)JS";
    // Replaces the first occurrence only, so each mark may stand once in the script. A mark that
    // is not there makes replace() throw, because find() then returns npos.
    auto put = [&script](const std::string& mark, const std::string& value) {
        script.replace(script.find(mark), mark.size(), value);
    };
    // With "false" the test for Ctrl and Shift can never hold, and only links with the target
    // "_blank" are taken.
    put("@MODIFIED@", modified ? "true" : "false");
    // Dumping as JSON adds the quotes and escapes that make the value a valid JavaScript literal;
    // the key becomes a quoted property name, as in { "url": address }.
    put("@COMMAND@", Json(command).dump());
    put("@KEY@", Json(key).dump());
    return script;
}

class OpenerPlugin final : public shell::TablePlugin {
public:
    OpenerPlugin() {
        raw_command("open_url", [](Invoke& call, App& app) {
            ArgReader args(call);
            auto url = args.required<std::string>("url");
            if (!url) return call.responder.reject(url.error().message);
            // The check returns the text of a refusal, or nothing when the address is allowed. It
            // has to stay ahead of the launch, since the page can invoke the command directly with
            // an address the script would have skipped.
            if (auto refusal = shell::refusal_to_open(app.context().opener_scope, *url))
                return call.responder.reject(*refusal);
            // Moves the responder away, so no later line may answer through the call.
            shell::launch_default_handler(*url, answer_with(std::move(call.responder)));
        });
        // Captures the plugin because the scope is kept in it between calls, unlike open_url,
        // which needs no state.
        raw_command("reveal_item_in_dir", [this](Invoke& call, App& app) {
            auto request = reveal_request(ArgReader(call), app);
            if (!request) return call.responder.reject(request.error().message);
            reveal_in_file_manager(std::move(*request), answer_with(std::move(call.responder)));
        });
    }
    std::string name() const override { return "opener"; }
    std::string page_script() const override { return link_script("plugin:opener|open_url", "url", true); }

private:
    // What the page may show in the file manager is what it may see through the file-system
    // plugin: each item exists and lies inside that scope. A link is shown as itself.
    Result<RevealRequest> reveal_request(const ArgReader& args, App& app) {
        auto paths = paths_of(args);
        if (!paths) return paths.error();
        // The scope needs the app's context and paths, which the constructor is not given, so it
        // is built on the first call and reused by later ones. scope_ must not be read before this
        // line.
        std::call_once(scope_once_, [&] { scope_.emplace(app.context().fs_scope, app.paths()); });
        RevealRequest request;
        for (const auto& text : *paths) {
            // The first path that fails ends the whole request with an error, so the file manager
            // is never asked to show just a part of the list.
            auto entry = scope_->check(std::filesystem::path(text), fs_plugin::LastSegment::Keep);
            if (!entry) return entry.error();
            struct stat st {};
            // Looks the name up relative to the folder already opened by the scope check, and does
            // not follow a link. A link whose target is gone therefore still counts as existing.
            if (!entry->folder || ::fstatat(entry->folder.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // errno is read before the message is built, as allocating the strings could
                // change it. When the folder could not be opened there was no lookup, and the
                // reason comes from the entry instead.
                const int error = entry->folder ? errno : entry->folder_error;
                return make_error("Could not show \"" + text + "\": " + std::strerror(error) + ".");
            }
            std::string item = file_uri(entry->path);
            std::string folder = file_uri(entry->path.parent_path());
            if (item.empty() || folder.empty())
                return make_error("Could not show \"" + text + "\": it has no file address.");
            request.item_uris.push_back(std::move(item));
            auto& folders = request.folder_uris;
            // Keeps the folders unique and in order of first appearance: /a/x, /a/y and /b/z give
            // three items but only the folders /a and /b. The fallback would otherwise open /a
            // twice.
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(std::move(folder));
        }
        return request;
    }

    std::once_flag scope_once_;
    std::optional<fs_plugin::PathScope> scope_;
};

// Opens addresses under its own scope and refusal rule, separate from those of the opener plugin.
class ShellPlugin final : public shell::TablePlugin {
public:
    ShellPlugin() {
        raw_command("open", [](Invoke& call, App& app) {
            ArgReader args(call);
            // The address arrives under the key "path", which is also the key handed to the link
            // script below; the two have to agree.
            auto url = args.required<std::string>("path");
            if (!url) return call.responder.reject(url.error().message);
            auto with = args.optional<std::string>("with");
            if (!with) return call.responder.reject(with.error().message);
            // Any text under "with" is refused, even an empty one; only an absent or null value
            // goes on.
            if (*with) return call.responder.reject("refused to open with a program of the page's choosing");
            if (auto refusal = shell::refusal_to_shell_open(app.context().shell_open_scope, *url))
                return call.responder.reject(*refusal);
            shell::launch_default_handler(*url, answer_with(std::move(call.responder)));
        });
    }
    std::string name() const override { return "shell"; }
    // Passes false for modified clicks, so a Ctrl or Shift click on an ordinary link stays with
    // the page here, while the opener's script takes it.
    std::string page_script() const override { return link_script("plugin:shell|open", "path", false); }
};

}  // namespace

std::unique_ptr<shell::Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

std::unique_ptr<shell::Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }

}  // namespace korvel::opener
