/*
 * Limits how far script runs can cascade. Admit picks a generation for a run or refuses it, and a
 * Performing object publishes that number in g_current while the run's commands execute, where
 * nested Admit, AdmitCopy and MarkCopy calls read it. MarkCopy also stores the depth against the
 * new object, so a copy that sets off a script after the run has ended still counts as deeper.
 */
#include "src/scripting/script_guard.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "src/scripting/executable.h"

namespace {
int g_current = -1;  // main thread only, like every script

std::string Describe(const Executable& script) {
    return std::string(script.typeName()) + " on '" + script.gameObject().path() + "'";
}
}  // namespace

// Runs nest, so the outer value is restored rather than -1: after a generation 1 run inside a
// generation 0 run, g_current is 0 again.
ScriptGuard::Performing::Performing(int generation) : _previous(g_current) { g_current = generation; }
ScriptGuard::Performing::~Performing() { g_current = _previous; }
int ScriptGuard::current() { return g_current; }

int ScriptGuard::generationOf(const engine::GameObject* object) const {
    if (_copies.empty()) return 0;
    // Scenes are at most a few hundred levels deep (the loader refuses deeper ones).
    for (int depth = 0; object && depth < 1024; ++depth) {
        auto it = _copies.find(object->id());
        if (it != _copies.end()) return it->second;
        const engine::Transform* parent = object->transform().parent();
        object = parent ? &parent->gameObject() : nullptr;
    }
    return 0;
}

int ScriptGuard::Admit(const Executable& script, engine::GameObject* other) {
    int generation = std::max(generationOf(&script.gameObject()), generationOf(other));
    if (g_current >= 0) generation = std::max(generation, g_current + 1);
    // With g_current at 8 a nested run would get 9, and is refused before it counts against the
    // frame's runs.
    if (generation > kMaxGeneration) {
        report(Describe(script), "set off through more than " + std::to_string(kMaxGeneration) +
                           " rounds of scripts setting off scripts (does it set itself off?)");
        return -1;
    }
    if (++_runsThisFrame > kMaxRunsPerFrame) {
        report(Describe(script), "more than " + std::to_string(kMaxRunsPerFrame) + " script runs in one frame");
        return -1;
    }
    return generation;
}

bool ScriptGuard::AdmitCopy(const engine::GameObject& scriptObject) {
    const int generation = std::clamp(g_current, 0, kMaxGeneration + 1);
    // The shift gives 32, 16, 8, 4, 2, 1 for generations 0 to 5 and 0 from 6 on, so deeper runs
    // cannot copy at all.
    const int allowed = kMaxCopiesPerFrame >> std::min(generation, 30);
    if (++_copiesThisFrame[generation] <= allowed) return true;
    std::string why = "more than " + std::to_string(allowed) + " copies in one frame";
    if (generation) why += " after " + std::to_string(generation) + " rounds of scripts setting off scripts";
    report("Clone from '" + scriptObject.path() + "'", why);
    return false;
}

void ScriptGuard::MarkCopy(const engine::GameObject& copy) {
    if (_copies.size() >= _pruneAt) {
        // Forget copies that are gone; the table never holds many more than live copies.
        std::erase_if(_copies, [](const auto& e) { return engine::detail::ResolveObject(e.first) == nullptr; });
        _pruneAt = std::max<size_t>(1024, _copies.size() * 2);
    }
    _copies[copy.id()] = std::max(g_current, 0) + 1;
}

void ScriptGuard::report(const std::string& what, const std::string& why) {
    // The frame flag is tested first, so a refusal it silences is not recorded and can still be
    // logged in a later frame.
    if (_reportedThisFrame || !_reported.insert(what).second) return;
    _reportedThisFrame = true;
    engine::Log::Error(what, ": ", why, "; not run");
}

void ScriptGuard::OnSceneCleared() {
    _copies.clear();
    _reported.clear();
    _pruneAt = 1024;
    _runsThisFrame = 0;
    for (int& n : _copiesThisFrame) n = 0;
    _reportedThisFrame = false;
}
