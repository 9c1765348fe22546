/*
 * Checks which web addresses are accepted, how an accepted one is handed to a launcher, and how
 * pause changes reach components. The address tests go from the plain validator, through OpenURL
 * with a recording launcher, to OpenURL with the default launcher, watched through a script found
 * on PATH. Application is driven through static calls, so the base fixture resets it around each
 * test, and the derived fixture also saves and restores environment variables. The script's result
 * comes back through a file that the test polls.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/core/scene.h"
#include "engine/platform/application.h"
#include "tests/support/test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

struct ApplicationTest : ::testing::Test {
    void SetUp() override { Application::Reset(); }
    void TearDown() override { Application::Reset(); }
};

TEST_F(ApplicationTest, WebAddressValidation) {
    struct Case {
        std::string url;
        bool valid;
    };
    const Case cases[] = {
        {"http://example.com", true},
        {"https://example.com/", true},
        {"https://play.example.com/store/apps/details?id=com.example.platformer&hl=en#top", true},
        {"HTTPS://Example.COM:8443/a%20b", true},
        {"http://[::1]:8080/x", true},
        {"http://localhost", true},
        {"https://example.com/p;a=1,b=(2)*!$'~+", true},
        {"", false},
        {"example.com", false},
        {"http:example.com", false},
        {"ftp://example.com/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"http://", false},
        {"http:///path", false},
        {"http://?q", false},
        {"http://.", false},
        {"http://-x.com", false},
        {" https://example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n", false},
        {"https://example.com/\t", false},
        {"https://example.com/\x7f", false},
        {std::string("https://example.com/\0x", 22), false},
        {"https://example.com/\xC3\xA9", false},  // raw non-ASCII must be percent-encoded
        {"https://example.com/\"x\"", false},
        {"https://example.com/`id`", false},
        {"https://example.com/a\\b", false},
        {"https://example.com/<x>", false},
        {"http://exa|mple.com", false},
        {"https://example.com/%zz", false},
        {"https://example.com/%4", false},
        {"http://example.com:0/", false},
        {"http://example.com:65536/", false},
        {"http://example.com:/", false},
        {"http://example.com:80a/", false},
        {"http://user:pw@example.com/", true},
        {"http://user@/", false},
        {"http://[::1/", false},
        {"https://[:::]/", false},
        {"https://[1::2::3]/", false},
        {"https://[::ffff:192.0.2.1]/", true},
        {"https://a..b/", false},
        {"https://a.b./", true},
        {"https://a.b../", false},
        {"https://.a.b/", false},
        {"https://a-.b/", false},
        {"https://" + std::string(64, 'a') + ".com/", false},
        {"https://" + std::string(63, 'a') + ".com/", true},
        {"https://example.com/" + std::string(Application::kMaxURLLength - 20, 'x'), true},
        {"https://example.com/" + std::string(Application::kMaxURLLength - 19, 'x'), false},
        {"https://example.com/" + std::string(1 << 20, 'x'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Application::IsValidWebURL(c.url), c.valid) << '"' << c.url << '"';
}

TEST_F(ApplicationTest, OpenURLLaunchesOnlyValidAddresses) {
    std::vector<std::string> opened;
    // The launcher holds a reference to the local vector, so it must not be called once this test
    // has returned.
    Application::SetURLLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(Application::OpenURL("https://example.com/privacy"));
    // The warning log may already hold entries, so the refusals are counted from here: two refused
    // addresses must add exactly two.
    size_t warnings = test::LoggedWarnings().size();
    EXPECT_FALSE(Application::OpenURL("https://example.com/a b; rm -rf ~"));
    EXPECT_FALSE(Application::OpenURL("file:///etc/passwd"));
    EXPECT_EQ(test::LoggedWarnings().size(), warnings + 2);
    // Only the first address arrived, so a refusal happens before the launcher is called.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/privacy"});

    // A refused address is quoted escaped: a newline in it cannot forge a log line.
    EXPECT_FALSE(Application::OpenURL("https://x/\n[warning] forged \"line\""));
    const std::string& w = test::LoggedWarnings().back();
    EXPECT_EQ(w.find('\n'), std::string::npos) << w;
    // In the log the newline byte 0x0a appears as the four characters \x0a and each inner quote as
    // \x22, so the only bare quotes are the two around the address.
    EXPECT_NE(w.find("\"https://x/\\x0a[warning] forged \\x22line\\x22\""), std::string::npos) << w;
}

// The default launcher, with a stand-in xdg-open on PATH that records its arguments.
struct XdgOpenTest : ApplicationTest {
    fs::path bin, out;
    // An empty optional means the variable was unset, which differs from set to an empty string
    // and is restored differently.
    std::optional<std::string> savedPath, savedNoBrowser, savedCI;

    // Copies the value, because the pointer from getenv may stop being valid once the variable is
    // changed.
    static std::optional<std::string> Get(const char* n) {
        const char* v = getenv(n);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void Restore(const char* n, const std::optional<std::string>& v) {
        if (v) setenv(n, v->c_str(), 1);
        else unsetenv(n);
    }
    void SetUp() override {
        ApplicationTest::SetUp();
        // Must run before PATH is replaced below and before a test clears the other two, or
        // TearDown would restore the test's own values.
        savedPath = Get("PATH"), savedNoBrowser = Get("PLATFORMER_NO_BROWSER"), savedCI = Get("CI");
        bin = fs::path(test::TempDir()) / "fakebin";
        out = fs::path(test::TempDir()) / "xdg-open.args";
        fs::create_directories(bin);
        // A file left by an earlier test would make WaitForArgs return at once with old arguments.
        fs::remove(out);
        // The script calls mv by its full path because PATH will hold nothing but this folder.
        std::ofstream script(bin / "xdg-open");
        // Writes its argument count and arguments, one per line, then renames into place so
        // the test never reads a half-written file.
        script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" << out.string()
               << ".tmp\"\n/bin/mv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
        // Closing flushes the text to disk, and Linux refuses to execute a file that is still open
        // for writing.
        script.close();
        // A newly written file has no execute permission, so without this the script could not be
        // started.
        fs::permissions(bin / "xdg-open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        // Only the stand-in is on PATH: a real browser can never start from this test.
        setenv("PATH", bin.string().c_str(), 1);
    }
    void TearDown() override {
        Restore("PATH", savedPath);
        Restore("PLATFORMER_NO_BROWSER", savedNoBrowser);
        Restore("CI", savedCI);
        ApplicationTest::TearDown();
    }
    // Polls every 10 ms and returns the whole file as soon as it exists, or nullopt at the
    // deadline. The steady clock keeps the timeout unaffected by changes to the system time.
    std::optional<std::string> WaitForArgs(std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(out)) {
                std::ifstream in(out);
                std::stringstream ss;
                ss << in.rdbuf();
                return ss.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
};

TEST_F(XdgOpenTest, StartsNothingWhenBrowsersAreDisabled) {
    for (const char* var : {"PLATFORMER_NO_BROWSER", "CI"}) {
        SCOPED_TRACE(var);
        // Both are cleared first so that each pass tests one variable alone; a build server may
        // have CI set already.
        unsetenv("PLATFORMER_NO_BROWSER");
        unsetenv("CI");
        setenv(var, "1", 1);
        EXPECT_FALSE(Application::OpenURL("https://example.com/"));
    }
    // One wait covers both passes, since a launch from either would create the file. When the test
    // passes it takes the full 300 ms.
    EXPECT_FALSE(WaitForArgs(std::chrono::milliseconds(300)));
}

TEST_F(XdgOpenTest, PassesTheAddressAsOneArgumentWithoutAShell) {
    unsetenv("PLATFORMER_NO_BROWSER");
    unsetenv("CI");
    fs::path marker = fs::path(test::TempDir()) / "pwned";
    fs::remove(marker);
    // Characters a shell would act on, all legal in a URL.
    const std::string url = "https://example.com/$(touch%20" + marker.string() + ")?a=1&b='x';c=$HOME#*";
    // Stops here if the validator refuses the address, since OpenURL would then never reach the
    // launcher under test.
    ASSERT_TRUE(Application::IsValidWebURL(url));
    EXPECT_TRUE(Application::OpenURL(url));
    auto args = WaitForArgs(std::chrono::seconds(10));
    ASSERT_TRUE(args) << "xdg-open was not started";
    // The leading 1 is the script's argument count. An address split at a separator or with $HOME
    // expanded would change the count or the text.
    EXPECT_EQ(*args, "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

// Counts the pause notifications it receives.
class PauseListener : public Component {
public:
    std::vector<bool> received;
    void OnApplicationPause(bool paused) override { received.push_back(paused); }
};

TEST_F(ApplicationTest, PauseNotificationReachesTheActiveSceneOncePerTransition) {
    Scene scene;
    // NotifyPause takes no scene, so the listeners can be reached only through the active one.
    scene.MakeActive();
    auto& listener = scene.CreateGameObject("listener").AddComponent<PauseListener>();
    auto& inactive = scene.CreateGameObject("inactive").AddComponent<PauseListener>();
    inactive.gameObject().SetActive(false);
    scene.Step(0.02);

    Application::NotifyPause(true);
    Application::NotifyPause(true);  // the platform's "will" and "did" enter background
    EXPECT_TRUE(Application::isPaused());
    Application::NotifyPause(false);
    // Three calls leave two entries: the second true repeats the current state and is not passed
    // on.
    EXPECT_EQ(listener.received, (std::vector<bool>{true, false}));
    EXPECT_TRUE(inactive.received.empty());
}

}  // namespace
