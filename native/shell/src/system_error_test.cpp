/*
 * Checks the text given for system error numbers, both its wording and its use from several
 * threads at once.
 */
#include "korvel/shell/system_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

using korvel::shell::system_error_text;

TEST(SystemError, TheSystemsOwnWording) {
    struct Case {
        int error;
        std::string text;
    };
    // The wording is glibc's, including its text for a number it does not know.
    const Case cases[] = {
        {ENOENT, "No such file or directory"}, {EACCES, "Permission denied"},
        {ENAMETOOLONG, "File name too long"},  {0, "Success"},
        {99999, "Unknown error 99999"},
    };
    for (const auto& c : cases) EXPECT_EQ(system_error_text(c.error), c.text) << c.error;
}

// Unknown numbers are formatted into a buffer: each thread gets its own text, never another
// thread's.
TEST(SystemError, ThreadsDoNotShareTheText) {
    std::vector<std::thread> threads;
    // One slot per thread, so the counts need no lock; they are read after the joins.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            // The numbers run from 100000 to 100007, so the texts differ only in the last digit
            // and another thread's text would show as a mismatch.
            const int error = 100000 + t;
            const std::string expected = "Unknown error " + std::to_string(error);
            for (int i = 0; i < 20000; ++i)
                if (system_error_text(error) != expected) ++wrong[t];
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}
