#pragma once
// ScriptGuard: keeps level scripts that set themselves off from running away.
//
// Every run of a script's commands has a generation. A run set off by nothing a script did
// (the player entering a volume) is generation 0. A run set off from inside another run's
// commands (a "Die" a command sent, through any chain of handlers) is one generation deeper
// than that run, and so is a run set off by, or on, an object that a run's Clone made. A
// death script that kills its own object, or an enter script that clones its own volume,
// therefore climbs one generation per round. A run past kMaxGeneration, or beyond
// kMaxRunsPerFrame runs in one frame, is not started. Clone may make kMaxCopiesPerFrame copies
// a frame from runs of generation 0, and half as many for each generation after that, so a
// chain of copies setting off copies (each one entering every volume already there) dies out
// within a few dozen objects. One error names the script.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

class Executable;

class ScriptGuard : public engine::SceneModule {
public:
    static constexpr int kMaxGeneration = 8;
    static constexpr int kMaxRunsPerFrame = 100;
    static constexpr int kMaxCopiesPerFrame = 32;

    explicit ScriptGuard(engine::Scene& scene) : SceneModule(scene) {}

    // The generation a run of `script` with `other` gets, or -1 when it must not start (the
    // refusal has been reported).
    int Admit(const Executable& script, engine::GameObject* other);
    // Whether the run performing now may make another copy this frame (Clone); the refusal
    // is reported, naming the script's object.
    bool AdmitCopy(const engine::GameObject& scriptObject);
    // Records that `copy` was made by the run performing now.
    void MarkCopy(const engine::GameObject& copy);

    // While one exists, commands are performed for a run of `generation`.
    class Performing {
    public:
        explicit Performing(int generation);
        ~Performing();
        Performing(const Performing&) = delete;
        Performing& operator=(const Performing&) = delete;

    private:
        int _previous;
    };
    // The generation of the run performing commands now, or -1 outside any run.
    static int current();

    void OnEndOfFrame() override {
        _runsThisFrame = 0;
        for (int& n : _copiesThisFrame) n = 0;
        _reportedThisFrame = false;
    }
    void OnSceneCleared() override;

private:
    // The generation recorded for the object or the nearest of its ancestors; 0 for none.
    int generationOf(const engine::GameObject* object) const;
    // Logs the first refusal of a frame, once per script kind and object path.
    void report(const std::string& what, const std::string& why);

    struct IdHash {
        size_t operator()(engine::ObjectId id) const {
            return std::hash<uint64_t>{}((uint64_t{id.index} << 32) | id.generation);  // size_t is 32 bits on WebAssembly
        }
    };
    std::unordered_map<engine::ObjectId, int, IdHash> _copies;  // roots of copies scripts made
    std::unordered_set<std::string> _reported;  // what was already reported (copies share a path)
    size_t _pruneAt = 1024;
    int _runsThisFrame = 0;
    int _copiesThisFrame[kMaxGeneration + 2] = {};  // by generation of the copying run
    bool _reportedThisFrame = false;
};
