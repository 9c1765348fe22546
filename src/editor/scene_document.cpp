/*
 * Edits a scene file as JSON, with undo, and writes it back. Objects are addressed by JSON
 * pointer, such as "/objects/0/children/2", and a path holds only until an insert or erase shifts
 * the elements around it. A command reads `_doc`, builds one or more edits that carry the value
 * before and after, and hands them to Run, which applies them and records them for Undo and Redo.
 * Values equal to what the prefab or the engine's defaults give are mostly left out, so the file
 * keeps what a person would write. `_text` holds the last parsed text and `_doc` the edited value.
 */
#include "src/editor/scene_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "engine/assets/assets.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/component.h"
#include "engine/core/reflection.h"
#include "engine/core/serialize.h"

namespace editor {

using engine::Vector3;
using Pointer = Json::json_pointer;

namespace {

// The order a person writes an object's keys in; a new key goes before the first later one.
const char* kKeyOrder[] = {"prefab", "id", "name", "tag", "layer", "active", "position", "rotation", "scale",
                           "components", "children"};

// Position in kKeyOrder: "prefab" is 0, "position" 6, "children" 10. A key not in the list gets 11
// and so sorts behind the known ones.
int KeyRank(const std::string& key) {
    for (size_t i = 0; i < std::size(kKeyOrder); ++i)
        if (key == kKeyOrder[i]) return static_cast<int>(i);
    return static_cast<int>(std::size(kKeyOrder));
}

// Floats are widened and then normalised, so 0.1f is stored as 0.1 and 2.0f as 2. Without this a
// value would differ from the same one typed in the file, and the checks for "nothing changed"
// would miss it.
Json VectorJson(const Vector3& v) {
    Json j = Json::array({static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
    JsonText::NormaliseNumbers(j);
    return j;
}

// All or nothing: an array of another length, or one member that is not a number, gives the whole
// fallback.
Vector3 JsonVector(const Json& j, const Vector3& fallback) {
    if (!j.is_array() || j.size() != 3) return fallback;
    for (const auto& v : j)
        if (!v.is_number()) return fallback;
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// The array a path's element lives in, and its index.
bool SplitElement(const std::string& path, std::string& array, size_t& index) {
    // "/objects/0/children/2" gives "/objects/0/children" and 2. A path whose last part is not a
    // plain number is refused, because it names a member and not an element.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return false;
    array = path.substr(0, slash);
    const std::string last = path.substr(slash + 1);
    if (last.find_first_not_of("0123456789") != std::string::npos) return false;
    index = std::stoul(last);
    return true;
}

// Ids of the object and every object written below it.
void CollectIds(const Json& object, std::vector<std::string>& out) {
    if (!object.is_object()) return;
    if (object.contains("id") && object["id"].is_string()) out.push_back(object["id"].get<std::string>());
    if (object.contains("children") && object["children"].is_array())
        for (const auto& c : object["children"]) CollectIds(c, out);
}

bool NamesId(const std::string& ref, const std::string& id) {
    // The character after the id must be a slash: "crate" is named by "crate" and "crate/lid", but
    // not by "crate2".
    return ref == id || (ref.size() > id.size() && ref.compare(0, id.size(), id) == 0 && ref[id.size()] == '/');
}

// The first {"ref": ...} inside `value` that names one of `ids`.
const Json* FindRef(const Json& value, const std::vector<std::string>& ids) {
    // Depth first, testing an object before its members. The result points into `value`, so it is
    // good only while that stays unchanged.
    if (value.is_object()) {
        if (value.contains("ref") && value["ref"].is_string())
            for (const std::string& id : ids)
                if (NamesId(value["ref"].get<std::string>(), id)) return &value;
        for (const auto& v : value)
            if (const Json* f = FindRef(v, ids)) return f;
    } else if (value.is_array()) {
        for (const auto& v : value)
            if (const Json* f = FindRef(v, ids)) return f;
    }
    return nullptr;
}

void RenameRefs(Json& value, const std::map<std::string, std::string>& renamed) {
    if (value.is_object()) {
        if (value.contains("ref") && value["ref"].is_string()) {
            std::string ref = value["ref"].get<std::string>();
            for (const auto& [from, to] : renamed)
                if (NamesId(ref, from)) {
                    // Only the leading id is replaced: with crate renamed to crate2, "crate/lid"
                    // becomes "crate2/lid".
                    value["ref"] = to + ref.substr(from.size());
                    break;
                }
        }
        for (auto& v : value) RenameRefs(v, renamed);
    } else if (value.is_array()) {
        for (auto& v : value) RenameRefs(v, renamed);
    }
}

// The designer fields of a component type at their defaults, as a scene file writes them.
const Json& TypeDefaults(const std::string& typeName) {
    // Building a component just to read its defaults is done once per type name. A name without a
    // registered type is cached as an empty object, which has no fields to find.
    static std::map<std::string, Json> cache;
    auto it = cache.find(typeName);
    if (it != cache.end()) return it->second;
    Json out = Json::object();
    const engine::TypeInfo* t = engine::TypeRegistry::Get().Find(typeName);
    if (t && t->create) {
        std::unique_ptr<engine::Component> c(t->create());
        // Dumped and parsed again to turn the engine's JSON into the ordered kind used here, then
        // normalised so that defaults compare equal to numbers from the file.
        out = Json::parse(engine::WriteFields(*t, c.get(), engine::WriteContext{false}).dump());
        JsonText::NormaliseNumbers(out);
    }
    return cache.emplace(typeName, std::move(out)).first->second;
}

// "a.b" gives "a" and "b", and a field without a dot gives one part. Even an empty field gives one
// (empty) part, so callers may read `parts[0]`.
std::vector<std::string> SplitField(const std::string& field) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = field.find('.', start);
        parts.push_back(field.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Follows object members only. Null means a step was missing or led into something that is not an
// object; an empty `parts` gives `j` itself.
const Json* Dig(const Json& j, const std::vector<std::string>& parts) {
    const Json* at = &j;
    for (const std::string& p : parts) {
        if (!at->is_object() || !at->contains(p)) return nullptr;
        at = &(*at)[p];
    }
    return at;
}

// `value` without the members that equal `base`'s (records keep only what they change).
Json Difference(const Json& value, const Json& base) {
    // Only objects are taken apart; an array or a number that differs is kept whole. The value {a:
    // 1, b: 2} over the base {a: 1, b: 3} leaves {b: 2}.
    if (!value.is_object() || !base.is_object()) return value;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (base.contains(it.key()) && base[it.key()] == it.value()) continue;
        out[it.key()] = base.contains(it.key()) ? Difference(it.value(), base[it.key()]) : it.value();
    }
    return out;
}

// Writes `value` into `existing`, keeping the members the file had and adding the ones that
// now differ from `base`.
Json Merge(const Json& existing, const Json& value, const Json& base) {
    // With {x: 1} in the file, the value {x: 2, y: 0, z: 5} and a base of zeros, the result is {x:
    // 2, z: 5}: x was written and is updated, y equals the base and stays out, z is added. A
    // written member stays even when its new value equals the base.
    if (!existing.is_object() || !value.is_object()) return value;
    Json out = existing;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const Json baseMember = base.is_object() && base.contains(it.key()) ? base[it.key()] : Json();
        if (out.contains(it.key())) out[it.key()] = Merge(out[it.key()], it.value(), baseMember);
        else if (it.value() != baseMember) out[it.key()] = Difference(it.value(), baseMember);
    }
    return out;
}

}  // namespace

// Returns false so that a command can end with `return Fail(...)`; those that return a path call
// it and return an empty string.
bool SceneDocument::Fail(const std::string& message) {
    _error = message;
    return false;
}

bool SceneDocument::Load(const std::string& path, std::string& error) {
    auto resolved = engine::Assets::Resolve(path);
    if (!resolved) {
        error = path + ": file does not exist";
        return false;
    }
    auto text = engine::Assets::ReadText(*resolved, &error);
    if (!text) {
        error = path + ": " + error;
        return false;
    }
    if (!LoadText(std::move(*text), path, error)) return false;
    // LoadText has set `_file` to the path as given; the resolved one has to replace it
    // afterwards, since Save writes to `_file`.
    _file = *resolved;
    return true;
}

bool SceneDocument::LoadText(std::string text, const std::string& path, std::string& error) {
    // Parsed into a local first: on a syntax error or a top level that is not an object, the
    // document and its history stay as they were.
    JsonText parsed;
    if (!parsed.Parse(std::move(text), error)) {
        error = path + ": " + error;
        return false;
    }
    if (!parsed.value().is_object()) {
        error = path + ": expected a JSON object with \"objects\"";
        return false;
    }
    _text = std::move(parsed);
    _doc = _text.value();
    _path = path;
    _file = path;
    // Recorded edits hold paths and values of the old document and would not fit the new one. The
    // prefab cache goes too, so prefabs are read afresh after a load.
    _undo.clear();
    _redo.clear();
    _savedAt = 0;
    _prefabs.clear();
    return true;
}

bool SceneDocument::Reload(std::string& error) {
    // Copied because LoadText overwrites `_file` with the path as given; the copy puts the
    // resolved file back.
    std::string file = _file;
    auto text = engine::Assets::ReadText(file, &error);
    if (!text) {
        error = _path + ": " + error;
        return false;
    }
    std::string path = _path;
    if (!LoadText(std::move(*text), path, error)) return false;
    _file = file;
    return true;
}

bool SceneDocument::Save(std::string& error) {
    const std::string text = Text();
    // Written beside the file, flushed to the disk, then renamed over it: a crash leaves the
    // old file or the new one, never half of one.
    const std::string tmp = _file + ".saving";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    // A write may take only part of the bytes, so the loop goes on from `done`. An interrupted
    // call is repeated; any other error, or a write of nothing, ends the loop as a failure.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // The descriptor is closed even after a failed write, and an error reported by close counts as
    // a failed save, as the data may not have reached the file.
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (!ok) {
        error = _file + ": cannot write the file";
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::filesystem::rename(tmp, _file, ec);
    if (ec) {
        error = _file + ": cannot replace the file: " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    const std::string folder = std::filesystem::path(_file).parent_path().string();
    // The rename is a change to the folder, so the folder is flushed as well to make it last
    // through a crash. The new file is already in place by then, so a failure here does not fail
    // the save.
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    std::string parseError;
    // The text just written becomes the original that later edits are compared with. The undo
    // stack is kept, since its paths and values still fit the same document.
    if (_text.Parse(text, parseError)) _doc = _text.value();
    _savedAt = currentRevision();
    return true;
}

bool SceneDocument::Build(engine::Scene& scene, std::string& error,
                          std::vector<std::pair<std::string, engine::GameObject*>>* objects) const {
    // Built from Text() and not from the file on disk, so unsaved edits are part of the scene.
    // `_path` is passed along as the name of the text.
    engine::LoadResult r = engine::SceneLoader::LoadSceneText(scene, Text(), _path);
    if (!r) {
        error = r.error;
        return false;
    }
    if (objects) *objects = std::move(r.sourceObjects);
    return true;
}

// --- history ---------------------------------------------------------------------------------

void SceneDocument::ApplyEdit(const Edit& e, bool forward) {
    // An edit's path is meant for the document as it is at that moment, so edits must be applied
    // in their order, and undone in reverse. An empty pointer stands for the whole document, which
    // Place uses to add "objects".
    const Pointer ptr(e.pointer);
    Edit::Op op = e.op;
    // Going back, an insert becomes an erase and an erase becomes an insert of `before`. A set
    // keeps its kind and just takes the other value.
    if (!forward && op != Edit::Set) op = op == Edit::Insert ? Edit::Erase : Edit::Insert;
    if (op == Edit::Set) {
        _doc[ptr] = forward ? e.after : e.before;
        return;
    }
    std::string array;
    size_t index = 0;
    SplitElement(e.pointer, array, index);
    Json& list = _doc[Pointer(array)];
    // An index equal to the list's size is allowed and appends.
    if (op == Edit::Insert) list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), forward ? e.after : e.before);
    else list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

void SceneDocument::BeginBatch(const std::string& name) {
    // Batches do not nest: a second begin is ignored, so the first EndBatch closes the batch for
    // both.
    if (_batching) return;
    _batching = true;
    _batch = Command{name, {}};
}

void SceneDocument::EndBatch() {
    if (!_batching) return;
    _batching = false;
    // A batch in which nothing changed leaves no undo step and keeps the redo stack.
    if (_batch.edits.empty()) return;
    Command c = std::move(_batch);
    _batch = {};
    // Already applied: only recorded.
    c.revision = _nextRevision++;
    _undo.push_back(std::move(c));
    if (_undo.size() > kUndoLimit) _undo.erase(_undo.begin());
    _redo.clear();
}

bool SceneDocument::Run(Command command) {
    // Applied before it is recorded, in batches too, so a later command in the same batch sees the
    // result of the earlier ones. Pointers from Find must not be used after this, as the edit may
    // move or replace what they point to.
    for (const Edit& e : command.edits) ApplyEdit(e, true);
    _error.clear();
    if (_batching) {
        for (Edit& e : command.edits) _batch.edits.push_back(std::move(e));
        return true;
    }
    // Commands with the same merge key, such as the steps of one drag, become one undo step.
    // Merging keeps the revision of the step it joins, so a step that was saved is not extended:
    // the new edits would otherwise carry the number recorded in `_savedAt`. After an undo the
    // redo stack is not empty, and a new step starts.
    if (!_mergeKey.empty() && !_undo.empty() && _redo.empty() && _undo.back().mergeKey == _mergeKey &&
        _undo.back().revision != _savedAt) {
        for (Edit& e : command.edits) _undo.back().edits.push_back(std::move(e));
        return true;
    }
    command.mergeKey = _mergeKey;
    command.revision = _nextRevision++;
    _undo.push_back(std::move(command));
    if (_undo.size() > kUndoLimit) _undo.erase(_undo.begin());
    _redo.clear();
    _error.clear();
    return true;
}

bool SceneDocument::Undo() {
    if (_undo.empty()) return Fail("nothing to undo");
    Command c = std::move(_undo.back());
    _undo.pop_back();
    // In reverse, because each path counts on the edits before it: Group's insert has to be taken
    // out before the erased members go back to their places.
    for (auto it = c.edits.rbegin(); it != c.edits.rend(); ++it) ApplyEdit(*it, false);
    _redo.push_back(std::move(c));
    return true;
}

bool SceneDocument::Redo() {
    if (_redo.empty()) return Fail("nothing to redo");
    Command c = std::move(_redo.back());
    _redo.pop_back();
    for (const Edit& e : c.edits) ApplyEdit(e, true);
    _undo.push_back(std::move(c));
    return true;
}

// --- lookups ---------------------------------------------------------------------------------

const Json* SceneDocument::Find(const std::string& object) const {
    // The empty pointer would be the whole document, which is not an object of the scene. A
    // malformed pointer makes the library throw, and that counts as not found.
    if (object.empty() || object[0] != '/') return nullptr;
    try {
        const Pointer ptr(object);
        if (!_doc.contains(ptr)) return nullptr;
        const Json& j = _doc.at(ptr);
        return j.is_object() ? &j : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::vector<std::string> SceneDocument::Objects() const {
    std::vector<std::string> out;
    std::vector<std::pair<std::string, const Json*>> stack;
    auto pushChildren = [&](const std::string& array, const Json& list) {
        if (!list.is_array()) return;
        // Pushed last to first, so that they come off the stack in file order. The result is depth
        // first with a parent before its children: "/objects/0", "/objects/0/children/0",
        // "/objects/1". Elements that are not objects are skipped but still count in the index.
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].is_object()) stack.emplace_back(array + "/" + std::to_string(i), &list[i]);
    };
    if (_doc.contains("objects")) pushChildren("/objects", _doc["objects"]);
    while (!stack.empty()) {
        auto [path, j] = stack.back();
        stack.pop_back();
        out.push_back(path);
        if (j->contains("children")) pushChildren(path + "/children", (*j)["children"]);
    }
    return out;
}

std::string SceneDocument::FindId(const std::string& id) const {
    // Looks at the ids written in this document; those inside prefab files are not seen. If an id
    // is written twice, the first in file order is found.
    for (const std::string& p : Objects()) {
        const Json* j = Find(p);
        if (j->contains("id") && (*j)["id"] == id) return p;
    }
    return {};
}

std::set<std::string> SceneDocument::UsedIds() const {
    std::set<std::string> used;
    for (const std::string& p : Objects()) {
        const Json* j = Find(p);
        if (j->contains("id") && (*j)["id"].is_string()) used.insert((*j)["id"].get<std::string>());
    }
    return used;
}

std::string SceneDocument::Unique(const std::string& wanted, const std::set<std::string>& used) {
    std::string base = wanted.empty() ? "object" : wanted;
    if (!used.count(base)) return base;
    // "crate" goes on as "crate2", "start0" as "start1".
    size_t digits = base.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(base[digits - 1]))) --digits;
    int n = 2;
    // A trailing number is counted on from: "door07" splits into "door" and 7 and goes on as
    // "door8". With nine digits or more the number could come too near the range of int, so it is
    // dropped and counting starts at 2.
    if (digits < base.size() && base.size() - digits < 9) n = std::stoi(base.substr(digits)) + 1;
    base.resize(digits);
    for (;; ++n)
        if (std::string id = base + std::to_string(n); !used.count(id)) return id;
}

std::string SceneDocument::FreshId(const std::string& wanted) const { return Unique(wanted, UsedIds()); }

std::string SceneDocument::ParentOf(const std::string& object) {
    // The last "/children/" is the one that counts: "/objects/0/children/1/children/2" gives
    // "/objects/0/children/1". A top-level object has no parent and gives an empty string.
    const size_t at = object.rfind("/children/");
    return at == std::string::npos ? std::string() : object.substr(0, at);
}

const Json& SceneDocument::PrefabRoot(const Json& object) const {
    static const Json kEmpty = Json::object();
    if (!object.contains("prefab") || !object["prefab"].is_string()) return kEmpty;
    const std::string rel = object["prefab"].get<std::string>();
    auto it = _prefabs.find(rel);
    if (it != _prefabs.end()) return it->second;
    // A prefab that cannot be resolved, read or parsed is cached as an empty object, so it adds no
    // keys and is not tried again until the next load.
    Json root = Json::object();
    std::string error;
    const std::string folder = std::filesystem::path(_file).parent_path().string();
    if (auto resolved = engine::Assets::ResolveConfined(rel, _file, {folder.empty() ? "." : folder}, error))
        if (auto text = engine::Assets::ReadText(*resolved)) {
            try {
                Json j = Json::parse(*text);
                if (j.is_object()) root = std::move(j);
            } catch (const std::exception&) {
            }
        }
    return _prefabs.emplace(rel, std::move(root)).first->second;
}

Json SceneDocument::BaseKey(const Json& object, const std::string& key) const {
    // What the key is worth when the object does not write it: the prefab's value first, then the
    // default. Keys without a default, such as "name", give null, which no string equals.
    const Json& prefab = PrefabRoot(object);
    if (prefab.contains(key)) {
        Json v = prefab[key];
        JsonText::NormaliseNumbers(v);
        return v;
    }
    if (key == "position" || key == "rotation") return Json::array({0, 0, 0});
    if (key == "scale") return Json::array({1, 1, 1});
    if (key == "active") return true;
    if (key == "layer") return 0;
    if (key == "tag") return "Untagged";
    return Json();
}

Vector3 SceneDocument::VectorKey(const std::string& object, const char* key, const Vector3& fallback) const {
    const Json* j = Find(object);
    if (!j) return fallback;
    // The object's own key wins over the prefab's, and the prefab's over the default. A malformed
    // vector gives `fallback`, not the next in line.
    if (j->contains(key)) return JsonVector((*j)[key], fallback);
    return JsonVector(BaseKey(*j, key), fallback);
}

Vector3 SceneDocument::LocalPosition(const std::string& object) const { return VectorKey(object, "position", {0, 0, 0}); }
Vector3 SceneDocument::LocalEuler(const std::string& object) const { return VectorKey(object, "rotation", {0, 0, 0}); }
Vector3 SceneDocument::LocalScale(const std::string& object) const { return VectorKey(object, "scale", {1, 1, 1}); }

// --- commands --------------------------------------------------------------------------------

Json SceneDocument::WithKey(const Json& object, const std::string& key, const Json* value) {
    // Rebuilds the object to control the key order. A key already there is replaced where it
    // stands, a null `value` leaves it out, and a new key goes before the first one of higher
    // rank: "rotation" (7) added to name (2), position (6), children (10) lands before "children".
    Json out = Json::object();
    bool placed = object.contains(key);
    const int rank = KeyRank(key);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!placed && KeyRank(it.key()) > rank) {
            if (value) out[key] = *value;
            placed = true;
        }
        if (it.key() == key) {
            if (value) out[key] = *value;
        } else {
            out[it.key()] = it.value();
        }
    }
    if (!placed && value) out[key] = *value;
    return out;
}

