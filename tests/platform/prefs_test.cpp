#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>

#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "tests/support/test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& p, std::string_view data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Each test gets an empty data directory of its own and a store that has loaded nothing.
struct PrefsTest : ::testing::Test {
    fs::path dir;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::path(test::TempDir()) / name;
        fs::remove_all(dir);
        Paths::SetDataDirOverride(dir);
        Prefs::ResetForTests();
    }
    void TearDown() override {
        Prefs::ResetForTests();
        Paths::SetDataDirOverride({});
    }
    fs::path file() const { return dir / "prefs.json"; }
    // Files in the data directory other than prefs.json itself.
    std::vector<std::string> Others() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "prefs.json") out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static bool WarnedCorrupt() {
        for (auto& w : test::LoggedWarnings())
            if (w.find("corrupt") != std::string::npos) return true;
        return false;
    }
};

TEST_F(PrefsTest, ValuesOfEachTypeRoundTripThroughTheFile) {
    // Absent keys read as the caller's defaults, and reading writes nothing.
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint"), 0);
    EXPECT_EQ(Prefs::GetInt("nextlevel", 7), 7);
    EXPECT_EQ(Prefs::GetFloat("Sound", 1.0f), 1.0f);
    EXPECT_EQ(Prefs::GetString("name", "none"), "none");
    EXPECT_FALSE(Prefs::HasKey("Sound"));
    EXPECT_FALSE(fs::exists(file()));

    const std::string text = "quote \" backslash \\ newline \n tab \t accents \xC3\xA9 check \xE2\x9C\x93";
    Prefs::SetInt("min", INT_MIN);
    Prefs::SetInt("max", INT_MAX);
    Prefs::SetInt("zero", 0);
    Prefs::SetFloat("Sound", 0.1f);
    Prefs::SetFloat("tiny", -1e-30f);
    Prefs::SetFloat("whole", 2.0f);  // must stay a float, not become an int
    Prefs::SetString("text", text);
    Prefs::SetString("empty", "");

    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("min"), INT_MIN);
    EXPECT_EQ(Prefs::GetInt("max"), INT_MAX);
    EXPECT_TRUE(Prefs::HasKey("zero"));
    EXPECT_EQ(Prefs::GetFloat("Sound"), 0.1f);  // bit-exact
    EXPECT_EQ(Prefs::GetFloat("tiny"), -1e-30f);
    EXPECT_EQ(Prefs::GetFloat("whole"), 2.0f);
    EXPECT_EQ(Prefs::GetInt("whole", -5), -5);
    EXPECT_EQ(Prefs::GetString("text"), text);
    EXPECT_TRUE(Prefs::HasKey("empty"));
    EXPECT_EQ(Prefs::GetString("empty", "default"), "");

    // A value of another type reads as the default; setting another type replaces it.
    EXPECT_EQ(Prefs::GetInt("Sound", 3), 3);
    EXPECT_EQ(Prefs::GetFloat("max", 2.5f), 2.5f);
    EXPECT_EQ(Prefs::GetString("min", "d"), "d");
    Prefs::SetString("max", "now a string");
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("max", -1), -1);
    EXPECT_EQ(Prefs::GetString("max"), "now a string");
}

TEST_F(PrefsTest, EveryChangeIsOnDiskAtOnce) {
    auto onDisk = [&] { return nlohmann::json::parse(ReadFile(file())); };
    auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file().c_str(), &st), 0);
        return st.st_ino;
    };
    Prefs::SetInt("CoinsValue", 100);
    EXPECT_EQ(onDisk()["CoinsValue"], 100);
    Prefs::SetFloat("Sound", 0.5f);
    EXPECT_EQ(onDisk()["Sound"], 0.5);

    // Setting the value it already has writes nothing; a real change replaces the file.
    auto before = inode();
    Prefs::SetInt("CoinsValue", 100);
    EXPECT_EQ(inode(), before);
    Prefs::SetInt("CoinsValue", 200);
    EXPECT_NE(inode(), before);

    Prefs::DeleteKey("CoinsValue");
    EXPECT_FALSE(onDisk().contains("CoinsValue"));
    EXPECT_TRUE(onDisk().contains("Sound"));
    Prefs::DeleteAll();
    EXPECT_EQ(onDisk(), nlohmann::json::object());
    Prefs::Reload();
    EXPECT_FALSE(Prefs::HasKey("Sound"));
    EXPECT_TRUE(Others().empty()) << "temporary files left behind";
}

