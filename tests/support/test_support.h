#pragma once
// Test support: every test process gets its own temporary data directory
// (PLATFORMER_DATA_DIR), and any error logged during a test fails it unless the test
// announced it with ExpectLogError.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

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

// A reflected field of a component by its name (private state included); a missing field
// fails the test and yields a dummy.
template <class T> T& Field(Component& c, const char* name) {
    const FieldInfo* f = c.type() ? c.type()->FindField(name) : nullptr;
    if (!f) {
        ADD_FAILURE() << "no field " << name;
        static T dummy{};
        return dummy;
    }
    return *static_cast<T*>(f->Get(static_cast<Object*>(&c)));
}

}  // namespace engine::test