bool SceneDocument::SetTransformKey(const std::string& object, const char* name, const char* key, const Vector3& value,
                                    const Vector3&) {
    const Json* j = Find(object);
    if (!j) return Fail("no object at " + object);
    const Json v = VectorJson(value);
    const bool instance = j->contains("prefab");
    const Json base = BaseKey(*j, key);
    Json after;
    if (j->contains(key)) {
        // Setting what is already there succeeds without an undo step.
        if ((*j)[key] == v) return true;
        // An instance drops a key that equals its prefab's, so it follows the prefab again. A
        // plain object keeps a key once written, even at its default: a scale set back to 1, 1, 1
        // stays in the file.
        after = instance && v == base ? WithKey(*j, key, nullptr) : WithKey(*j, key, &v);
    } else {
        if (v == base) return true;
        after = WithKey(*j, key, &v);
    }
    return Run({name, {{Edit::Set, object, *j, std::move(after)}}});
}

bool SceneDocument::Move(const std::string& object, const Vector3& p) {
    return SetTransformKey(object, "Move", "position", p, {0, 0, 0});
}
bool SceneDocument::Rotate(const std::string& object, const Vector3& e) {
    return SetTransformKey(object, "Rotate", "rotation", e, {0, 0, 0});
}
bool SceneDocument::Scale(const std::string& object, const Vector3& s) {
    return SetTransformKey(object, "Scale", "scale", s, {1, 1, 1});
}

