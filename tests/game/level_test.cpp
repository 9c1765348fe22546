/*
 * Calls the trigger handlers of checkpoints, hazards, enemies and set pieces directly with a
 * chosen collider, then reads the outcome from preferences, the recorded events and the state of
 * scene objects. Some cases load the shell scene and start play in it, others build only the few
 * objects they need. Two preferences steer a start: "saved_checkpoint" holds an index and
 * "start_checkpoint" says that the run is a resume. Both the preferences and the classes' statics
 * outlive a loaded scene, so cases that start play several times clear the scene and the statics
 * between rows.
 */
#include "engine/animation/animator.h"
#include "engine/assets/scene_loader.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "src/level/checkpoint.h"
#include "src/level/hazards.h"
#include "src/motor/motor.h"
#include "tests/game/game_fixture.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace game_test;

namespace {
// The shell's short level, kept as a fixture: its hazards, enemies and shelter sit where
// these cases expect them.
struct LevelTest : GameWorld {
    // The build list is set after the base set-up, so nothing done there can replace it. It puts
    // the shell scene at index 1, behind the loading scene.
    void SetUp() override {
        GameWorld::SetUp();
        SceneManager::SetBuildList({"scenes/loading.json", "scenes/test_shell.json"});
    }
    // The checkpoint manager's statics would otherwise reach the next case, as they belong to no
    // scene object.
    void TearDown() override {
        CheckPointManager::ResetStatics();
        GameWorld::TearDown();
    }
    // The game scene with play started, so that the play-time tree is live.
    void StartPlay() {
        // Play(false) asks for a new start, not a resume. The second that follows gives the menu
        // time to hand over to the play-time tree.
        Load("scenes/test_shell.json");
        Frame();
        ui().Play(false);
        Seconds(1);
        // A failed ASSERT leaves only this helper: the calling case runs on, with the start's
        // events still in the list. After a good start the list is emptied, so a case compares
        // only the events it causes itself.
        ASSERT_TRUE(Obj("gameController").activeInHierarchy());
        events.clear();
    }
    // Looks the player up on each call, so it also finds the new player after a reload; a
    // reference kept from before the reload would not be valid.
    Collider& playerCapsule() { return *Obj("player").GetComponent<CapsuleCollider>(); }
    CheckPointTrigger& trigger(const char* id) { return Comp<CheckPointTrigger>(id); }
};
}  // namespace

TEST_F(LevelTest, CheckpointNumbersWrapAroundThePositions) {
    GameObject& g = scene.CreateGameObject("Manager");
    auto& m = g.AddComponent<CheckPointManager>();
    struct Row {
        int positions, reached, stored;
    };
    // The stored value is the checkpoint reached plus one, wrapped by the number of positions:
    // with 4 positions, 2 gives 3 and 3 gives 4, which wraps to 0. A single position gives 0 every
    // time.
    for (Row r : {Row{4, 0, 1}, Row{4, 2, 3}, Row{4, 3, 0}, Row{3, 2, 0}, Row{1, 0, 0}}) {
        // The references are left empty, since only the length of the list enters the result.
        m.checkPoint_Pos.assign(static_cast<size_t>(r.positions), Ref<Transform>());
        m.saveCheckPoint(r.reached);
        EXPECT_EQ(Prefs::GetInt("saved_checkpoint", -1), r.stored) << r.positions << " positions, reached " << r.reached;
    }
}

// Lists that do not fit are reported once when play starts, instead of silently resetting
// progress later.
TEST_F(LevelTest, CheckpointListsThatDoNotFitAreReportedOnceAtStart) {
    GameObject& g = scene.CreateGameObject("Manager");
    GameObject& player = scene.CreateGameObject("Hero");
    GameObject& start = scene.CreateGameObject("Start");
    auto& m = g.AddComponent<CheckPointManager>();  // 4, 9, 13 by default
    m.Player = &player;
    m.checkPoint_Pos = {Ref<Transform>(&start.transform()), Ref<Transform>(&start.transform())};
    // The default enemy list has three entries against the two positions given here. The
    // expectation stands before the first frame because the check runs at start, and three frames
    // show that the message is not repeated on each one.
    engine::test::ExpectLogError error("CheckPointManager on 'Manager': Manager: checkPointEnemy has 3 entries and checkPoint_Pos 2");
    Frames(3);
    EXPECT_EQ(error.count(), 1);
}

