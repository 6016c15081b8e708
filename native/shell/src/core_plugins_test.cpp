#include "core_plugins.hpp"

#include "korvel/shell/app.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace korvel::shell;
using korvel::testkit::call;

namespace {

// The application with the shell's own plugins, whose windows for web pages are only recorded.
struct PreviewApp {
    std::unique_ptr<App> app = korvel::testkit::make_app(
        korvel::testkit::context_allowing({"webview|create_webview_window", "event|emit", "window|title"}));
    std::vector<PreviewWindowRequest> opened;

    PreviewApp() {
        for (auto& plugin : make_core_plugins(app->config())) app->add_plugin(std::move(plugin));
        app->set_preview_window_opener([this](const PreviewWindowRequest& request) -> Result<void> {
            opened.push_back(request);
            return {};
        });
    }

    Reply create(Json options, const std::string& window = "main") {
        return call(*app, "plugin:webview|create_webview_window", Json{{"options", std::move(options)}}, window);
    }
};

Json options(const char* url) {
    return Json{{"label", "browser-3-1700000000000"}, {"url", url}, {"title", url}, {"width", 1200}, {"height", 800}};
}

}  // namespace

TEST(WebviewPlugin, OpensAWebAddressAsAskedFor) {
    PreviewApp preview;
    const Reply reply = preview.create(options("http://127.0.0.1:8000/page.html"));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body, "null");
    ASSERT_EQ(preview.opened.size(), 1u);
    const auto& request = preview.opened[0];
    EXPECT_EQ(request.label, "browser-3-1700000000000");
    EXPECT_EQ(request.url, "http://127.0.0.1:8000/page.html");
    EXPECT_EQ(request.title, "http://127.0.0.1:8000/page.html");
    EXPECT_EQ(request.width, 1200);
    EXPECT_EQ(request.height, 800);

    // Without a title the address names the window; without sizes it has the default ones.
    ASSERT_TRUE(preview.create(Json{{"label", "browser-0-1"}, {"url", "https://example.org"}}).ok);
    ASSERT_EQ(preview.opened.size(), 2u);
    EXPECT_EQ(preview.opened[1].title, "https://example.org");
    EXPECT_EQ(preview.opened[1].width, 800);
    EXPECT_EQ(preview.opened[1].height, 600);
    EXPECT_FALSE(preview.opened[1].hands_over_links);
}

TEST(WebviewPlugin, MakesTheSignInPagesWindowHandOverLinksOnlyWhenAsked) {
    PreviewApp preview;
    Json sign_in = options("http://127.0.0.1:8000/login?state=1");
    sign_in["label"] = "sign-in-1";
    sign_in["signIn"] = true;
    ASSERT_TRUE(preview.create(sign_in).ok);
    Json plain = options("http://127.0.0.1:8000/");
    plain["signIn"] = false;
    ASSERT_TRUE(preview.create(plain).ok);
    ASSERT_EQ(preview.opened.size(), 2u);
    EXPECT_TRUE(preview.opened[0].hands_over_links);
    EXPECT_FALSE(preview.opened[1].hands_over_links);

    Json wrong = options("http://127.0.0.1:8000/");
    wrong["label"] = "sign-in-2";
    wrong["signIn"] = "yes";
    const Reply refused = preview.create(wrong);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.body.find("the window's option signIn is not true or false"), std::string::npos) << refused.body;
    EXPECT_EQ(preview.opened.size(), 2u);
}

TEST(WebviewPlugin, RefusesAnythingButAWebPageAndOpensNothing) {
    struct Case {
        const char* what;
        Json options;
        const char* error;  // a part of the refusal
    };
    auto with = [](const char* key, Json value) {
        Json o = options("http://127.0.0.1:8000/");
        if (value.is_null()) o.erase(key);
        else o[key] = std::move(value);
        return o;
    };
    const Case cases[] = {
        {"the file system's root", options("file:///"), "it shows only http and https addresses"},
        {"a file", options("file:///etc/passwd"), "it shows only http and https addresses"},
        {"the application's own page", options("korvelapp://localhost/index.html"),
         "it shows only http and https addresses"},
        {"a script address", options("javascript:alert(1)"), "it shows only http and https addresses"},
        {"a data document", options("data:text/html,<p>x</p>"), "it shows only http and https addresses"},
        {"no host", options("http://"), "a web address names a host"},
        {"no address", with("url", nullptr), "the window's options name no address"},
        {"an address that is not text", with("url", 7), "the window's options name no address"},
        {"a label with a blank", with("label", "browser 1"), "Window label must include only"},
        {"an empty label", with("label", ""), "Window label must include only"},
        {"no label", with("label", nullptr), "Window label must include only"},
        {"a width of 0", with("width", 0), "the window's width is not 1 to 10000"},
        {"a height past 10000", with("height", 10001), "the window's height is not 1 to 10000"},
        {"a width in words", with("width", "wide"), "the window's width is not a number"},
        {"options that are no record", Json::array({"http://127.0.0.1:8000/"}),
         "the window's options are not a record"},
    };
    PreviewApp preview;
    for (const auto& c : cases) {
        const Reply reply = preview.create(c.options);
        EXPECT_FALSE(reply.ok) << c.what;
        EXPECT_NE(reply.body.find(c.error), std::string::npos) << c.what << ": " << reply.body;
    }
    EXPECT_TRUE(preview.opened.empty());
    const Reply missing = call(*preview.app, "plugin:webview|create_webview_window", Json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(preview.opened.empty());
}

TEST(WebviewPlugin, SaysWhyAWindowCouldNotBeOpened) {
    PreviewApp preview;
    preview.app->set_preview_window_opener([](const PreviewWindowRequest& request) -> Result<void> {
        return make_error("a window labelled \"" + request.label + "\" already exists");
    });
    const Reply taken = preview.create(options("https://example.org/"));
    EXPECT_FALSE(taken.ok);
    EXPECT_NE(taken.body.find("a window labelled \"browser-3-1700000000000\" already exists"), std::string::npos)
        << taken.body;

    preview.app->set_preview_window_opener(nullptr);
    const Reply early = preview.create(options("https://example.org/"));
    EXPECT_FALSE(early.ok);
    EXPECT_NE(early.body.find("windows for web pages cannot be opened yet"), std::string::npos) << early.body;
}

// A page in a preview window has no bridge to call with; were a call to arrive under its label
// all the same, the grants, which name the window "main" only, refuse it.
TEST(WebviewPlugin, APreviewWindowReachesNoCommand) {
    PreviewApp preview;
    for (const char* command : {"plugin:webview|create_webview_window", "plugin:event|emit", "plugin:window|title"}) {
        const Reply reply = call(*preview.app, command,
                                 Json{{"options", options("https://example.org/")}, {"event", "x"}}, "browser-3-1");
        EXPECT_FALSE(reply.ok) << command;
    }
    EXPECT_TRUE(preview.opened.empty());
}
