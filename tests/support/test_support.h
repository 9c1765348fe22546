#pragma once
// Test support: every test process gets its own temporary data directory
// (PLATFORMER_DATA_DIR), and any error logged during a test fails it unless the test
// announced it with ExpectLogError.
#include <string>
#include <string_view>
#include <vector>

namespace engine::test {

// While alive, errors whose text contains `substring` are expected; at destruction the test
// fails if none arrived.
class ExpectLogError {
public:
    explicit ExpectLogError(std::string substring);
    ~ExpectLogError();
    int count() const;

private:
    int _index;
};

// Errors and warnings logged so far in the current test.
const std::vector<std::string>& LoggedErrors();
const std::vector<std::string>& LoggedWarnings();
// The per-process temporary directory (also the data directory).
const std::string& TempDir();

}  // namespace engine::test
