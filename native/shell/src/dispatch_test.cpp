#include "korvel/shell/app.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace korvel::shell;
using korvel::testkit::call;

namespace {

class EchoPlugin final : public TablePlugin {
public:
    EchoPlugin() {
        command("echo", Route::Inline, [](const ArgReader& args, App&) -> Result<Json> {
            auto text = args.required<std::string>("text");
            if (!text) return text.error();
            return Json(*text);
        });
        command("where", Route::Task, [this](const ArgReader&, App&) -> Result<Json> {
            return Json(std::this_thread::get_id() != main_thread);
        });
        command("blocking_where", Route::Blocking, [this](const ArgReader&, App&) -> Result<Json> {
            return Json(std::this_thread::get_id() != main_thread);
        });
        command("throws", Route::Task,
                [](const ArgReader&, App&) -> Result<Json> { throw std::runtime_error("the disk went away"); });
        command("fails", Route::Inline, [](const ArgReader&, App&) -> Result<Json> {
            return make_error("Could not do it; nothing was changed.");
        });
    }
    std::string name() const override { return "echo"; }
    std::thread::id main_thread = std::this_thread::get_id();
};

std::unique_ptr<App> echo_app() {
    auto app = korvel::testkit::make_app(korvel::testkit::context_allowing(
        {"echo|echo", "echo|where", "echo|blocking_where", "echo|throws", "echo|fails", "echo|missing", "ghost|x"}));
    app->add_plugin(std::make_unique<EchoPlugin>());
    return app;
}

}  // namespace

TEST(Dispatch, PluginCallsAreCheckedAgainstTheGrants) {
    auto app = echo_app();
    struct Case {
        std::string command;
        Json args;
        std::string window;
        bool ok;
        std::string body;
    };
    const Case cases[] = {
        {"plugin:echo|echo", {{"text", "hi"}}, "main", true, "\"hi\""},
        {"plugin:echo|unlisted", {}, "main", false, "Command plugin:echo|unlisted not allowed by ACL"},
        {"plugin:echo|echo", {{"text", "hi"}}, "preview", false, "Command plugin:echo|echo not allowed by ACL"},
        {"plugin:echo|missing", {}, "main", false, "Command plugin:echo|missing not found"},
        {"plugin:ghost|x", {}, "main", false, "Command plugin:ghost|x not found"},
        {"plugin:nobar", {}, "main", false, "Command plugin:nobar not found"},
        {"run_something", {}, "main", false, "Command run_something not found"},
        {"plugin:echo|echo",
         {{"text", 5}},
         "main",
         false,
         "invalid args `text` for command `echo`: invalid type: integer `5`, expected a string"},
        {"plugin:echo|fails", {}, "main", false, "Could not do it; nothing was changed."},
    };
    for (const auto& c : cases) {
        auto reply = call(*app, c.command, c.args, c.window);
        EXPECT_EQ(reply.ok, c.ok) << c.command;
        EXPECT_EQ(reply.body, c.body) << c.command;
    }
}

TEST(Dispatch, DenialWinsOverAllowance) {
    auto ctx = korvel::testkit::context_allowing({"echo|echo"});
    Capability deny;
    deny.windows = {"main"};
    deny.denied.insert("echo|echo");
    ctx.capabilities.push_back(deny);
    auto app = korvel::testkit::make_app(std::move(ctx));
    app->add_plugin(std::make_unique<EchoPlugin>());
    EXPECT_EQ(call(*app, "plugin:echo|echo", Json{{"text", "x"}}).body, "Command plugin:echo|echo not allowed by ACL");
}

TEST(Dispatch, TasksRunOffTheMainThreadAndExceptionsBecomeMessages) {
    auto app = echo_app();
    EXPECT_EQ(call(*app, "plugin:echo|where").body, "true");
    EXPECT_EQ(call(*app, "plugin:echo|blocking_where").body, "true");
    auto thrown = call(*app, "plugin:echo|throws");
    EXPECT_FALSE(thrown.ok);
    EXPECT_EQ(thrown.body, "the disk went away");
}

TEST(Dispatch, HostCommandsGoToTheInvokeHandler) {
    auto app = echo_app();
    app->set_invoke_handler([](Invoke& c, App&) {
        if (c.command != "mine") return false;
        c.responder.resolve(42);
        return true;
    });
    EXPECT_EQ(call(*app, "mine").body, "42");
    EXPECT_EQ(call(*app, "Mine").body, "Command Mine not found");
}

namespace {

// Notes every page reset it hears, in one log shared by all plugins.
class ResetListener final : public TablePlugin {
public:
    ResetListener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    std::string name() const override { return name_; }
    std::vector<std::string> page_reset(App&, const PageReset& reset) override {
        log_.push_back(name_ + ":" + reset.window_label);
        return {};
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

}  // namespace

TEST(Dispatch, APageResetReachesEveryPluginInOrderAndForgetsTheListeners) {
    std::vector<std::string> heard;
    auto app = korvel::testkit::make_app(korvel::testkit::context_allowing({}));
    app->add_plugin(std::make_unique<ResetListener>("first", heard));
    app->add_plugin(std::make_unique<EchoPlugin>());
    app->add_plugin(std::make_unique<ResetListener>("second", heard));
    app->events().listen("korvel://x", 1);
    app->reset_page(PageReset{"main"});
    EXPECT_EQ(heard, (std::vector<std::string>{"first:main", "second:main"}));
    EXPECT_FALSE(app->events().has_listeners("korvel://x"));
}