TEST_F(LevelTest, EnemiesAlreadyPassedDieOnAResumeOnly) {
    GameObject& g = scene.CreateGameObject("Manager");
    auto& m = g.AddComponent<CheckPointManager>();  // 4, 9, 13 by default
    Prefs::SetInt("saved_checkpoint", 1);
    // True means that the enemy stays alive. Checkpoint 1 is stored, but without the resume flag
    // it is ignored, so even enemy 1 stays.
    for (int n : {1, 9, 10, 20}) EXPECT_TRUE(m.checkEnemyStatus(n)) << n;  // a new start
    Prefs::SetInt("start_checkpoint", 1);
    // Saved index 1 picks the second default entry, 9. Enemies numbered up to and including 9
    // count as passed, and 10 is the first that still lives.
    EXPECT_FALSE(m.checkEnemyStatus(1));
    EXPECT_FALSE(m.checkEnemyStatus(9));
    EXPECT_TRUE(m.checkEnemyStatus(10));
    // A stored index past the lists is taken as the level start, with a warning.
    Prefs::SetInt("saved_checkpoint", 7);
    // Index 7 lies outside the three entries, so entry 0, which is 4, decides: enemy 4 is passed
    // and enemy 5 is not.
    EXPECT_FALSE(m.checkEnemyStatus(4));
    EXPECT_TRUE(m.checkEnemyStatus(5));
    ASSERT_FALSE(engine::test::LoggedWarnings().empty());
    EXPECT_NE(engine::test::LoggedWarnings().back().find("outside checkPointEnemy"), std::string::npos);
}

TEST_F(LevelTest, PlayStartsAtTheSavedCheckpointsPosition) {
    struct Row {
        int saved;
        float x;
    };
    // The start position follows the saved index even though StartPlay asks for a new start: 2
    // places the player at x 21. Index 5 has no position and falls back to the first one, at x 0.
    for (Row r : {Row{0, 0}, Row{2, 21}, Row{5, 0}}) {
        SCOPED_TRACE(r.saved);
        Prefs::SetInt("saved_checkpoint", r.saved);
        StartPlay();
        EXPECT_NEAR(Obj("player").transform().position().x, r.x, 0.05f);
        // The next row loads the scene again, so the old objects and the controller's statics must
        // be gone, or the row would find the previous run's controller.
        scene.Clear();
        UIController::ResetStatics();
    }
}

TEST_F(LevelTest, ReachingACheckpointSavesShowsTheEffectsAndCompletesTheLevel) {
    StartPlay();
    CheckPointTrigger& cp = trigger("checkPoint1");
    GameObject& beacon = Obj("checkPoint1Beacon");
    ASSERT_FALSE(Comp<ParticleSystem>("checkPoint1Burst").isPlaying());
    cp.OnTriggerEnter(*Obj("ground").GetComponent<BoxCollider>());  // not the player: nothing
    EXPECT_TRUE(events.empty());

    // Checkpoint 1 is reported as completed before 2 is reported as started, each as a custom
    // event followed by a progression event. The comparison fixes this order.
    cp.OnTriggerEnter(playerCapsule());
    EXPECT_EQ(events, (std::vector<std::string>{"custom checkpointcompleted1", "progression Completed checkpointcompleted 1",
                                                "custom checkpointstart2", "progression Started checkpointstart 2"}));
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint", -1), 2);  // the checkpoint's own number + 1
    EXPECT_EQ(Prefs::GetInt("fts", 0), 1);
    EXPECT_TRUE(Comp<ParticleSystem>("checkPoint1Burst").isPlaying());
    EXPECT_FALSE(beacon.activeSelf());
    EXPECT_TRUE(Obj("levelComplete").activeSelf());

    // Leaving the checkpoint turns its collider off, so it cannot be triggered twice. SavedPoint
    // keeps the checkpoint's own number, 1, while the preference already holds the following one,
    // 2.
    cp.OnTriggerExit(playerCapsule());
    EXPECT_FALSE(cp.GetComponent<BoxCollider>()->enabled());
    EXPECT_EQ(ui().SavedPoint, 1);
}