bool SceneDocument::SetKey(const std::string& object, const std::string& key, const Json& value) {
    const Json* j = Find(object);
    if (!j) return Fail("no object at " + object);
    if (key != "name" && key != "tag" && key != "layer" && key != "active" && key != "id")
        return Fail(key + ": not an object key that can be set (name, tag, layer, active, id)");
    if (key == "id") {
        if (!value.is_string() || value.get<std::string>().empty()) return Fail("id: expected a non-empty string");
        std::string other = FindId(value.get<std::string>());
        // Setting an object's own id again is not a clash, so the object itself is left out of the
        // check.
        if (!other.empty() && other != object) return Fail("id: '" + value.get<std::string>() + "' is taken");
    }
    const bool instance = j->contains("prefab");
    Json after;
    if (j->contains(key)) {
        if ((*j)[key] == value) return true;
        // An id that is written stays written, even when the prefab has the same: FindId and
        // UsedIds look only at ids in this document.
        after = instance && value == BaseKey(*j, key) && key != "id" ? WithKey(*j, key, nullptr) : WithKey(*j, key, &value);
    } else {
        if (value == BaseKey(*j, key)) return true;
        after = WithKey(*j, key, &value);
    }
    return Run({"Set " + key, {{Edit::Set, object, *j, std::move(after)}}});
}

