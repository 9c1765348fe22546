#pragma once
// The level editor's model: a scene file as its author wrote it, changed by commands, each
// one undo step. Objects are named by where the file holds them, a JSON pointer such as
// "/objects/4/children/2" (the path changes when objects before it are added or removed).
//
// The file stays the person's: a prefab instance keeps only what differs from its prefab (a
// value set back to the prefab's is dropped again), ids are kept, new keys go where a person
// would put them, and saving reuses the text of everything that did not change (JsonText),
// so loading and saving without edits gives the same bytes and moving one object along one
// axis changes one line.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "src/editor/json_text.h"

namespace engine {
class Scene;
class GameObject;
}  // namespace engine

namespace editor {

class SceneDocument {
public:
    static constexpr size_t kUndoLimit = 1000;

    // Reads a scene file (an asset path or a file). False with `error` set when it cannot be
    // read or is not JSON.
    bool Load(const std::string& path, std::string& error);
    // Scene text named `path` (tests; Save writes to `path`).
    bool LoadText(std::string text, const std::string& path, std::string& error);
    // Replaces the document with the file's current text (it changed on disk); the history
    // is dropped because its steps refer to the old text.
    bool Reload(std::string& error);

    const Json& json() const { return _doc; }
    const std::string& path() const { return _path; }
    const std::string& file() const { return _file; }  // where it is read and saved
    // The text Save would write.
    std::string Text() const { return _text.Write(_doc); }
    // Writes the file (through a temporary file and a rename); the saved text becomes the
    // new original, and the document is clean.
    bool Save(std::string& error);
    bool dirty() const { return _savedAt != currentRevision(); }
    // Names the state: changes with every step run, undone or redone.
    size_t revision() const { return currentRevision(); }

    // Builds the document into `scene`, replacing its objects; on success `objects` maps the
    // file's objects to the built ones. A document that does not load leaves the scene as
    // it was and returns the error.
    bool Build(engine::Scene& scene, std::string& error,
               std::vector<std::pair<std::string, engine::GameObject*>>* objects = nullptr) const;

    // --- commands: false (or "") with error() set when refused --------------------------
    // Adds an object (as written in a scene file) under `parent` ("" for the root), at its end.
    // Returns its path.
    std::string Place(Json object, const std::string& parent = "");
    // Place for a template (a palette piece): every id in it is made fresh, and its references
    // to its own objects follow.
    std::string PlaceTemplate(Json object, const std::string& parent = "");
    // An instance of a prefab file at a local position, with a fresh id.
    std::string PlacePrefab(const std::string& prefab, const engine::Vector3& position, const std::string& parent = "",
                            const std::string& name = "");
    bool Move(const std::string& object, const engine::Vector3& localPosition);
    bool Rotate(const std::string& object, const engine::Vector3& localEuler);
    bool Scale(const std::string& object, const engine::Vector3& localScale);
    // An object key other than the transform: "name", "tag", "layer", "active".
    bool SetKey(const std::string& object, const std::string& key, const Json& value);
    // A field of the `nth` component of `type` on the object (records nest: "Borders.Left").
    bool SetField(const std::string& object, const std::string& type, int nth, const std::string& field, Json value);
    // A copy with fresh ids (references inside the copy follow it), placed after the original
    // and moved by `offset`. Returns the copy's path.
    std::string Duplicate(const std::string& object, const engine::Vector3& offset = {});
    // Refused while another object refers to it or to something inside it.
    bool Delete(const std::string& object);
    // Puts sibling objects into a new child object `name` at their place; returns its path.
    std::string Group(const std::vector<std::string>& objects, const std::string& name);

    // Commands run between BeginBatch and EndBatch are one undo step named `name` (moving a
    // selection of several objects, say). Batches do not nest.
    void BeginBatch(const std::string& name);
    void EndBatch();
    // While set, a command run right after another with the same key joins its undo step
    // (the steps of one drag of a value in the inspector). Empty: no joining.
    void SetMergeKey(std::string key) { _mergeKey = std::move(key); }

    bool Undo();
    bool Redo();
    size_t undoCount() const { return _undo.size(); }
    size_t redoCount() const { return _redo.size(); }
    const std::string& error() const { return _error; }
    // The name of the step Undo would take back ("Move", "Place", ...).
    std::string undoName() const { return _undo.empty() ? std::string() : _undo.back().name; }

    // --- lookups ---------------------------------------------------------------------------
    const Json* Find(const std::string& object) const;
    // Every object's path, parents before children.
    std::vector<std::string> Objects() const;
    // The path of the object with this id ("" if none).
    std::string FindId(const std::string& id) const;
    // The local transform the object loads with (its prefab's where the file says nothing).
    engine::Vector3 LocalPosition(const std::string& object) const;
    engine::Vector3 LocalEuler(const std::string& object) const;
    engine::Vector3 LocalScale(const std::string& object) const;
    // The path of the object that holds `object` ("" for a root object).
    static std::string ParentOf(const std::string& object);
    // An id no object of the file uses, from `base` ("crate", "crate2", ...).
    std::string FreshId(const std::string& base) const;

private:
    struct Edit {
        enum Op { Set, Insert, Erase } op = Set;
        std::string pointer;  // Set: the value; Insert/Erase: the array element
        Json before, after;
    };
    struct Command {
        Command(std::string n = {}, std::vector<Edit> e = {}) : name(std::move(n)), edits(std::move(e)) {}
        std::string name;
        std::vector<Edit> edits;
        size_t revision = 0;
        std::string mergeKey;
    };

    bool Fail(const std::string& message);
    bool Run(Command command);
    void ApplyEdit(const Edit& e, bool forward);
    size_t currentRevision() const { return _undo.empty() ? 0 : _undo.back().revision; }
    bool SetTransformKey(const std::string& object, const char* name, const char* key, const engine::Vector3& value,
                         const engine::Vector3& fallback);
    // The object with `key` set to `value` (or removed), new keys in their usual place.
    // The object with fresh ids for itself and the objects below it; references inside it to
    // those objects follow.
    Json Freshened(Json object) const;
    std::set<std::string> UsedIds() const;
    static std::string Unique(const std::string& wanted, const std::set<std::string>& used);
    static Json WithKey(const Json& object, const std::string& key, const Json* value);
    // The prefab file's root object ({} when not an instance or unreadable).
    const Json& PrefabRoot(const Json& object) const;
    // The value the object would have for `key` without writing it.
    Json BaseKey(const Json& object, const std::string& key) const;
    engine::Vector3 VectorKey(const std::string& object, const char* key, const engine::Vector3& fallback) const;

    JsonText _text;
    Json _doc;
    std::string _path, _file;
    std::vector<Command> _undo, _redo;
    size_t _nextRevision = 1;
    size_t _savedAt = 0;
    std::string _error;
    std::string _mergeKey;
    bool _batching = false;
    Command _batch;
    mutable std::map<std::string, Json> _prefabs;  // prefab roots by path as written
};

}  // namespace editor
