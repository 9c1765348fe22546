// The README's command lines, run as a reader would type them: every line of a code block
// that starts with `platformer ` (with its `\` continuations, without a trailing `# comment`),
// except usage synopses (they hold `[` or `|`). Each runs in-process from a scratch folder, so
// the files it writes land there; it must exit with 0 and log no error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/paths.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace {

struct Command {
    int line = 0;  // where it starts in the README
    std::string text;
};

std::vector<Command> ReadmeCommands() {
    std::vector<Command> out;
    std::ifstream in(PLATFORMER_README);
    bool inBlock = false;
    std::string line, pending;
    int n = 0, start = 0;
    while (std::getline(in, line)) {
        ++n;
        size_t indent = line.find_first_not_of(' ');
        if (indent != std::string::npos && line.compare(indent, 3, "```") == 0) {  // fences may be indented
            inBlock = !inBlock;
            pending.clear();
            continue;
        }
        if (!inBlock) continue;
        std::string text = pending.empty() ? line : pending + " " + line;
        if (pending.empty()) {
            size_t first = text.find_first_not_of(' ');
            if (first == std::string::npos || text.compare(first, 11, "platformer ") != 0) continue;
            start = n;
        }
        if (!text.empty() && text.back() == '\\') {
            text.pop_back();
            pending = text;
            continue;
        }
        pending.clear();
        if (size_t hash = text.find(" #"); hash != std::string::npos) text.resize(hash);
        if (text.find_first_of("[|") != std::string::npos) continue;
        out.push_back({start, text});
    }
    return out;
}

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

class ReadmeCommand : public ::testing::TestWithParam<Command> {};

}  // namespace

TEST(Readme, DocumentsTheCommandsItPromises) {
    // The headless runs the README walks through: the sandbox's play and fight, the ledges and
    // ropes, the demo tape by keys and by touch, and the tape with its own data folder.
    std::vector<Command> commands = ReadmeCommands();
    EXPECT_GE(commands.size(), 7u);
    for (const Command& c : commands) {
        std::vector<std::string> w = Words(c.text);
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(w[0], "platformer") << "line " << c.line;
    }
}

TEST_P(ReadmeCommand, RunsAsWritten) {
    const Command& c = GetParam();
    std::vector<std::string> args = Words(c.text);
    args.erase(args.begin());
    std::filesystem::path dir = std::filesystem::path(engine::test::TempDir()) / ("line" + std::to_string(c.line));
    std::filesystem::create_directories(dir);
    std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    int rc = engine::test::RunPlatformer(args);
    std::filesystem::current_path(was);
    engine::Paths::SetDataDirOverride({});  // a `--data-dir` given was relative to the scratch folder
    EXPECT_EQ(rc, 0) << "README line " << c.line << ": " << c.text;
    EXPECT_TRUE(engine::test::LoggedErrors().empty()) << "README line " << c.line << ": " << c.text;
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeCommand, ::testing::ValuesIn(ReadmeCommands()),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             return "Line" + std::to_string(info.param.line);
                         });
