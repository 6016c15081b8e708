#include "run.hpp"

#include "korvel/shell/app.hpp"

#include <gtest/gtest.h>

// The shell initialises plugins in registration order, and a second copy must be handed over
// by the single-instance plugin before any other plugin starts.
TEST(Assembly, RegistersTheTwelvePluginsInOrder) {
    korvel::shell::Builder builder;
    korvel::host::assemble(builder);
    EXPECT_EQ(builder.plugin_names(),
              (std::vector<std::string>{"single-instance", "pty", "shell", "opener", "dialog", "fs", "store",
                                        "notification", "deep-link", "global-shortcut", "process", "updater"}));
    EXPECT_EQ(builder.managed_count(), 1u);
}
