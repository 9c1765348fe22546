/*
 * Covers the way into the game and the data it reads and writes there: the loading scene's text
 * and timed change to the game scene, a start with broken preferences, the parsing of settings and
 * the analytics file. Scene cases step frames on the GameWorld fixture, while the rest call the
 * classes directly. Settings parsing has two levels of failure: an unreadable document returns
 * false and changes nothing, whereas a bad entry in a readable one is reported and dropped alone.
 */
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/platform/paths.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "src/game/loading_animation.h"
#include "tests/game/game_fixture.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace game_test;

TEST_F(GameWorld, LoadingScreenAnimatesItsDotsAndOpensTheGameOnItsMenu) {
    Prefs::SetInt("nextlevel", 1);  // the last run ended after a "next" step
    Load("scenes/loading.json");
    // The default of -1 tells a stored 0 from a key that was merely removed.
    EXPECT_EQ(Prefs::GetInt("nextlevel", -1), 0);
    Text& text = Comp<Text>("loadingText");
    std::vector<std::string> shown;
    // The text changes every half second, and each pass reads it one frame into its step. Five
    // passes are enough to see all four texts and the wrap back to one dot.
    for (int i = 0; i < 5; ++i) {
        Frame();
        shown.push_back(text.text);
        Seconds(0.5);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"LOADING .", "LOADING . .", "LOADING . . .", "LOADING ", "LOADING ."}));

    // Five seconds, one more of waiting, then the first step of the cover requests the game.
    Seconds(6.0 - 2.5 - 5.0 / 60 - 0.05);
    // The loop took five frames and 2.5 s, and the wait above brings the total to 5.95 s, just
    // short of the six. The next 0.1 s crosses that mark.
    EXPECT_EQ(SceneManager::activeBuildIndex(), 0);
    Seconds(0.1);
    EXPECT_EQ(SceneManager::activeBuildIndex(), 1);
    ASSERT_NE(UIController::Instance, nullptr);
    Frames(160);
    EXPECT_EQ(Comp<CanvasGroup>("mainMenu").alpha, 1.0f);
    EXPECT_FALSE(Obj("gameController").activeSelf());
}

TEST(LoadingAnimation, TextFramesWrapFromThreeDotsToNone) {
    // The first argument is the number of dots, the second chooses the wording.
    EXPECT_STREQ(LoadingAnimation::FrameText(3, false), "LOADING . . .");
    EXPECT_STREQ(LoadingAnimation::FrameText(0, false), "LOADING ");
    EXPECT_STREQ(LoadingAnimation::FrameText(3, true), "To be continued . . .");
    EXPECT_STREQ(LoadingAnimation::FrameText(0, true), "To be continued ");
}

TEST_F(GameWorld, CorruptPreferencesAreSetAsideAndPlayStartsFromTheDefaults) {
    Prefs::SetFloat("Sound", 0.3f);
    std::filesystem::path file = Prefs::FilePath();
    // Drops the values held in memory, so the next read has to come from the broken file written
    // below. The file's path was taken before this.
    Prefs::ResetForTests();
    { std::ofstream(file) << "{\"Sound\": 0.3, \"nextlevel\": 1"; }  // cut off mid-write
    Load("scenes/game.json");
    int corrupt = 0;
    for (const std::string& w : engine::test::LoggedWarnings()) corrupt += w.find("is corrupt") != std::string::npos;
    EXPECT_EQ(corrupt, 1);
    bool asideFound = false;
    // Only the start of the name is compared, and the rest of it is left open.
    for (auto& e : std::filesystem::directory_iterator(file.parent_path()))
        asideFound |= e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0;
    EXPECT_TRUE(asideFound);
    // The 0.3 is readable in the cut-off text but is not rescued: the volume is the default, 1.
    EXPECT_EQ(Comp<engine::AudioSource>("menuMusic").volume, 1.0f);
    EXPECT_TRUE(Obj("mainMenu").activeSelf());
    EXPECT_TRUE(events.empty());  // no direct start
}

TEST(GameSettings, TheShippedSettingsAreCompleteAndValid) {
    // The settings are one shared copy. Resetting first makes Get load them afresh, and resetting
    // at the end leaves nothing behind for later tests.
    GameSettings::Reset();
    const GameSettings& s = GameSettings::Get();
    EXPECT_TRUE(engine::test::LoggedErrors().empty());
    for (const std::string* page : {&s.privacyPolicyPage, &s.developerPage})
        EXPECT_TRUE(Application::IsValidWebURL(*page)) << *page;
    // The store page is only a prefix, and becomes a full address once the application's
    // identifier is appended.
    EXPECT_TRUE(Application::IsValidWebURL(s.storePage + Application::identifier()));
    for (const std::string& unit : s.adUnits) EXPECT_FALSE(unit.empty());
    GameSettings::Reset();
}