// A checkpoint reached offers to save it through a rewarded ad: the save button and the panel
// show; a skipped ad saves nothing, a watched one saves the checkpoint; once saved, it is not
// offered again.
TEST_F(LevelTest, ReachingACheckpointOffersItsSaveThroughARewardedAd) {
    FakeMediation& ads = UseFakeAds();
    StartPlay();
    // The case calls these callbacks itself and so plays the part of the ad network: nothing is
    // rewarded or closed until it says so.
    AdCallbacks& rewarded = ads.On(AdKind::Rewarded);
    // Takes one ad from the panel's button to its end. The reward, if any, comes before the hidden
    // callback, which arrives for a skipped ad too, so the reward alone tells the two apart.
    auto watchFromThePanel = [&](bool toTheEnd) {
        ASSERT_TRUE(Obj("checkPointAds").activeInHierarchy());
        ads.ready[static_cast<int>(AdKind::Rewarded)] = true;
        // Calls add up over the whole case, so the click is measured against the count just before
        // it.
        const int shown = ads.Count("Show", AdKind::Rewarded);
        Click("cpWatch");
        ASSERT_EQ(ads.Count("Show", AdKind::Rewarded), shown + 1);
        EXPECT_FALSE(Obj("checkPointAds").activeSelf());  // the panel closes behind the ad
        if (toTheEnd) rewarded.rewardReceived("unit", AdReward{});
        rewarded.hidden("unit");
    };
    ASSERT_FALSE(Obj("saveButton").activeSelf());
    ASSERT_FALSE(Obj("checkPointAds").activeSelf());
    trigger("checkPoint1").OnTriggerEnter(playerCapsule());
    EXPECT_TRUE(Obj("saveButton").activeSelf());
    EXPECT_EQ(ui().SavedPoint, 1);
    ASSERT_EQ(Prefs::GetInt("saved_checkpoint", -1), 2);
    Obj("levelComplete").SetActive(false);  // out of the way of the panel's buttons

    // The 2 was written by reaching the checkpoint, so an unchanged value shows that the skipped
    // ad stored nothing of its own.
    watchFromThePanel(false);
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint", -1), 2);
    EXPECT_FALSE(ui().savecheckpoints);

    // The first ad closed the panel, so the offer has to be made again. The watched ad stores the
    // offered number itself, 1, in place of the 2 that reaching the checkpoint had stored.
    ui().OfferCheckpointSave(1);
    watchFromThePanel(true);
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint", -1), 1);
    EXPECT_EQ(Obj("checkPointSaved").GetComponent<Text>()->text, "! Check Point Saved :)");

    // The button is hidden by hand first; otherwise it would still be showing from the earlier
    // offer and the check could not tell a new offer from the old one.
    Obj("saveButton").SetActive(false);
    ui().OfferCheckpointSave(1);
    EXPECT_FALSE(Obj("saveButton").activeSelf());
    EXPECT_FALSE(Obj("checkPointAds").activeSelf());
}

// Saved checkpoint 2 resumes play at the start position past checkpoints 0 and 1: those are
// spent, and the one ahead is on and saves when reached.
TEST_F(LevelTest, OnAResumeThePassedCheckpointsAreSpentAndTheNextOneSaves) {
    // Stored before the scene loads, because the checkpoints decide as they wake whether they are
    // already spent.
    Prefs::SetInt("saved_checkpoint", 2);
    Load("scenes/test_shell.json");
    Frame();
    ui().ResumeGame();
    Seconds(1);
    EXPECT_FALSE(Obj("checkPoint0").activeSelf());
    EXPECT_FALSE(Obj("checkPoint1").activeSelf());
    ASSERT_TRUE(Obj("checkPoint2").activeInHierarchy());
    // The next checkpoint must lie further along x than the resumed player, or it could not be
    // reached by walking on.
    EXPECT_GT(Obj("checkPoint2").transform().position().x, Obj("player").transform().position().x);
    trigger("checkPoint2").OnTriggerEnter(playerCapsule());
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint", -1), 0);  // the next start, wrapped round
    EXPECT_TRUE(Obj("levelComplete").activeSelf());
}

