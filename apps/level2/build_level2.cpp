// Builds the second level with the editor's document commands and saves it the way the editor
// does, so the file reads like one a person made in the editor:
//   build_level2 ASSETS_DIR
// The level takes the pieces of the first level and puts its three stretches in a new order:
// the shuttle, spikes, truck and ambush come first, then the jumps, wall jumps and the tower,
// then the ledge, crate and switch, the bend with the rope pit, the enemies and the key and door.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <map>
#include <nlohmann/json.hpp>

#include "src/editor/scene_document.h"

using nlohmann::ordered_json;

namespace {

struct Stretch {
    float dx;                      // how far the stretch's pieces move along the first line
    std::set<std::string> pieces;  // ids of the first level's pieces in it
};

// The first stretch starts where the first level's last one did; each following stretch starts
// where the player comes to rest after the previous one.
const Stretch kTruck{-160.f,
                     {"returnGround", "shuttleFloor", "shuttle", "fallVolume", "spikeGround", "spikes", "truckEnter",
                      "shelterShelf", "shelter", "ambushZone", "truckExit", "truckRoad", "endGround",
                      "checkPoint2", "ambusher", "start2"}};
const Stretch kJumps{75.f,
                     {"startGround", "jumpStep", "doubleJumpBlock", "shaftGround", "overhang", "tower", "steepSlope", "checkPoint0",
                      "start0"}};
const Stretch kPit{75.f,
                   {"ledgeBlock", "ledgeEdge", "crate", "switchPlate", "gate", "turnRight", "bendGround",
                    "turnLeft", "ropeStart", "ropeStep", "ropePitFloor", "pitRope", "pitDeath", "arenaGround",
                    "guardPlatform", "key", "door", "doorLock", "turnBack", "bendBackGround", "turnOn", "checkPoint1",
                    "loneEnemy", "guardA", "guardB", "start1"}};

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
    if (argc != 2) {
        std::fprintf(stderr, "usage: build_level2 ASSETS_DIR\n");
        return 2;
    }
    const std::string assets = argv[1];
    ordered_json first = ordered_json::parse(std::ifstream(assets + "/scenes/game.json"));
    auto root = [&](const std::string& id) -> ordered_json {
        for (const ordered_json& o : first["objects"])
            if (o.value("id", "") == id) return o;
        return {};
    };

    editor::SceneDocument doc;
    std::string error;
    ordered_json start = {{"physics", first["physics"]}, {"objects", ordered_json::array()}};
    if (!doc.LoadText(start.dump(2) + "\n", assets + "/scenes/level2.json", error)) {
        std::fprintf(stderr, "build_level2: %s\n", error.c_str());
        return 1;
    }
    bool ok = true;
    for (const char* id : {"camera", "sun", "sky"}) ok &= !doc.Place(root(id)).empty();

    // The scenery, each stretch moved to its new place.
    const std::string level = doc.Place({{"id", "level"}, {"name", "Level"}});
    const ordered_json pieces = root("level")["children"];
    for (const ordered_json& piece : pieces) {
        const std::string id = piece.value("id", "");
        const Stretch* s = StretchOf(id);
        if (!s) continue;  // the walls that closed the first level's ends
        const std::string at = doc.Place(piece, level);
        engine::Vector3 p = doc.LocalPosition(at);
        ok &= Check(!at.empty() && doc.Move(at, {p.x + s->dx, p.y, p.z}), doc);
        if (id == "returnGround") {
            // The ground the first level's last stretch starts on also ends the pit stretch.
            const std::string finish = doc.Duplicate(at, {kPit.dx - kTruck.dx, 0, 0});
            ok &= Check(!finish.empty() && doc.SetKey(finish, "name", "Finish Ground"), doc);
        }
    }
    // New walls at both ends of the rearranged line.
    for (auto [id, name, x] : {std::tuple{"westWall", "West Wall", -12.5f}, std::tuple{"endWall", "End Wall", 166.5f + kPit.dx}}) {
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
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    };
    swap("checkPoint0", "@b"), swap("checkPoint1", "@c"), swap("checkPoint2", "@a");
    swap("start0", "@B"), swap("start1", "@C"), swap("start2", "@A");
    swap("@a", "checkPoint0"), swap("@b", "checkPoint1"), swap("@c", "checkPoint2");
    swap("@A", "start0"), swap("@B", "start1"), swap("@C", "start2");
    children = ordered_json::parse(text);
    const std::map<std::string, std::string> original = {{"checkPoint0", "checkPoint2"}, {"checkPoint1", "checkPoint0"},
                                                         {"checkPoint2", "checkPoint1"}, {"start0", "start2"},
                                                         {"start1", "start0"}, {"start2", "start1"}};
    for (ordered_json child : children) {
        std::string id = child.value("id", "");
        if (id == "player") {
            // The first level's on-screen panels are not part of this scene.
            for (auto it = child["components"].begin(); it != child["components"].end();) {
                if ((*it)["type"] == "DeathDim") it = child["components"].erase(it);
                else {
                    it->erase("ActionUI");
                    ++it;
                }
            }
        }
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
            id = original.at(id);
        }
        if (const Stretch* s = StretchOf(id)) {
            engine::Vector3 p = doc.LocalPosition(at);
            ok &= Check(doc.Move(at, {p.x + s->dx, p.y, p.z}), doc);
        }
    }
    if (!ok) return 1;
    if (!doc.Save(error)) {
        std::fprintf(stderr, "build_level2: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