// Works out what the field is worth without an override, finds or creates the component's entry,
// edits a copy of it and records the whole object as one edit. `nth` counts components of the same
// type from 0, and `field` may reach into records with dots. Up to Run nothing in `_doc` changes,
// so each early return leaves the document alone.
bool SceneDocument::SetField(const std::string& object, const std::string& type, int nth, const std::string& field,
                             Json value) {
    const Json* j = Find(object);
    if (!j) return Fail("no object at " + object);
    const engine::TypeInfo* info = engine::TypeRegistry::Get().Find(type);
    if (!info || !info->isInstance) return Fail("unknown component type '" + type + "'");
    const std::vector<std::string> parts = SplitField(field);
    const Json& defaults = TypeDefaults(type);
    if (!defaults.contains(parts[0])) return Fail(type + "." + parts[0] + ": no such designer field");
    JsonText::NormaliseNumbers(value);
    const bool instance = j->contains("prefab");

    // The component as the prefab gives it, if the instance's prefab has one of this kind.
    const Json* prefabEntry = nullptr;
    if (instance) {
        const Json& root = PrefabRoot(*j);
        // `k` goes up only on entries of this type, so with `nth` 1 the second one matches,
        // whatever other components lie between.
        int k = 0;
        if (root.contains("components") && root["components"].is_array())
            for (const auto& c : root["components"])
                if (c.is_object() && c.value("type", std::string()) == type && k++ == nth) {
                    prefabEntry = &c;
                    break;
                }
    }
    const Json* baseTop = prefabEntry && prefabEntry->contains(parts[0]) ? &(*prefabEntry)[parts[0]] : &defaults[parts[0]];
    Json base = *baseTop;
    JsonText::NormaliseNumbers(base);
    if (parts.size() > 1) {
        const Json* b = Dig(base, std::vector<std::string>(parts.begin() + 1, parts.end()));
        base = b ? *b : Json();
    }

    Json comps = j->contains("components") ? (*j)["components"] : Json::array();
    // If the search fails, `k` is left at the number of entries of this type that the object
    // writes; the placeholders below start from it.
    int found = -1, k = 0;
    for (size_t i = 0; i < comps.size(); ++i)
        if (comps[i].is_object() && comps[i].value("type", std::string()) == type && k++ == nth) {
            found = static_cast<int>(i);
            break;
        }
    if (found < 0 && !prefabEntry) return Fail(j->value("name", object) + " has no " + type + (nth ? " #" + std::to_string(nth) : ""));
    // The component comes from the prefab and has no entry here yet. For `nth` 2 with one entry
    // written, `k` is 1 and two entries are added; the last is the one edited, and the one before
    // it only holds the place.
    if (found < 0) {
        if (value == base) return true;
        // Entries match the prefab's components by kind and count: earlier ones come first.
        for (; k <= nth; ++k) comps.push_back(Json{{"type", type}});
        found = static_cast<int>(comps.size()) - 1;
    }
    Json entry = comps[static_cast<size_t>(found)];
    // Walk to the record holding the field, creating the records on the way.
    std::vector<Json*> chain{&entry};
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        Json& at = *chain.back();
        if (!at.contains(parts[i]) || !at[parts[i]].is_object()) at[parts[i]] = Json::object();
        chain.push_back(&at[parts[i]]);
    }
    Json& holder = *chain.back();
    const std::string& leaf = parts.back();
    // A top-level field of a plain object's component stays written even at its default. Overrides
    // in an instance and members of records are removed when they match the base.
    const bool removable = instance || parts.size() > 1;
    if (holder.contains(leaf) && holder[leaf] == value) return true;
    if (value == base && removable) {
        holder.erase(leaf);
        // Records left empty go too.
        for (size_t i = chain.size() - 1; i > 0; --i)
            if (chain[i]->empty()) chain[i - 1]->erase(parts[i - 1]);
    } else if (holder.contains(leaf)) {
        holder[leaf] = Merge(holder[leaf], value, base);
    } else {
        holder[leaf] = Difference(value, base);
    }
    comps[static_cast<size_t>(found)] = entry;
    // An override of the prefab's component that no longer changes anything is dropped, with
    // the placeholders before it.
    auto typeOnly = [&](const Json& c) { return c.is_object() && c.size() == 1 && c.value("type", std::string()) == type; };
    // Entries match by count, so only those at the end can go: removing one from the middle would
    // shift later overrides onto other components.
    if (instance && prefabEntry && static_cast<size_t>(found) + 1 == comps.size() && typeOnly(comps.back()))
        while (!comps.empty() && typeOnly(comps.back())) comps.erase(comps.end() - 1);
    Json after = comps.empty() && instance ? WithKey(*j, "components", nullptr) : WithKey(*j, "components", &comps);
    // The walk may have created empty records and removed them again; if nothing is left of that,
    // no undo step is made.
    if (after == *j) return true;
    return Run({"Set " + type + "." + field, {{Edit::Set, object, *j, std::move(after)}}});
}