// The resume flag is stored before play is switched on: with the menu already faded out, play
// starts inside Play itself, and the checkpoints read the flag as they wake.
TEST_F(LevelTest, PlayStoresTheResumeFlagBeforeThePlayTreeWakes) {
    Prefs::SetInt("saved_checkpoint", 2);
    Load("scenes/test_shell.json");
    Frame();
    Comp<CanvasGroup>("mainMenu").SetAlpha(0);
    // No frame runs between this call and the checks, so the flag, the play tree and the state of
    // the checkpoints must all be settled before Play returns.
    ui().Play(true);
    ASSERT_TRUE(Obj("gameController").activeInHierarchy());
    EXPECT_FALSE(Obj("checkPoint1").activeSelf());
    EXPECT_TRUE(Obj("checkPoint2").activeSelf());
}

TEST_F(LevelTest, DeathRestartsTheSceneAfterTheDelayWithTheFailureEvents) {
    StartPlay();
    // The failure events carry the saved index plus one, so the stored 1 appears as
    // "levelfailed_2" and "failed 2".
    Prefs::SetInt("saved_checkpoint", 1);
    Comp<DeathTrigger>("spikes").OnTriggerEnter(playerCapsule());
    EXPECT_FALSE(Comp<CharacterMotor>("player").IsAlive);
    // The two waits bracket the three-second delay: nothing may happen by 2.9 s, and the reset
    // must have run by 3.1 s.
    Seconds(2.9);
    EXPECT_TRUE(events.empty());
    Seconds(0.2);
    EXPECT_EQ(events, (std::vector<std::string>{"custom levelfailed_2", "progression Failed failed 2"}));
    // The reloaded scene opens on its menu.
    ASSERT_NE(UIController::Instance, nullptr);
    EXPECT_FALSE(Obj("gameController").activeSelf());
}

// The reset after a death shows an interstitial (when one is loaded) as it reloads the level.
TEST_F(LevelTest, ADeathEndsWithAnInterstitial) {
    FakeMediation& ads = UseFakeAds();
    Load("scenes/test_shell.json");
    Frame();
    ui().Play(false);  // none loaded yet: play starts without one
    Seconds(1);
    ASSERT_TRUE(Obj("gameController").activeInHierarchy());
    // Made ready only once play has started, so the start cannot use it up and the single show
    // counted below belongs to the reset.
    ads.ready[static_cast<int>(AdKind::Interstitial)] = true;
    Comp<DeathTrigger>("spikes").OnTriggerEnter(playerCapsule());
    Seconds(2.9);
    EXPECT_EQ(ads.Count("Show", AdKind::Interstitial), 0);
    Seconds(0.2);
    EXPECT_EQ(ads.Count("Show", AdKind::Interstitial), 1);
}

