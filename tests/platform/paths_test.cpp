/*
 * Checks which data directory the engine picks and which paths it agrees to open for writing. The
 * fixture puts back the environment and clears the directory override after each test, because
 * both outlive a single test. One test runs a table of sources in order of precedence, one shows
 * that asking for a file creates its folder, and one tries to open links, a folder and a pipe.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/platform/paths.h"
#include "tests/support/test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Saves and restores the variables the data directory depends on.
struct PathsTest : ::testing::Test {
    static constexpr const char* kVars[] = {"PLATFORMER_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    // Slot i belongs to kVars[i]; an empty slot means the variable was unset, which TearDown keeps
    // distinct from an empty value.
    std::optional<std::string> saved[3];

    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            if (const char* v = getenv(kVars[i])) saved[i] = v;
    }
    void TearDown() override {
        Paths::SetDataDirOverride({});
        for (int i = 0; i < 3; ++i) {
            if (saved[i]) setenv(kVars[i], saved[i]->c_str(), 1);
            else unsetenv(kVars[i]);
        }
    }
    // Null removes the variable while "" sets it to nothing; the table has rows for both.
    static void Set(const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
};

TEST_F(PathsTest, DataDirectoryPrecedence) {
    struct Case {
        const char* name;
        const char* override_;
        const char* env;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // The environment value is used as it stands, but the XDG folder gets "platformer" appended:
    // "/x" gives "/x/platformer".
    const Case cases[] = {
        {"override wins", "/o", "/e", "/x", "/h", "/o"},
        {"environment over XDG", nullptr, "/e", "/x", "/h", "/e"},
        {"XDG folder of the game", nullptr, nullptr, "/x", "/h", "/x/platformer"},
        {"relative XDG is ignored", nullptr, nullptr, "rel/x", "/h", "/h/.local/share/platformer"},
        {"empty XDG is ignored", nullptr, nullptr, "", "/h", "/h/.local/share/platformer"},
        {"empty environment value is ignored", nullptr, "", nullptr, "/h", "/h/.local/share/platformer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paths::SetDataDirOverride(c.override_ ? fs::path(c.override_) : fs::path());
        Set("PLATFORMER_DATA_DIR", c.env);
        Set("XDG_DATA_HOME", c.xdg);
        Set("HOME", c.home);
        EXPECT_EQ(Paths::ResolveDataDir(), fs::path(c.expected));
    }
}

TEST_F(PathsTest, DataDirectoryIsCreatedOnDemand) {
    fs::path nested = fs::path(test::TempDir()) / "paths" / "a" / "b";
    // Clears what an earlier run left, or the check that the folder does not exist yet would fail.
    fs::remove_all(fs::path(test::TempDir()) / "paths");
    Paths::SetDataDirOverride(nested);
    EXPECT_FALSE(fs::exists(nested));
    EXPECT_EQ(Paths::DataFile("analytics.jsonl"), nested / "analytics.jsonl");
    EXPECT_TRUE(fs::is_directory(nested));
}

TEST_F(PathsTest, FilesAreWrittenOnlyWhereARegularFileIsOrNothingIs) {
    const fs::path dir = fs::path(test::TempDir()) / "planted";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    {
        std::ofstream(dir / "victim") << "keep";
    }
    fs::create_symlink(dir / "victim", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // No process reads this pipe, so a plain blocking open for writing would hang the test instead
    // of failing.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        bool refused;
        const char* why;
    };
    // An empty reason is found in any string, so the "folder" row checks only the refusal.
    const Case cases[] = {
        {"new", false, ""},
        {"link", true, "symbolic link"},
        {"dangling", true, "symbolic link"},
        {"folder", true, ""},
        {"pipe", true, "not a regular file"},
    };
    for (const Case& c : cases) {
        // Append runs first, so "new" is created in that pass and reopened as an existing file in
        // the truncating one.
        for (bool append : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (append ? " append" : " truncate"));
            std::string error;
            const int fd = Paths::OpenForWriting(dir / c.name, append, error);
            EXPECT_EQ(fd < 0, c.refused) << error;
            if (fd >= 0) close(fd);
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
    std::ifstream in(dir / "victim");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep");
    // An open that followed the dangling link could have created its target.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

}  // namespace