std::string SceneDocument::Place(Json object, const std::string& parent) {
    if (!object.is_object()) {
        Fail("an object must be a JSON object");
        return {};
    }
    JsonText::NormaliseNumbers(object);
    if (parent.empty()) {
        if (!_doc.contains("objects")) {
            // An insert needs an existing list, so the first object is placed by setting the whole
            // document, and the first child below by setting its parent.
            Json after = _doc;
            after["objects"] = Json::array({object});
            Run({"Place", {{Edit::Set, "", _doc, std::move(after)}}});
            return "/objects/0";
        }
        // The index one past the last element: ApplyEdit appends there, and the same path is where
        // the new object is found afterwards.
        const std::string path = "/objects/" + std::to_string(_doc["objects"].size());
        Run({"Place", {{Edit::Insert, path, Json(), std::move(object)}}});
        return path;
    }
    const Json* p = Find(parent);
    if (!p) {
        Fail("no object at " + parent);
        return {};
    }
    if (!p->contains("children")) {
        const Json children = Json::array({object});
        Run({"Place", {{Edit::Set, parent, *p, WithKey(*p, "children", &children)}}});
        return parent + "/children/0";
    }
    const std::string path = parent + "/children/" + std::to_string((*p)["children"].size());
    Run({"Place", {{Edit::Insert, path, Json(), std::move(object)}}});
    return path;
}