TEST(GameSettings, AnUnreadableDocumentKeepsEverythingAndSaysWhyOnOneLine) {
    struct Bad {
        std::string json;
        const char* error;
    };
    // The 5000 nested brackets pass the limit of 1024 levels, and 1e400 is beyond what a double
    // can hold (about 1.8e308). Such a number refuses the whole document, unlike an entry of the
    // wrong type.
    const Bad bad[] = {
        {"[]", "settings.json: expected an object, got an array of 0 values"},
        {"{\"pages\": ", "settings.json: invalid JSON at line 1"},
        {std::string(5000, '[') + std::string(5000, ']'), "nested deeper than 1024 levels"},
        {R"({"adUnits": {"banner": 1e400}})", "settings.json: adUnits.banner: number 1e400 is out of range"},
    };
    for (const Bad& b : bad) {
        GameSettings s;
        // A marker value: a failed parse must leave it in place.
        s.storePage = "kept";
        std::vector<std::string> problems;
        EXPECT_FALSE(GameSettings::Parse(b.json, "settings.json", s, problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(b.error), std::string::npos) << problems[0];
        EXPECT_EQ(s.storePage, "kept");
    }
}

TEST(GameSettings, EachBadEntryIsNamedAndDroppedAndTheOthersStay) {
    const std::string text = R"({
        "page": {},
        "pages": {"privacyPolicy": 3, "storePage": "https://store.example/app?id="},
        "adUnits": {"video": "x", "banner": "banner-unit", "bad\nline: forged": "y"},
        "simulatedAds": {"initDelay": 0.25, "banner": {"loadDelay": "soon", "duration": 4},
                         "rewarded": {"results": ["fill", "Nope\nforged"]}}
    })";
    GameSettings s;
    std::vector<std::string> problems;
    ASSERT_TRUE(GameSettings::Parse(text, "settings.json", s, problems));
    // Problems come in the order of their key names, not of the text: "adUnits" precedes "page",
    // which is written first. A line break inside a key or value is shown as \x0a, so one problem
    // cannot spread over two log lines.
    const char* const expected[] = {
        "settings.json: adUnits.bad\\x0aline: forged: unknown key (valid: interstitial, rewarded, appOpen, banner, mrec)",
        "settings.json: adUnits.video: unknown key",
        "settings.json: page: unknown key (valid: pages, adUnits, simulatedAds)",
        "settings.json: pages.privacyPolicy: expected a string, got an integer",
        "settings.json: simulatedAds.banner.loadDelay: expected a number of seconds, got a string",
        "settings.json: simulatedAds.rewarded.results[1]: unknown result \"Nope\\x0aforged\"",
    };
    ASSERT_EQ(problems.size(), std::size(expected));
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].find('\n'), std::string::npos) << problems[i];
        // Only the beginning is compared, which lets an expected text stop early, as the one for
        // adUnits.video does before its list of valid keys.
        EXPECT_EQ(problems[i].rfind(expected[i], 0), 0u) << problems[i];
    }
    EXPECT_EQ(s.storePage, "https://store.example/app?id=");
    EXPECT_EQ(s.adUnits[3], "banner-unit");
    EXPECT_EQ(s.simulatedAds.initDelay, 0.25f);
    EXPECT_EQ(s.simulatedAds[engine::AdKind::Banner].duration, 4);
    // The bad delay falls back to its default while the duration beside it is taken.
    EXPECT_EQ(s.simulatedAds[engine::AdKind::Banner].loadDelay, engine::SimulatedAdBehaviour{}.loadDelay);
    // One unknown name drops the whole list, including the valid "fill" before it.
    EXPECT_TRUE(s.simulatedAds[engine::AdKind::Rewarded].results.empty());
}

TEST(Analytics, TheFileSinkAppendsOneJsonLinePerEventInOrder) {
    std::filesystem::path file = engine::Paths::DataFile("analytics_test.jsonl");
    // The sink appends, so lines left by an earlier run would spoil the count of three.
    std::filesystem::remove(file);
    JsonLinesAnalyticsSink sink(file);
    sink.CustomEvent("checkpointstart1");
    sink.ProgressionEvent(ProgressionStatus::Failed, "failed", "2");
    // The first sink still exists here. Finding all three lines shows that opening the file again
    // does not empty it.
    JsonLinesAnalyticsSink again(file);  // a later run appends
    again.CustomEvent("levelfailed_2");
    std::ifstream in(file);
    std::vector<nlohmann::json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (nlohmann::json{{"type", "custom"}, {"name", "checkpointstart1"}}));
    EXPECT_EQ(lines[1], (nlohmann::json{{"type", "progression"}, {"status", "Failed"}, {"statusCode", 2},
                                        {"first", "failed"}, {"second", "2"}}));
    EXPECT_EQ(lines[2]["name"], "levelfailed_2");
}

TEST(Analytics, ALinkPlantedInPlaceOfTheFileIsRefusedNotFollowed) {
    const std::filesystem::path target = engine::Paths::DataFile("elsewhere.txt");
    const std::filesystem::path file = engine::Paths::DataFile("analytics_link.jsonl");
    // Creating a link fails if the name is taken, so one left by an earlier run has to go first.
    std::filesystem::remove(file);
    {
        std::ofstream(target) << "untouched\n";
    }
    std::filesystem::create_symlink(target, file);
    engine::test::ExpectLogError refused("refusing to follow it");
    JsonLinesAnalyticsSink(file).CustomEvent("checkpointstart1");
    std::ifstream in(target);
    std::string line;
    std::getline(in, line);
    // The target still holds its single line and nothing after it, so the event was not appended
    // through the link.
    EXPECT_EQ(line, "untouched");
    EXPECT_FALSE(std::getline(in, line));
}