TEST_F(PrefsTest, CorruptFileIsMovedAsideAndDefaultsAreUsed) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"truncated object", "{\"Sound\": 0.5, \"CoinsValue\""},
        {"not JSON", "hello"},
        {"array", "[1, 2]"},
        {"bare number", "42"},
        {"invalid UTF-8", "{\"a\": \"\xFF\"}"},
        {"zero-filled (what a crash can leave of an unsynced file)", std::string(64, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteFile(file(), c.content);
        size_t warningsBefore = test::LoggedWarnings().size();

        Prefs::Reload();
        EXPECT_EQ(test::LoggedWarnings().size(), warningsBefore + 1);
        EXPECT_TRUE(WarnedCorrupt());
        EXPECT_EQ(Prefs::GetInt("a", -1), -1);
        EXPECT_EQ(Prefs::GetFloat("Sound", 1.0f), 1.0f);
        EXPECT_FALSE(fs::exists(file()));
        auto others = Others();
        ASSERT_EQ(others.size(), 1u);
        EXPECT_EQ(others[0].rfind("prefs.json.corrupt-", 0), 0u) << others[0];
        EXPECT_EQ(ReadFile(dir / others[0]), c.content) << "the set-aside copy must keep the original bytes";

        // The next change starts a fresh, valid file.
        Prefs::SetInt("a", 1);
        Prefs::Reload();
        EXPECT_EQ(Prefs::GetInt("a"), 1);
    }

    // A second corruption in the same second does not overwrite the first copy.
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteFile(file(), "first");
    Prefs::Reload();
    WriteFile(file(), "second");
    Prefs::Reload();
    auto others = Others();
    ASSERT_EQ(others.size(), 2u);
    std::vector<std::string> contents = {ReadFile(dir / others[0]), ReadFile(dir / others[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

// One unusable entry beside valid ones costs only that entry: the valid keys keep their values
// (also through the next write), each dropped entry is named in a warning, and the file as it
// was is kept aside.
TEST_F(PrefsTest, BadEntriesAreDroppedAndTheValidKeysKept) {
    struct Case {
        const char* name;
        const char* bad;  // the entry under "bad"
        const char* why;  // a piece of its warning
    };
    const Case cases[] = {
        {"array value", "[1]", "array is not an int, float or string"},
        {"object value", "{\"x\": 1}", "object is not"},
        {"null value", "null", "null is not"},
        {"bool value", "true", "boolean is not"},
        {"integer beyond 32 bits", "3000000000", "integer out of range"},
        {"2^64 - 1", "18446744073709551615", "integer out of range"},
        {"negative integer beyond 32 bits", "-3000000000", "integer out of range"},
        {"float beyond float range", "1e300", "number out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string content = std::string("{\"saved_checkpoint\": 3, \"bad\": ") + c.bad +
                                    ", \"Sound\": 0.25, \"name\": \"ok\"}";
        WriteFile(file(), content);
        size_t warningsBefore = test::LoggedWarnings().size();

        Prefs::Reload();
        ASSERT_EQ(test::LoggedWarnings().size(), warningsBefore + 1);
        const std::string& w = test::LoggedWarnings().back();
        EXPECT_NE(w.find("\"bad\""), std::string::npos) << w;
        EXPECT_NE(w.find(c.why), std::string::npos) << w;
        EXPECT_EQ(Prefs::GetInt("saved_checkpoint"), 3);
        EXPECT_EQ(Prefs::GetFloat("Sound"), 0.25f);
        EXPECT_EQ(Prefs::GetString("name"), "ok");
        EXPECT_FALSE(Prefs::HasKey("bad"));
        auto others = Others();
        ASSERT_EQ(others.size(), 1u);
        EXPECT_EQ(others[0].rfind("prefs.json.corrupt-", 0), 0u) << others[0];
        EXPECT_EQ(ReadFile(dir / others[0]), content) << "the copy aside keeps the original bytes";

        // The next write keeps every valid key, not only the new one.
        Prefs::SetInt("CoinsValue", 9);
        Prefs::Reload();
        EXPECT_EQ(Prefs::GetInt("saved_checkpoint"), 3);
        EXPECT_EQ(Prefs::GetFloat("Sound"), 0.25f);
        EXPECT_EQ(Prefs::GetInt("CoinsValue"), 9);
        EXPECT_EQ(Others().size(), 1u) << "a clean file sets nothing aside";
    }
}

// A child process writes in a loop and is killed at a random moment; the file it leaves must
// always hold one complete state.
TEST_F(PrefsTest, FileIsNeverTruncatedWhenTheWriterIsKilled) {
    // Large enough that a plain overwrite would be caught half-written.
    auto blob = [](int i) {
        return std::to_string(i) + ":" + std::string(64 * 1024, static_cast<char>('a' + i % 26)) + ":" +
               std::to_string(i);
    };
    auto check = [&](int& last) {
        std::string b = Prefs::GetString("blob");
        size_t colon = b.find(':');
        ASSERT_NE(colon, std::string::npos) << "blob missing or damaged";
        int i = std::stoi(b.substr(0, colon));
        EXPECT_EQ(b, blob(i));
        // The counter is written just before the blob: the kill may fall between the two.
        int counter = Prefs::GetInt("counter");
        EXPECT_TRUE(counter == i || counter == i + 1) << "counter " << counter << ", blob " << i;
        EXPECT_GE(i, last);
        last = i;
    };
    Prefs::SetInt("counter", 0);
    Prefs::SetString("blob", blob(0));
    int last = 0;
    std::mt19937 rng(20240611);
    for (int round = 0; round < 16; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            for (int n = 0; n < 1000000; ++n) {
                int i = Prefs::GetInt("counter") + 1;
                Prefs::SetInt("counter", i);
                Prefs::SetString("blob", blob(i));
                if (n == 0) {  // the first complete write: now the parent may strike
                    char c = 1;
                    (void)!::write(ready[1], &c, 1);
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(rng() % 8000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        Prefs::Reload();
        EXPECT_FALSE(WarnedCorrupt()) << "round " << round;
        check(last);
        EXPECT_TRUE(Others().empty()) << "a dead writer's temporary file was not cleaned up";
    }
    EXPECT_GE(last, 16);  // every child completed at least one write
}

TEST_F(PrefsTest, OnlyTemporaryFilesOfDeadWritersAreRemoved) {
    fs::create_directories(dir);
    // No process has this id (above the kernel's pid limit); the parent of this test is alive.
    const std::string dead = "prefs.json.tmp-1073741824-abcdef";
    const std::string alive = "prefs.json.tmp-" + std::to_string(::getppid()) + "-abcdef";
    WriteFile(dir / dead, "{\"half");
    WriteFile(dir / alive, "{\"in progress");
    Prefs::GetInt("x");
    EXPECT_EQ(Others(), std::vector<std::string>{alive});
}

TEST_F(PrefsTest, UnstorableValuesAreRefusedAndTheOldValueKept) {
    Prefs::SetFloat("Sound", 0.25f);
    Prefs::SetString("name", "old");
    const std::string before = ReadFile(file());
    {
        test::ExpectLogError e("not a finite number");
        Prefs::SetFloat("Sound", NAN);
        Prefs::SetFloat("Sound", INFINITY);
        EXPECT_EQ(e.count(), 2);
    }
    {
        test::ExpectLogError e("not valid UTF-8");
        Prefs::SetString("name", "bad \xC3");           // cut-off sequence
        Prefs::SetString("name", "bad \xC0\xAF");       // overlong '/'
        Prefs::SetString("name", "bad \xED\xA0\x80");   // surrogate
        Prefs::SetInt("key \xFF", 1);
        EXPECT_EQ(e.count(), 4);
    }
    EXPECT_EQ(ReadFile(file()), before);
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetFloat("Sound"), 0.25f);
    EXPECT_EQ(Prefs::GetString("name"), "old");
}

TEST_F(PrefsTest, WriteFailureIsReportedAndTheValueKeptForThisRun) {
    // The data directory's place is taken by a regular file: nothing can be written there.
    WriteFile(dir, "not a folder");
    test::ExpectLogError noDir("cannot create the data directory");
    test::ExpectLogError noRead("cannot read");
    test::ExpectLogError noWrite("cannot write");
    Prefs::SetInt("CoinsValue", 100);
    EXPECT_FALSE(Prefs::lastWriteSucceeded());
    EXPECT_EQ(Prefs::GetInt("CoinsValue"), 100);
    fs::remove(dir);
}

TEST_F(PrefsTest, TheMirrorGetsEachWrittenFileAndPutBackItRestoresTheStore) {
    // A page keeps the file in the browser's storage: every write that reached the folder is
    // handed over whole, and the copy written back into an empty folder restores the store.
    std::vector<std::string> copies;
    Prefs::SetWriteMirror([&](const std::string& content) { copies.push_back(content); });
    Prefs::SetInt("saved_checkpoint", 2);
    Prefs::SetFloat("Sound", 0.25f);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies.back(), ReadFile(dir / Prefs::kFileName));

    const std::string kept = copies.back();
    Prefs::ResetForTests();  // also drops the mirror
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteFile(dir / Prefs::kFileName, kept);
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint"), 2);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Sound"), 0.25f);
    Prefs::SetInt("fts", 1);
    EXPECT_EQ(copies.size(), 2u) << "a reset store has no mirror";

    // A write that failed is not mirrored: the copy kept stays the last good one.
    Prefs::SetWriteMirror([&](const std::string& content) { copies.push_back(content); });
    fs::remove_all(dir);
    WriteFile(dir, "not a folder");
    {
        test::ExpectLogError noWrite("cannot write");
        Prefs::SetInt("fts", 0);
    }
    EXPECT_FALSE(Prefs::lastWriteSucceeded());
    EXPECT_EQ(copies.size(), 2u);
    fs::remove(dir);
    Prefs::SetWriteMirror(nullptr);
}

}  // namespace
