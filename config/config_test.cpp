/*
 * Pins the values that generate_context() hands to the program: window, product identity, content
 * policy, grants and path scopes. Each test calls it afresh and shares no state with the others,
 * so they can run in any order. Most checks compare with literals, so a deliberate change of
 * configuration has to be made here too; the cloud address is instead checked through its
 * relations to the updater endpoint and the policy.
 */
#include "korvel/shell/config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace korvel::shell;

TEST(GeneratedContext, WindowMain) {
    auto ctx = generate_context();
    // ASSERT rather than EXPECT: the test has to stop here on an empty list, before windows[0] is
    // read.
    ASSERT_EQ(ctx.config.windows.size(), 1u);
    const auto& w = ctx.config.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Korvel");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.width, 1600);
    EXPECT_EQ(w.height, 1000);
    EXPECT_EQ(w.min_width, 900);
    EXPECT_EQ(w.min_height, 600);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.resizable);
    EXPECT_TRUE(w.drag_drop_enabled);
    // The default theme's background, shown until the page has painted its own.
    EXPECT_EQ(w.background_color, "#0a0a0f");
}

TEST(GeneratedContext, Product) {
    auto ctx = generate_context();
    EXPECT_EQ(ctx.config.product_name, "Korvel");
    EXPECT_EQ(ctx.config.version, "0.3.3");
    EXPECT_EQ(ctx.config.identifier, "io.korvel.space");
    EXPECT_EQ(ctx.config.identifier.size(), 15u);
    EXPECT_EQ(ctx.config.description, "KorvelSpace \u2014 Agentic Development Environment");
    EXPECT_EQ(ctx.config.deep_link_schemes, std::vector<std::string>{"korvelspace"});
    ASSERT_EQ(ctx.config.updater.endpoints.size(), 1u);
    EXPECT_TRUE(ctx.config.cloud_origin.starts_with("https://"));
    EXPECT_TRUE(ctx.config.updater.endpoints[0].starts_with(ctx.config.cloud_origin + "/"));
    // The double-brace fields are expected to be still unfilled in the configuration.
    EXPECT_TRUE(ctx.config.updater.endpoints[0].ends_with("/api/updates/{{target}}/{{arch}}/{{current_version}}"));
}

TEST(GeneratedContext, ContentPolicyLetsScriptsComeOnlyFromTheApplication) {
    auto csp = generate_context().config.content_security_policy;
    // The closing semicolon is part of the match, so a further source added to script-src fails
    // here.
    EXPECT_TRUE(csp.starts_with("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "));
    EXPECT_NE(csp.find("frame-src http: https:"), std::string::npos);
    EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
    // No form of the page may send its contents anywhere.
    EXPECT_TRUE(csp.ends_with("base-uri 'self'; form-action 'none'"));
    // "wasm-" is five characters long, so the first "unsafe-eval'" must be the tail of the wasm
    // one; a plain 'unsafe-eval' ahead of it would be found sooner and fail.
    EXPECT_EQ(csp.find("unsafe-eval'"), csp.find("wasm-unsafe-eval'") + 5);
}

// The page may talk to the cloud service, over https and wss only, and to no other host.
TEST(GeneratedContext, ContentPolicyConnectsOnlyToTheCloudOrigin) {
    auto config = generate_context().config;
    // Cuts off the eight characters of the scheme, so the same host can be expected under both
    // https and wss.
    const std::string host = config.cloud_origin.substr(std::string("https://").size());
    EXPECT_NE(config.content_security_policy.find("connect-src 'self' https://" + host + " wss://" + host + ";"),
              std::string::npos);
    EXPECT_EQ(config.content_security_policy.find("{{"), std::string::npos);
}

TEST(GeneratedContext, GrantsAndScopes) {
    auto ctx = generate_context();
    ASSERT_EQ(ctx.capabilities.size(), 1u);
    const auto& cap = ctx.capabilities[0];
    // The same label that WindowMain expects of the window.
    EXPECT_EQ(cap.windows, std::vector<std::string>{"main"});
    EXPECT_FALSE(cap.remote);
    // The exact count catches a grant added or dropped that the sample of names below does not
    // mention.
    EXPECT_EQ(cap.allowed.size(), 173u);  // 170 and the three of the secret plugin
    EXPECT_TRUE(cap.denied.empty());
    for (const char* c : {"pty|spawn", "pty|read", "pty|write", "pty|resize", "pty|kill", "pty|exitstatus", "fs|watch",
                          "store|load", "deep-link|get_current", "window|start_dragging", "opener|open_url",
                          "shell|open", "secret|get", "secret|set", "secret|delete"})
        EXPECT_TRUE(cap.allowed.contains(c)) << c;
    EXPECT_EQ(ctx.fs_scope.allow, (std::vector<std::string>{"$HOME/**", "$APPDATA/**"}));
    EXPECT_EQ(ctx.fs_scope.deny.size(), 17u);
    EXPECT_NE(std::find(ctx.fs_scope.deny.begin(), ctx.fs_scope.deny.end(), "$HOME/.config/git/credentials"),
              ctx.fs_scope.deny.end());
    // Both ends are pinned along with the size, so a rule appended after the last one fails even
    // if another was removed.
    EXPECT_EQ(ctx.fs_scope.deny.front(), "$HOME/.ssh/**");
    EXPECT_EQ(ctx.fs_scope.deny.back(), "$HOME/.oci/**");
    EXPECT_EQ(ctx.opener_scope, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    EXPECT_EQ(ctx.shell_open_scope.extra, std::vector<std::string>{"korvelvoice://open"});
}

TEST(GeneratedContext, ReleaseBuildsEmbedTheFrontEnd) { EXPECT_TRUE(generate_context().config.dev_url.empty()); }
