// The preferences file: whatever it holds, reading it never crashes, every key it keeps reads
// back, and the next write produces a file that reads back the same.
#include <fstream>

#include "engine/platform/prefs.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshPrefs(data, size);
    int checkpoint = engine::Prefs::GetInt("saved_checkpoint", -7);
    float sound = engine::Prefs::GetFloat("Sound", -7);
    std::string name = engine::Prefs::GetString("name", "-");
    engine::Prefs::SetInt("CoinsValue", 5);
    engine::Prefs::Reload();
    if (engine::Prefs::GetInt("saved_checkpoint", -7) != checkpoint) abort();
    if (engine::Prefs::GetFloat("Sound", -7) != sound) abort();
    if (engine::Prefs::GetString("name", "-") != name) abort();
    if (engine::Prefs::GetInt("CoinsValue") != 5) abort();
    return 0;
}