TEST_F(LevelTest, ANegativeResetDelayBecomesZeroAndEveryDeathRunsItsOwnReset) {
    Load("scenes/test_shell.json");
    GameObject& g = scene.CreateGameObject("Hero");
    // The object is inactive while the delay is set, so the component wakes with -2 already in
    // place and corrects it then.
    g.SetActive(false);
    auto& reset = g.AddComponent<ResetOnDeath>();
    reset.Delay = -2;
    g.SetActive(true);
    EXPECT_EQ(reset.Delay, 0.0f);
    // Each reset sends two events, one custom and one progression. Four in all show that the
    // second "Die" was neither dropped nor merged with the first.
    g.SendMessage("Die");
    g.SendMessage("Die");
    Frames(2);
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(LevelTest, FallTriggersKnockOverOtherCharactersOnly) {
    Frame();
    auto character = [&](const char* name, Vector3 at) -> CharacterMotor& {
        LoadResult r = SceneLoader::InstantiatePrefab(scene, "prefabs/character.json");
        EXPECT_TRUE(r) << r.error;
        GameObject& c = *r.roots[0];
        c.SetName(name);
        c.transform().SetPosition(at);
        return *c.GetComponent<CharacterMotor>();
    };
    CharacterMotor& carrier = character("Carrier", {0, 0, 0});
    CharacterMotor& victim = character("Victim", {5, 0, 0});
    CharacterMotor& sturdy = character("Sturdy", {10, 0, 0});
    sturdy.CanBeMadeToFall = false;
    // Hanging the hazard under the carrier makes that character its owner, which the trigger
    // spares.
    GameObject& hazard = scene.CreateGameObject("Log", &carrier.transform());
    auto& fall = hazard.AddComponent<FallTrigger>();
    Frame();
    Collider& carrierCapsule = *carrier.GetComponent<CapsuleCollider>();
    Collider& victimCapsule = *victim.GetComponent<CapsuleCollider>();

    fall.OnTriggerEnter(carrierCapsule);  // its own character
    // This character is not the owner and is spared only because CanBeMadeToFall is off.
    fall.OnTriggerStay(*sturdy.GetComponent<CapsuleCollider>());
    EXPECT_FALSE(carrier.IsFalling());
    EXPECT_FALSE(sturdy.IsFalling());
    carrier.KnockOut(true);  // the carrier is falling: its hazard is harmless
    fall.OnTriggerEnter(victimCapsule);
    EXPECT_FALSE(victim.IsFalling());
    CharacterMotor& standing = character("Carrier 2", {20, 0, 0});
    // The same hazard and victim, now under a character that is upright: the victim falls, so it
    // was the carrier's own fall that spared it before.
    hazard.transform().SetParent(&standing.transform(), false);
    fall.OnTriggerStay(victimCapsule);
    EXPECT_TRUE(victim.IsFalling());
}

TEST_F(LevelTest, APushCrateIsSolidOnlyWhilePushed) {
    GameObject& crate = scene.CreateGameObject("Crate");
    auto& box = crate.AddComponent<BoxCollider>();
    box.isTrigger = false;  // as the scene set it
    auto& push = crate.AddComponent<CustomPushable>();
    Frames(3);
    EXPECT_FALSE(box.isTrigger);  // untouched before the first push
    EXPECT_FALSE(push.resetPosition);
    UIController::isPushing = true;
    // Set by hand so that the change back to solid can be seen; the box was solid already.
    box.isTrigger = true;
    Frame();
    EXPECT_FALSE(box.isTrigger);
    EXPECT_TRUE(push.resetPosition);
    // The end of a push makes the box a trigger, although the scene had it solid: the crate does
    // not put back its first setting.
    UIController::isPushing = false;
    Frame();
    EXPECT_TRUE(box.isTrigger);
    EXPECT_FALSE(push.resetPosition);
}

TEST_F(LevelTest, TheAmbushWaitsForThePlayerToLeaveTheShelter) {
    StartPlay();
    auto& zone = Comp<checkSafeZone>("ambushZone");
    CharacterMotor& player = Comp<CharacterMotor>("player");
    auto& shelter = Comp<OnTriggerAction>("shelter");
    shelter.OnTriggerEnter(playerCapsule());
    EXPECT_TRUE(player.InSafeZone);
    // Uses the stay handler, not the enter one: the player may already be in the zone when leaving
    // the shelter, and the ambush must still start then.
    zone.OnTriggerStay(playerCapsule());
    EXPECT_FALSE(Obj("ambusher").activeSelf());
    shelter.OnTriggerEnter(*Obj("ground").GetComponent<BoxCollider>());  // other tags do nothing
    shelter.OnTriggerExit(playerCapsule());
    EXPECT_FALSE(player.InSafeZone);
    zone.OnTriggerStay(playerCapsule());
    EXPECT_TRUE(Obj("ambusher").activeSelf());
}

TEST_F(LevelTest, EnemiesAlreadyPassedAreCulledWhenPlayResumes) {
    struct Row {
        bool resume;
        int saved;
        bool enemy1Alive, enemy2Alive;
    };
    // A new start keeps both enemies whatever is saved. On a resume, index 0 culls neither, 1
    // culls the first and 2 culls both.
    for (Row r : {Row{false, 2, true, true}, Row{true, 1, false, true}, Row{true, 2, false, false}, Row{true, 0, true, true}}) {
        SCOPED_TRACE(testing::Message() << "resume " << r.resume << ", saved " << r.saved);
        Prefs::SetInt("saved_checkpoint", r.saved);
        Load("scenes/test_shell.json");
        Frame();
        if (r.resume) ui().ResumeGame();
        else ui().Play(false);
        Seconds(1);
        EXPECT_EQ(Comp<CharacterMotor>("enemy1").IsAlive, r.enemy1Alive);
        EXPECT_EQ(Comp<CharacterMotor>("enemy2").IsAlive, r.enemy2Alive);
        scene.Clear();
        UIController::ResetStatics();
        CheckPointManager::ResetStatics();
    }
}

TEST_F(LevelTest, TruckSetPieceAndZoneImage) {
    Load("scenes/test_shell.json");
    GameObject& road = scene.CreateGameObject("Road");
    GameObject& truckObj = scene.CreateGameObject("Truck", &road.transform());
    auto& animator = truckObj.AddComponent<Animator>();
    // Switched off so that the truck's start can be seen as the animator coming on.
    animator.SetEnabled(false);
    auto& truck = truckObj.AddComponent<Truck>();
    GameObject& zombie = scene.CreateGameObject("Zombie");
    zombie.SetActive(false);
    truck.EnemyToActive = Ref<GameObject>(&zombie);

    GameObject& hero = scene.CreateGameObject("Hero");
    hero.SetTag("Player");
    hero.transform().SetPosition({3, 0, 0});
    auto& heroCollider = hero.AddComponent<BoxCollider>();
    auto& rider = hero.AddComponent<CustomPlayer>();
    rider.truck = Ref<GameObject>(&road);
    rider.enemy = Ref<GameObject>(&zombie);
    GameObject& enter = scene.CreateGameObject("Enter");
    enter.SetTag("TruckEnter");
    GameObject& exit = scene.CreateGameObject("Exit");
    exit.SetTag("TruckExit");
    // The rider knows only the road object; the animator that comes on belongs to the truck
    // beneath it.
    rider.OnTriggerEnter(enter.AddComponent<BoxCollider>());
    EXPECT_TRUE(animator.enabled());
    // The enemy is put 10 units ahead of the rider along x: 3 + 10 = 13.
    rider.OnTriggerEnter(exit.AddComponent<BoxCollider>());
    EXPECT_EQ(zombie.transform().position(), (Vector3{13, 0, 0}));

    truck.ActiveEnenmy();
    EXPECT_TRUE(zombie.activeSelf());
    // Destroy on the truck switches off the road, its parent, and not just the truck itself.
    truck.Destroy();
    Frame();
    EXPECT_FALSE(road.activeSelf());
    EXPECT_NE(scene.Find("Zombie"), nullptr);  // released before the truck went: it stays
    GameObject& road2 = scene.CreateGameObject("Road 2");
    GameObject& truck2 = scene.CreateGameObject("Truck 2", &road2.transform());
    GameObject& hidden = scene.CreateGameObject("Hidden Zombie");
    truck2.AddComponent<Truck>().EnemyToActive = Ref<GameObject>(&hidden);
    truck2.GetComponent<Truck>()->Destroy();
    Frame();
    EXPECT_EQ(scene.Find("Hidden Zombie"), nullptr);  // never released: gone with the truck

    GameObject& zone = scene.CreateGameObject("Zone");
    GameObject& imageObj = scene.CreateGameObject("Warning");
    auto& image = imageObj.AddComponent<Image>();
    auto& show = zone.AddComponent<TriggerUIImage>();
    show.uiImage = Ref<Image>(&image);
    // The image starts out enabled and the zone hides it when it starts, so one frame must pass
    // before the first check.
    Frame();
    EXPECT_FALSE(image.enabled());
    show.OnTriggerEnter(heroCollider);
    EXPECT_TRUE(image.enabled());
    show.OnTriggerExit(heroCollider);
    EXPECT_FALSE(image.enabled());
}