std::string SceneDocument::PlacePrefab(const std::string& prefab, const Vector3& position, const std::string& parent,
                                       const std::string& name) {
    Json object = Json::object();
    object["prefab"] = prefab;
    // "prefabs/crate.json" gives the id "crate", or "crate2" if that is taken.
    object["id"] = FreshId(std::filesystem::path(prefab).stem().string());
    if (!name.empty()) object["name"] = name;
    const Json pos = VectorJson(position);
    // Compared with the prefab's own position, which needs "prefab" set first. A place the prefab
    // already gives is not written.
    if (pos != BaseKey(object, "position")) object["position"] = pos;
    return Place(std::move(object), parent);
}

Json SceneDocument::Freshened(Json copy) const {
    std::vector<std::string> ids;
    CollectIds(copy, ids);
    std::map<std::string, std::string> renamed;
    std::set<std::string> used = UsedIds();
    for (const std::string& id : ids) {
        std::string fresh = Unique(id, used);
        // Added at once, so that a later id of the copy cannot get the same new name.
        used.insert(fresh);
        renamed[id] = fresh;
    }
    std::vector<Json*> stack{&copy};
    while (!stack.empty()) {
        Json* o = stack.back();
        stack.pop_back();
        if (o->contains("id") && (*o)["id"].is_string()) (*o)["id"] = renamed[(*o)["id"].get<std::string>()];
        if (o->contains("children") && (*o)["children"].is_array())
            for (auto& c : (*o)["children"]) stack.push_back(&c);
    }
    // Only ids inside the copy are renamed, so references among its own objects follow the copy,
    // while those to objects outside still name the same ones.
    RenameRefs(copy, renamed);
    return copy;
}

