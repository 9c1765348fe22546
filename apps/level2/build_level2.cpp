// Builds the second level with the editor's document commands and saves it the way the editor
// does, so the file reads like one a person made in the editor:
//   build_level2 ASSETS_DIR [OUT]    (OUT: where to write it, ASSETS_DIR/scenes/level2.json if not given)
// The level takes the pieces of the first level and puts its three stretches in a new order:
// the shuttle, spikes, truck and ambush come first, then the jumps, wall jumps and the tower,
// then a guard at the foot of the slope, the ledge, crate and switch, the bend with the rope pit, the enemies and the key and door,
// and a last pair of guards in front of the end wall.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "src/editor/scene_document.h"

using nlohmann::ordered_json;

namespace {

struct Stretch {
    float dx;                      // how far the stretch's pieces move along the first line
    std::set<std::string> pieces;  // ids of the first level's pieces in it
};

// The truck stretch starts where the first level's last one did, at the scene's start. The jumps
// stretch starts where the player comes to rest after it, and the pit stretch goes on from the
// tower as it did in the first level, so the two move together.
const Stretch kTruck{-160.f,
                     {"returnGround", "shuttleFloor", "shuttle", "fallVolume", "spikeGround", "spikes", "truckEnter",
                      "shelterShelf", "shelter", "ambushZone", "truckExit", "truckRoad", "endGround",
                      "checkPoint2", "ambusher", "start2"}};
const Stretch kJumps{75.f,
                     {"startGround", "jumpStep", "doubleJumpBlock", "shaftGround", "overhang", "tower", "steepSlope",
                      "checkPoint0", "start0"}};
const Stretch kPit{75.f,
                   {"ledgeBlock", "ledgeEdge", "crate", "switchPlate", "gate", "turnRight", "bendGround",
                    "turnLeft", "ropeStart", "ropeStep", "ropePitFloor", "pitRope", "pitDeath", "arenaGround",
                    "guardPlatform", "key", "door", "doorLock", "turnBack", "bendBackGround", "turnOn", "checkPoint1",
                    "loneEnemy", "guardA", "guardB", "start1"}};

const float kLastGuardsX = 245.f;

const Stretch* StretchOf(const std::string& id) {
    for (const Stretch* s : {&kTruck, &kJumps, &kPit})
        if (s->pieces.count(id)) return s;
    return nullptr;
}

bool Check(bool ok, const editor::SceneDocument& doc) {
    if (!ok) std::fprintf(stderr, "build_level2: %s\n", doc.error().c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: build_level2 ASSETS_DIR [OUT]\n");
        return 2;
    }
    const std::string assets = argv[1];
    const std::string out = argc == 3 ? argv[2] : assets + "/scenes/level2.json";
    engine::Assets::SetRoot(assets);  // the prefabs the level uses are read from there
    ordered_json first = ordered_json::parse(std::ifstream(assets + "/scenes/game.json"));
    auto root = [&](const std::string& id) -> ordered_json {
        for (const ordered_json& o : first["objects"])
            if (o.value("id", "") == id) return o;
        return {};
    };

    editor::SceneDocument doc;
    std::string error;
    // A short start that shows the layout to follow: small arrays and records on one line.
    const std::string start = "{\n  \"physics\": " + editor::JsonText::Format(first["physics"], "  ", {}, true) +
                              ",\n  \"objects\": [\n  ]\n}\n";
    if (!doc.LoadText(start, out, error)) {
        std::fprintf(stderr, "build_level2: %s\n", error.c_str());
        return 1;
    }
    bool ok = true;
    for (const char* id : {"camera", "sun", "sky"}) ok &= !doc.Place(root(id)).empty();

    // The scenery, each stretch moved to its new place, listed in the order the path meets it.
    const std::string level = doc.Place({{"id", "level"}, {"name", "Level"}});
    const ordered_json pieces = root("level")["children"];
    for (const Stretch* stretch : {&kTruck, &kJumps, &kPit})
        for (const ordered_json& piece : pieces) {
            const std::string id = piece.value("id", "");
            if (StretchOf(id) != stretch) continue;  // another stretch's, or a wall that closed an end
            const std::string at = doc.Place(piece, level);
            engine::Vector3 p = doc.LocalPosition(at);
            ok &= Check(!at.empty() && doc.Move(at, {p.x + stretch->dx, p.y, p.z}), doc);
        }
    // The ground the truck stretch starts on also ends the pit stretch, long enough for the
    // last pair of guards, up to the end wall.
    for (const ordered_json& piece : pieces)
        if (piece.value("id", "") == "returnGround") {
            ordered_json copy = piece;
            copy["id"] = "finishGround", copy["name"] = "Finish Ground";
            const std::string finish = doc.Place(copy, level);
            const engine::Vector3 p = doc.LocalPosition(finish);
            const float west = p.x + kPit.dx - doc.LocalScale(finish).x / 2, east = kLastGuardsX + 12.f;
            ok &= Check(!finish.empty() && doc.Move(finish, {(west + east) / 2, p.y, p.z}) &&
                            doc.Scale(finish, {east - west, 10, 4}),
                        doc);
        }
    // New walls at both ends of the rearranged line.
    for (auto [id, name, x] :
         {std::tuple{"westWall", "West Wall", -12.5f}, std::tuple{"endWall", "End Wall", kLastGuardsX + 10.f}}) {
        const std::string wall = doc.Place({{"prefab", "prefabs/blocks/wall.json"}, {"id", id}, {"name", name}}, level);
        ok &= Check(!wall.empty() && doc.Move(wall, {x, 0, 0}) && doc.Scale(wall, {1, 14, 4}), doc);
    }

    // Play starts at once: no menu in this scene, so the game controller's tree is active.
    ordered_json controller = root("gameController");
    controller.erase("active");
    ordered_json children = controller["children"];
    controller["children"] = ordered_json::array();
    const std::string game = doc.Place(controller);
    // Checkpoints are numbered in the order they are met.
    std::string text = children.dump();
    auto swap = [&](const std::string& from, const std::string& to) {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    };
    swap("checkPoint0", "@b"), swap("checkPoint1", "@c"), swap("checkPoint2", "@a");
    swap("start0", "@B"), swap("start1", "@C"), swap("start2", "@A");
    swap("@a", "checkPoint0"), swap("@b", "checkPoint1"), swap("@c", "checkPoint2");
    swap("@A", "start0"), swap("@B", "start1"), swap("@C", "start2");
    children = ordered_json::parse(text);
    // Listed in the order they are met: the manager, the checkpoints by number, the rest.
    std::stable_sort(children.begin(), children.end(), [](const ordered_json& a, const ordered_json& b) {
        auto rank = [](const ordered_json& o) {
            const std::string id = o.value("id", "");
            if (id == "checkPointManager") return 0;
            if (id.starts_with("checkPoint")) return 1 + (id.back() - '0');
            return 4;
        };
        return rank(a) < rank(b);
    });
    const std::map<std::string, std::string> original = {{"checkPoint0", "checkPoint2"}, {"checkPoint1", "checkPoint0"},
                                                         {"checkPoint2", "checkPoint1"}, {"start0", "start2"},
                                                         {"start1", "start0"}, {"start2", "start1"}};
    for (ordered_json child : children) {
        std::string id = child.value("id", "");
        if (id == "checkPointManager") {
            ordered_json starts = child["children"];
            child["children"] = ordered_json::array();
            const std::string manager = doc.Place(child, game);
            for (int i = 0; i < 3; ++i) {
                for (const ordered_json& s : starts)
                    if (s["id"] == "start" + std::to_string(i)) {
                        const std::string at = doc.Place(s, manager);
                        engine::Vector3 p = doc.LocalPosition(at);
                        ok &= Check(!at.empty() && doc.Move(at, {p.x + StretchOf(original.at(s["id"]))->dx, p.y, p.z}), doc);
                    }
            }
            ok &= Check(doc.SetField(manager, "CheckPointManager", 0, "checkPoint_Pos",
                                     ordered_json::array({{{"ref", "start0"}}, {{"ref", "start1"}}, {{"ref", "start2"}}})),
                        doc);
            continue;
        }
        const std::string at = doc.Place(child, game);
        ok &= Check(!at.empty(), doc);
        if (original.count(id)) {
            const int n = id.back() - '0';
            ok &= Check(doc.SetField(at, "CheckPointTrigger", 0, "CheckPoint", n), doc);
            ok &= Check(doc.SetKey(at, "name", "CheckPoint " + std::to_string(n)), doc);
            ok &= Check(doc.SetField(at, "Note", 0, "Text",
                                     "Checkpoint " + std::to_string(n) +
                                         ": saves the game; play goes on, this scene has no menu or level-complete panel."),
                        doc);
            id = original.at(id);
        }
        if (const Stretch* s = StretchOf(id)) {
            engine::Vector3 p = doc.LocalPosition(at);
            ok &= Check(doc.Move(at, {p.x + s->dx, p.y, p.z}), doc);
        }
    }
    // Enemies are numbered in the order they are met, so a resume kills only the ones behind.
    const std::tuple<const char*, int, const char*> enemies[] = {
        {"ambusher", 1, "Ambusher (number 1): released when the player leaves the safe zone after the truck."},
        {"slopeGuard", 2, "Guard (number 2) at the foot of the slope: beat it before the ledge."},
        {"loneEnemy", 3, "Lone enemy (number 3): single attacks while running, then a three-step combo standing still."},
        {"guardA", 4, "Guard (number 4) of the pair on the platform."},
        {"guardB", 5, "Guard (number 5) of the pair on the platform."},
        {"lastGuardA", 6, "Guard (number 6) of the last pair: past the last checkpoint, in front of the end wall."},
        {"lastGuardB", 7, "Guard (number 7) of the last pair, behind number 6."}};
    ordered_json guard;  // the first level's lone enemy, as a model
    const ordered_json firstChildren = root("gameController")["children"];
    for (const ordered_json& o : firstChildren)
        if (o.value("id", "") == "loneEnemy") guard = o;
    for (auto [id, x, y] : {std::tuple{"slopeGuard", 131.f, 0.f}, std::tuple{"lastGuardA", kLastGuardsX, 0.f},
                            std::tuple{"lastGuardB", kLastGuardsX + 4, 0.f}}) {
        guard["id"] = id;
        const std::string at = doc.Place(guard, game);
        ok &= Check(!at.empty() && doc.Move(at, {x, y, 0}), doc);
    }
    for (const auto& [id, number, note] : enemies) {
        const std::string at = doc.FindId(id);
        ok &= Check(doc.SetField(at, "AIController", 0, "EnemyNumber", number), doc);
        ok &= Check(doc.SetField(at, "Note", 0, "Text", note), doc);
    }
    // Resuming after the truck stretch or after the tower, the ambusher is behind the player.
    ok &= Check(doc.SetField(doc.FindId("checkPointManager"), "CheckPointManager", 0, "checkPointEnemy",
                             ordered_json::array({0, 1, 1})),
                doc);

    // The block the second jump reaches stands a unit higher.
    const std::string high = doc.FindId("doubleJumpBlock");
    const engine::Vector3 hp = doc.LocalPosition(high);
    ok &= Check(doc.Move(high, {hp.x, hp.y + 1.f, hp.z}), doc);

    // The ledge to catch stands half a unit higher, its edge with it.
    const std::string ledge = doc.FindId("ledgeBlock"), edge = doc.FindId("ledgeEdge");
    const engine::Vector3 ls = doc.LocalScale(ledge), ep = doc.LocalPosition(edge);
    ok &= Check(doc.Scale(ledge, {ls.x, ls.y + 0.5f, ls.z}) && doc.Move(edge, {ep.x, ep.y + 0.5f, ep.z}), doc);

    // The shuttle rests half as long at each end: less time to step on and off.
    const std::string shuttle = doc.FindId("shuttle");
    ok &= Check(doc.SetField(shuttle, "Cycle", 0, "HomePauseDuration", 0.75) &&
                    doc.SetField(shuttle, "Cycle", 0, "OutPauseDuration", 0.75) &&
                    doc.SetField(shuttle, "Note", 0, "Text",
                                 "Cycling platform: shuttles over the pit, resting only 0.75 s at each end."),
                doc);

    // A longer bed of spikes than the first level's: the jump over it has less room at both ends.
    const std::string spikes = doc.FindId("spikes");
    const engine::Vector3 p = doc.LocalPosition(spikes);
    ok &= Check(doc.Move(spikes, {p.x + 0.3f, p.y, p.z}) &&
                    doc.SetField(spikes, "BoxCollider", 0, "size", ordered_json::array({2, 0.6, 4})) &&
                    doc.Scale(spikes + "/children/0", {2, 0.3f, 3}) &&
                    doc.SetField(spikes, "Note", 0, "Text", "Death volume: a bed of spikes two long; jump over it."),
                doc);

    // The hills behind the level, and the play screen: health bars, the key counter and the
    // on-screen controls, shown from the start; the menu, its panels and the pause and save
    // buttons that go with them stay in the first level.
    ok &= Check(!doc.Place(root("backdrop")).empty(), doc);
    ordered_json canvas = root("canvas");
    ordered_json play = canvas["children"][0];
    canvas["children"] = ordered_json::array();
    const std::string screen = doc.Place(canvas);
    ordered_json controls = play["children"];
    play["children"] = ordered_json::array();
    const std::string hud = doc.Place(play, screen);
    for (const ordered_json& widget : controls) {
        const std::string id = widget.value("id", "");
        if (id == "pauseButton" || id == "saveButton" || id == "checkPointSaved" || id == "fader") continue;
        ok &= Check(!doc.Place(widget, hud).empty(), doc);
    }
    ok &= Check(doc.SetField(hud, "CanvasGroup", 0, "alpha", 1) &&
                    doc.SetField(hud, "CanvasGroup", 0, "blocksRaycasts", true),
                doc);

    if (!ok) return 1;
    if (!doc.Save(error)) {
        std::fprintf(stderr, "build_level2: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
