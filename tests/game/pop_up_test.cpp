/*
 * Tests the one dialog of the game scene, which is reused for every question the game asks.
 * Opening a question renames the dialog's object, rewrites its texts and replaces the confirm
 * action; a click on either button then closes it. The tests open it directly through PopUp or by
 * way of the UI controller, click, and look at the addresses opened, the quit request or a
 * counter. Because the dialog is shared, much of the checking is about nothing being left over
 * from the question before.
 */
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "tests/game/game_fixture.h"

using namespace engine;
using namespace game_test;

namespace {
struct PopUpTest : GameWorld {
    void SetUp() override {
        GameWorld::SetUp();
        Load("scenes/game.json");
        Frames(160);  // the menu is up
    }
    // Valid once the game scene is loaded, which SetUp does before each test body.
    PopUp& pop() { return *PopUp::instance; }
    bool showing() { return Obj("popDialog").activeSelf(); }
    std::string heading() { return Comp<Text>("popHeading").text; }
    std::string instruction() { return Comp<Text>("popInstruction").text; }
    std::string caption(const char* id) { return Comp<Button>(id).caption()->text; }
};
}  // namespace

TEST_F(PopUpTest, HiddenAtStartAndEveryDialogShowsItsTexts) {
    ASSERT_NE(PopUp::instance, nullptr);
    EXPECT_FALSE(showing());
    struct Row {
        std::function<void(PopUp&)> open;
        const char *name, *heading, *yes, *no, *instruction;
    };
    // Left empty on purpose: these dialogs have nothing to run on confirmation.
    PopUp::Action none;
    // Texts are compared character for character, including the leading space in the Rate Us and
    // Exit instructions.
    const Row rows[] = {
        {[&](PopUp& p) { p.PrivcyPolicy(none); }, "Privacy Policy", "Privacy Policy", "Yes", "No",
         "Do you want to review our Privcy Policy ?"},
        {[&](PopUp& p) { p.MoreGames(none); }, "More Games", "More Games", "Yes", "No",
         "Do you want to try more games from our store ?"},
        {[&](PopUp& p) { p.Rateus(none); }, "Rate Us", "Rate Us", "Yes", "No", " Share your valuable feedback with us ?"},
        {[&](PopUp& p) { p.Exit(none); }, "Exit", "Exit", "Yes", "No", " Sure! you want to quit ?"},
        {[&](PopUp& p) { p.SaveGame(none); }, "Save CheckPoint", "Save CheckPoint", "Watch Ad", "No",
         "Watch Ad to save in game CheckPoint ?"},
        {[&](PopUp& p) { p.ResumeGame(none); }, "Resume Game", "Resume Game", "Watch Ad", "No",
         "Watch Ad to Resume game from saved CheckPoint ?"},
        {[&](PopUp& p) { p.WatchVideo(none); }, "Watch Ad", "Watch Ad", "Yes", "No",
         "Watch ad to get extra cash to Unlock all levels and characters ?"},
        {[&](PopUp& p) { p.DoubleReward(none); }, "Double Reward", "Double Reward", "Yes", "No",
         "You want to watch ad to double your reward ?"},
        {[&](PopUp& p) { p.FreeGrenades(none); }, "Watch Ad", "Watch Ad", "Yes", "No",
         "You want to watch ad to get free Grenades ?"},
    };
    // The rows share one dialog and run in order, so each also shows that the previous texts were
    // replaced. For example, the confirm caption goes from "Watch Ad" back to "Yes" between Resume
    // Game and the row after it.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.open(pop());
        EXPECT_TRUE(showing());
        EXPECT_EQ(pop().gameObject().name(), r.name);
        EXPECT_EQ(heading(), r.heading);
        EXPECT_EQ(caption("popYes"), r.yes);
        EXPECT_EQ(caption("popNo"), r.no);
        EXPECT_EQ(instruction(), r.instruction);
        // With no action, either button just closes the dialog.
        Click(r.yes == std::string("Yes") ? "popNo" : "popYes");
        // Rows captioned "Yes" were closed with the No button and the "Watch Ad" rows with the
        // confirm button, so both ways of closing are covered.
        EXPECT_FALSE(showing());
    }
}

TEST_F(PopUpTest, ExitAfterRateUsQuitsWithoutOpeningTheStore) {
    ui().RateUs();
    // Declining leaves the store action unused. If it stayed on the confirm button, the Yes for
    // Exit below would open the store page as well.
    Click("popNo");
    EXPECT_TRUE(opened.empty());
    ui().Exit();
    EXPECT_EQ(heading(), "Exit");
    Click("popYes");
    EXPECT_TRUE(Application::quitRequested());
    // The streamed element is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(opened.empty()) << opened[0];
    EXPECT_FALSE(showing());
}

TEST_F(PopUpTest, PageDialogsOpenTheConfiguredPages) {
    ui().RateUs();
    Click("popYes");
    ui().PrivacyPolicy();
    Click("popYes");
    pop().MoreGames();
    Click("popYes");
    const GameSettings& s = GameSettings::Get();
    // Stops the test on a wrong count, because the lines below index the list.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], s.storePage + Application::identifier());
    EXPECT_EQ(opened[1], s.privacyPolicyPage);
    EXPECT_EQ(opened[2], s.developerPage);
    // Each opens its page once per press, however often the dialog was opened before.
    ui().RateUs();
    // Opened twice with no answer in between. One click must bring the count from 3 to 4; stacked
    // actions would make it 5.
    ui().RateUs();
    Click("popYes");
    EXPECT_EQ(opened.size(), 4u);
    EXPECT_FALSE(Application::quitRequested());
}

TEST_F(PopUpTest, NoVideoAvailableThenAnotherDialogShowsItsConfirmButtonAgain) {
    // The two actions add different amounts, so the total tells which ran: 1 for the first, 10 for
    // the second, 11 for both.
    int confirmed = 0;
    pop().WatchVideo([&] { confirmed++; });
    // Replaces the open question with a plain notice, which hides the confirm button and turns the
    // other caption into "Ok".
    pop().NoVideoAvailable();
    EXPECT_EQ(pop().gameObject().name(), "No Ads Available");
    EXPECT_EQ(heading(), "Sorry!!");
    EXPECT_EQ(instruction(), "We are sorry but no Ad available!!");
    EXPECT_FALSE(Obj("popYes").activeSelf());
    EXPECT_EQ(caption("popNo"), "Ok");
    Click("popNo");
    EXPECT_FALSE(showing());

    pop().DoubleReward([&] { confirmed += 10; });
    // The notice switched this button off, so the next question has to switch it on again.
    EXPECT_TRUE(Obj("popYes").activeSelf());
    Click("popYes");
    EXPECT_EQ(confirmed, 10);  // the earlier dialog's action was removed
    EXPECT_FALSE(showing());
}

TEST_F(PopUpTest, AConfirmActionMayOpenTheNextDialog) {
    int second = 0;
    // The confirm action changes the dialog's own action while that action is running. The dialog
    // must cope with being reopened from inside its click.
    pop().SaveGame([&] { pop().ResumeGame([&] { second++; }); });
    Click("popYes");
    // The first action opened the next dialog; closing the first hid the panel.
    EXPECT_EQ(heading(), "Resume Game");
    // Opened again because the panel is hidden. This replaces the action set from inside the first
    // click, so the next click counts once and not twice.
    pop().ResumeGame([&] { second++; });
    Click("popYes");
    EXPECT_EQ(second, 1);
}