std::string SceneDocument::PlaceTemplate(Json object, const std::string& parent) {
    if (!object.is_object()) {
        Fail("an object must be a JSON object");
        return {};
    }
    return Place(Freshened(std::move(object)), parent);
}

std::string SceneDocument::Duplicate(const std::string& object, const Vector3& offset) {
    const Json* j = Find(object);
    std::string array;
    size_t index = 0;
    if (!j || !SplitElement(object, array, index)) {
        Fail("no object at " + object);
        return {};
    }
    Json copy = Freshened(*j);
    if (offset.x != 0 || offset.y != 0 || offset.z != 0) {
        // The offset is added to the position in effect, which may come from the prefab, and the
        // sum is written into the copy. Without an offset the copy writes just what the original
        // did.
        const Vector3 p = LocalPosition(object) + offset;
        const Json v = VectorJson(p);
        copy = WithKey(copy, "position", &v);
    }
    // Right behind the original: the copy of "/objects/2" is "/objects/3", and paths of later
    // siblings go up by one.
    const std::string path = array + "/" + std::to_string(index + 1);
    Run({"Duplicate", {{Edit::Insert, path, Json(), std::move(copy)}}});
    return path;
}

bool SceneDocument::Delete(const std::string& object) {
    const Json* j = Find(object);
    std::string array;
    size_t index = 0;
    if (!j || !SplitElement(object, array, index)) return Fail("no object at " + object);
    std::vector<std::string> ids;
    CollectIds(*j, ids);
    if (!ids.empty())
        for (const std::string& p : Objects()) {
            // Objects that go along with the deletion may refer to each other. The added slash
            // keeps "/objects/10" from counting as part of "/objects/1".
            if (p == object || p.rfind(object + "/", 0) == 0) continue;
            const Json* other = Find(p);
            if (!other->contains("components")) continue;
            if (const Json* ref = FindRef((*other)["components"], ids))
                return Fail(other->value("name", other->value("id", p)) + " refers to '" + (*ref)["ref"].get<std::string>() +
                            "'; change that reference first");
        }
    // The erase carries the whole subtree as `before`, which is what Undo puts back.
    return Run({"Delete", {{Edit::Erase, object, *j, Json()}}});
}

