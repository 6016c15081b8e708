// The verifier against signatures made by the minisign tool itself, with a key pair made for
// the run.
#include "minisign.hpp"
#include "korvel/shell/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace korvel::updater {
namespace {

using testkit::TempHome;

// The fixture's folder, key pairs and package are made once and shared by its tests, which sign
// the package themselves. The minisign program must be on the PATH.
class MinisignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempHome();
        keys("signer");
        keys("other");
        // The length is explicit: 13 letters and space, one line end and three control bytes make
        // 17, so the package is not plain text alone.
        TempHome::write(package(), std::string("package bytes\n\x01\x02\x03", 17));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string path(const std::string& name) { return (dir_->root() / name).string(); }
    static std::string package() { return path("package.tar.gz"); }
    // Returns void because a failing ASSERT_EQ leaves the function without a value. Keeping it
    // here lets sign return a string.
    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
    static void keys(const std::string& name) {
        // -W makes a key without a password, so neither this command nor a later signing waits for
        // someone to type one.
        run("minisign -G -W -q -p " + path(name + ".pub") + " -s " + path(name + ".key") + " >/dev/null");
    }
    // Signs the package with a key; legacy picks the plain form over the prehashed one.
    static std::string sign(const std::string& key, bool legacy) {
        // The form is part of the file name, so signing with one key in both forms leaves two
        // separate files.
        const std::string out = path(key + (legacy ? ".legacy" : ".hashed") + ".minisig");
        run(std::string("minisign -S -q ") + (legacy ? "-l " : "") + "-s " + path(key + ".key") + " -x " + out +
            " -t 'version 0.3.4' -m " + package());
        return TempHome::read(out);
    }
    static std::string public_key(const std::string& name) { return TempHome::read(path(name + ".pub")); }

    // Static because SetUpTestSuite runs before any fixture object exists.
    static TempHome* dir_;
};

TempHome* MinisignTest::dir_ = nullptr;

TEST_F(MinisignTest, VerifiesBothFormsAndRefusesEveryChange) {
    const std::string bytes = TempHome::read(package());
    const std::string hashed = sign("signer", false);
    const std::string legacy = sign("signer", true);
    // If both forms came out equal, the "plain" cases below would merely repeat the prehashed
    // ones.
    ASSERT_NE(hashed, legacy);

    std::string changed_comment = hashed;
    // Both texts are 13 characters long, so the comment changes while the line layout and both
    // base64 lines stay as signed.
    changed_comment.replace(changed_comment.find("version 0.3.4"), 13, "version 9.9.9");
    std::string changed_bytes = bytes;
    // Flips the lowest bit of the "k" in "package", making it "j"; the length stays the same, so
    // only the content can give it away.
    changed_bytes[3] ^= 1;

    struct Case {
        const char* name;
        std::string key;
        std::string signature;
        std::string bytes;
        const char* error;  // nullptr: verifies
    };
    // Each refused case spoils one input and keeps the others valid, so the expected text shows
    // which check caught it. Half a signature file ends before its fourth line, and an empty one
    // has no lines at all. "AAAA" follows a valid first line but decodes to 3 bytes instead of the
    // key's 42.
    const Case cases[] = {
        {"prehashed", public_key("signer"), hashed, bytes, nullptr},
        {"plain", public_key("signer"), legacy, bytes, nullptr},
        {"prehashed, one byte flipped", public_key("signer"), hashed, changed_bytes, "does not match"},
        {"plain, one byte flipped", public_key("signer"), legacy, changed_bytes, "does not match"},
        {"prehashed, bytes cut short", public_key("signer"), hashed, bytes.substr(0, 10), "does not match"},
        {"another key's signature", public_key("signer"), sign("other", false), bytes, "another key"},
        {"changed trusted comment", public_key("signer"), changed_comment, bytes, "trusted comment was changed"},
        {"truncated signature", public_key("signer"), hashed.substr(0, hashed.size() / 2), bytes,
         "not a minisign signature"},
        {"empty signature", public_key("signer"), "", bytes, "not a minisign signature"},
        {"not a key", "untrusted comment: x\nAAAA\n", hashed, bytes, "not a minisign public key"},
    };
    for (const auto& c : cases) {
        auto result = verify_minisign(c.key, c.signature, c.bytes);
        if (!c.error) {
            // ASSERT guards the read of *result on the next line, which needs a success; the
            // EXPECT after it lets the remaining cases run.
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
            EXPECT_EQ(*result, "version 0.3.4") << c.name;
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            // Matching a part of the message tells the refusals apart, where a bare failure could
            // come from an unrelated check.
            EXPECT_NE(result.error().message.find(c.error), std::string::npos)
                << c.name << ": " << result.error().message;
        }
    }
}

// The comment alone is checked without the bytes; a changed comment or another key is refused.
TEST_F(MinisignTest, TheTrustedCommentIsAnsweredOnlyWhenItsSignatureVerifies) {
    const std::string hashed = sign("signer", false);
    auto comment = verified_trusted_comment(public_key("signer"), hashed);
    ASSERT_TRUE(comment.ok()) << comment.error().message;
    EXPECT_EQ(*comment, "version 0.3.4");

    std::string changed = hashed;
    changed.replace(changed.find("version 0.3.4"), 13, "version 9.9.9");
    auto refused = verified_trusted_comment(public_key("signer"), changed);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("trusted comment was changed"), std::string::npos);
    // The signature is intact here, but its key id is not that of the other key, so it is refused
    // before the comment's signature is verified.
    EXPECT_FALSE(verified_trusted_comment(public_key("other"), hashed).ok());
}

TEST_F(MinisignTest, SignatureLineCutInsideItsBase64IsRefused) {
    std::string hashed = sign("signer", false);
    const std::size_t second_line = hashed.find('\n') + 1;
    // The 74 signature bytes take 100 base64 characters. Removing 10 leaves 90, which is no
    // multiple of 4, so decoding fails. The line ends stay, so the file still has its four lines
    // and gets as far as decoding.
    hashed.erase(second_line + 20, 10);
    auto result = verify_minisign(public_key("signer"), hashed, TempHome::read(package()));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("not a minisign signature"), std::string::npos);
}

// The second text lacks its padding. The third holds a space after a complete group of four, where
// decoding stops early with "hel", so it is the check on the end pointer that refuses it.
TEST(Base64, DecodesPaddedTextAndRefusesTheRest) {
    EXPECT_EQ(decode_base64("aGVsbG8=").value(), "hello");
    EXPECT_FALSE(decode_base64("aGVsbG8").ok());
    EXPECT_FALSE(decode_base64("aGVs bG8=").ok());
}

}  // namespace
}  // namespace korvel::updater
