/*
 * Runs the tests in a private data directory and turns unexpected logged errors into test
 * failures. A log sink stores warnings and errors in one mutex-guarded state and credits each
 * error to the active ExpectLogError objects whose substring it contains. A listener empties the
 * stored messages as each test starts. The directory, environment and sink must be in place before
 * RUN_ALL_TESTS.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "engine/core/log.h"
#include "tests/support/test_support.h"

namespace engine::test {
namespace {
struct Expected {
    std::string substring;
    int hits = 0;
    // Cleared rather than erasing the entry, so the indices held by other ExpectLogError objects
    // stay valid.
    bool active = true;
};
struct State {
    std::mutex mutex;
    std::vector<Expected> expected;
    std::vector<std::string> errors, warnings;
    std::string tempDir;
};
State& S() {
    static State s;
    return s;
}

class LogListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        s.errors.clear();
        s.warnings.clear();
    }
};
}  // namespace

ExpectLogError::ExpectLogError(std::string substring) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    // An index is kept, not a pointer, because a growing vector moves its entries.
    _index = static_cast<int>(s.expected.size());
    s.expected.push_back({std::move(substring)});
}
ExpectLogError::~ExpectLogError() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    Expected& e = s.expected[_index];
    e.active = false;
    EXPECT_GT(e.hits, 0) << "expected a logged error containing \"" << e.substring << "\"";
}
int ExpectLogError::count() const {
    std::lock_guard lock(S().mutex);
    return S().expected[_index].hits;
}
const std::vector<std::string>& LoggedErrors() { return S().errors; }
const std::vector<std::string>& LoggedWarnings() { return S().warnings; }
const std::string& TempDir() { return S().tempDir; }

}  // namespace engine::test

int main(int argc, char** argv) {
    using namespace engine::test;
    ::testing::InitGoogleTest(&argc, argv);

    // A private data directory per test process: tests may run in parallel.
    std::string tmpl = (std::filesystem::temp_directory_path() / "platformer-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    S().tempDir = buf.data();
    setenv("PLATFORMER_DATA_DIR", S().tempDir.c_str(), 1);
    setenv("PLATFORMER_NO_BROWSER", "1", 1);

    engine::Log::SetStderr(true);
    engine::Log::AddSink([](engine::LogLevel level, std::string_view text) {
        auto& s = S();
        std::string msg(text);
        bool expected = false;
        {
            std::lock_guard lock(s.mutex);
            if (level == engine::LogLevel::Warning) s.warnings.push_back(msg);
            if (level != engine::LogLevel::Error) return;
            s.errors.push_back(msg);
            // No early exit: one error counts as a hit for every active expectation it matches.
            for (auto& e : s.expected)
                if (e.active && msg.find(e.substring) != std::string::npos) {
                    e.hits++;
                    expected = true;
                }
        }
        // Reported after the lock is released, so GoogleTest's failure handling does not run while
        // the mutex is held.
        if (!expected) ADD_FAILURE() << "unexpected logged error: " << msg;
    });
    ::testing::UnitTest::GetInstance()->listeners().Append(new LogListener);
    int rc = RUN_ALL_TESTS();
    // The error_code overload does not throw on a failed removal, so the tests' own result is
    // still returned.
    std::error_code ec;
    std::filesystem::remove_all(S().tempDir, ec);
    return rc;
}