std::string SceneDocument::Group(const std::vector<std::string>& objects, const std::string& name) {
    if (objects.empty()) {
        Fail("nothing to group");
        return {};
    }
    std::string array;
    std::vector<size_t> indices;
    for (const std::string& o : objects) {
        std::string a;
        size_t i = 0;
        if (!Find(o) || !SplitElement(o, a, i)) {
            Fail("no object at " + o);
            return {};
        }
        // One parent for all: the group takes their place in a single list, and as it has no
        // transform keys of its own, the members' local positions keep their meaning.
        if (!array.empty() && a != array) {
            Fail("only objects with the same parent can be grouped");
            return {};
        }
        array = a;
        indices.push_back(i);
    }
    std::sort(indices.begin(), indices.end());
    // Sorted and without repeats, so the members keep their file order in the group and an object
    // named twice is moved once.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    Command c{"Group", {}};
    Json group = Json::object();
    group["name"] = name.empty() ? "Group" : name;
    group["children"] = Json::array();
    for (size_t i : indices) group["children"].push_back(_doc.at(Pointer(array + "/" + std::to_string(i))));
    // Erased from the highest index down, so the lower ones stay right. Grouping 1 and 3 erases 3,
    // then 1, and inserts the group at 1, which still fits as nothing before it was removed. The
    // members are read before Run changes the list.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        const std::string p = array + "/" + std::to_string(*it);
        c.edits.push_back({Edit::Erase, p, _doc.at(Pointer(p)), Json()});
    }
    const std::string path = array + "/" + std::to_string(indices.front());
    c.edits.push_back({Edit::Insert, path, Json(), std::move(group)});
    Run(std::move(c));
    return path;
}

}  // namespace editor
