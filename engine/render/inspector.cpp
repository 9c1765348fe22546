/*
 * Draws a debug window in immediate mode: everything is laid out anew in each visible frame from
 * the live objects, and edits go straight back to them. Draw fills two panes in order. DrawTree
 * walks the hierarchy and stores a click in _selected, then DrawObject shows that selection, so a
 * new choice appears in the same frame. Component fields are drawn through reflection: DrawValue
 * picks a widget by value kind and recurses through DrawFields for records. The "changed" result
 * travels back up to DrawObject, which reports it through onEdit.
 */
#include "engine/render/inspector.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/event_list.h"
#include "engine/core/game_object.h"
#include "engine/core/reflection.h"
#include "engine/core/scene.h"

namespace engine {
namespace {

// Component's own "enabled" field: drawn as the header's checkbox, through SetEnabled, so
// that OnEnable and OnDisable run.
bool IsEnabledField(const FieldInfo* f) {
    // The match is by address, not by name, so it relies on Component registering "enabled" as its
    // first field and on AllFields handing out pointers to that same FieldInfo.
    const TypeInfo* base = TypeOf<Component>();
    return base && !base->fields.empty() && f == &base->fields.front();
}

// Labels both plain references and event targets. A component shows its object's path plus its
// type name, null gives "none", and an object of another kind falls back to "object".
std::string RefLabel(Object* o) {
    if (!o) return "none";
    if (auto* g = dynamic_cast<GameObject*>(o)) return g->path();
    if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject().path() + " (" + c->typeName() + ")";
    return "object";
}

// Draws one value; returns whether it was edited. Read-only values are shown disabled.
bool DrawValue(const char* label, const ValueType& t, void* p, bool editable);

// The field's description as the tooltip of the item just drawn.
void DocTooltip(const std::string& doc) {
    // The text goes through "%s" so that a percent sign in a description is not read as a format
    // specifier.
    if (!doc.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", doc.c_str());
}

// Draws the fields of a nested record. Editing needs both the enclosing value and the field itself
// to allow it, so a designer field inside a read-only record stays read-only.
bool DrawFields(const std::vector<FieldInfo>& fields, void* record, bool editable) {
    bool changed = false;
    for (const FieldInfo& f : fields) {
        // The |= always evaluates its right side. A short-circuiting || would stop drawing the
        // remaining fields in the frame where one of them changes.
        changed |= DrawValue(f.name.c_str(), *f.type, f.Get(record), editable && f.designer);
        DocTooltip(f.doc);
    }
    return changed;
}

bool DrawValue(const char* label, const ValueType& t, void* p, bool editable) {
    // The value's address is the ID scope, so equal labels on different values do not share widget
    // state.
    ImGui::PushID(p);
    if (!editable) ImGui::BeginDisabled();
    bool changed = false;
    // Cases leave by break, not return, because the matching EndDisabled and PopID come after the
    // switch.
    switch (t.kind) {
        case ValueKind::Bool: changed = ImGui::Checkbox(label, static_cast<bool*>(p)); break;
        case ValueKind::Int: changed = ImGui::DragScalar(label, ImGuiDataType_S32, p, 0.2f); break;
        case ValueKind::UInt: changed = ImGui::DragScalar(label, ImGuiDataType_U32, p, 0.2f); break;
        case ValueKind::Int64: changed = ImGui::DragScalar(label, ImGuiDataType_S64, p, 0.2f); break;
        case ValueKind::Float: changed = ImGui::DragFloat(label, static_cast<float*>(p), 0.02f); break;
        case ValueKind::Double: changed = ImGui::DragScalar(label, ImGuiDataType_Double, p, 0.02f); break;
        case ValueKind::String: changed = ImGui::InputText(label, static_cast<std::string*>(p)); break;
        // Vector and colour widgets get the address of the first component and write the others
        // behind it, so these types must keep their floats contiguous and in order.
        case ValueKind::Vec2: changed = ImGui::DragFloat2(label, &static_cast<Vector2*>(p)->x, 0.02f); break;
        case ValueKind::Vec3: changed = ImGui::DragFloat3(label, &static_cast<Vector3*>(p)->x, 0.02f); break;
        case ValueKind::Vec4: changed = ImGui::DragFloat4(label, &static_cast<Vector4*>(p)->x, 0.02f); break;
        case ValueKind::Quat: {
            auto* q = static_cast<Quaternion*>(p);
            // The Euler angles are derived again each frame and written back only on a drag.
            // Merely showing a rotation therefore never alters the stored quaternion through
            // repeated conversion.
            Vector3 e = math::ToEuler(*q);
            if (ImGui::DragFloat3(label, &e.x, 0.5f)) {
                *q = math::Euler(e);
                changed = true;
            }
            break;
        }
        case ValueKind::Color: changed = ImGui::ColorEdit4(label, &static_cast<Color*>(p)->r); break;
        case ValueKind::Enum: {
            int64_t v = t.enumGet(p);
            const EnumMember* cur = t.FindMember(v);
            // A value without a matching member is shown as its number, for example "7", instead
            // of being hidden or replaced.
            std::string shown = cur ? cur->name : std::to_string(v);
            if (ImGui::BeginCombo(label, shown.c_str())) {
                for (const EnumMember& m : t.members)
                    if (ImGui::Selectable(m.name.c_str(), m.value == v)) {
                        t.enumSet(p, m.value);
                        changed = true;
                    }
                ImGui::EndCombo();
            }
            break;
        }
        case ValueKind::Record:
            if (ImGui::TreeNode(label)) {
                changed = DrawFields(t.fields, p, editable);
                ImGui::TreePop();
            }
            break;
        case ValueKind::List: {
            size_t n = t.listSize(p);
            // The label alone is the node's ID and the count is only display text, so a list
            // growing from 3 to 4 elements keeps its open state.
            if (ImGui::TreeNode(label, "%s [%zu]", label, n)) {
                for (size_t i = 0; i < n; ++i) {
                    char item[32];
                    std::snprintf(item, sizeof item, "[%zu]", i);
                    // Elements are edited in place at the address from listAt; the list's length
                    // cannot be changed here.
                    changed |= DrawValue(item, *t.element, t.listAt(p, i), editable);
                }
                ImGui::TreePop();
            }
            break;
        }
        case ValueKind::Ref: ImGui::LabelText(label, "%s", RefLabel(t.refGet(p)).c_str()); break;
        case ValueKind::Event: {
            const auto* list = static_cast<const EventList*>(p);
            if (ImGui::TreeNode(label, "%s (%zu bindings)", label, list->bindings.size())) {
                for (const EventBinding& b : list->bindings)
                    ImGui::BulletText("%s . %s", RefLabel(b.target.get()).c_str(), b.method.c_str());
                ImGui::TreePop();
            }
            break;
        }
        case ValueKind::Opaque: ImGui::LabelText(label, "(not shown)"); break;
    }
    if (!editable) ImGui::EndDisabled();
    ImGui::PopID();
    return changed;
}

}  // namespace

// Draws one object and, if its node is open, its children recursively. The object's address is the
// node ID, so siblings with the same name expand independently.
void Inspector::DrawTree(GameObject& obj) {
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (obj.transform().childCount() == 0) flags |= ImGuiTreeNodeFlags_Leaf;
    if (_selected.get() == &obj) flags |= ImGuiTreeNodeFlags_Selected;
    if (!obj.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    bool open = ImGui::TreeNodeEx(&obj, flags, "%s", obj.name().c_str());
    // Popped before the children are drawn, so each child chooses its own text colour.
    if (!obj.activeInHierarchy()) ImGui::PopStyleColor();
    // A click on the arrow only opens or closes the node; a click elsewhere on the row selects the
    // object.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) _selected = &obj;
    if (open) {
        for (Transform* child : obj.transform().children()) DrawTree(child->gameObject());
        // Leaf nodes also report open and push a level, so this pop is needed for them too.
        ImGui::TreePop();
    }
}

void Inspector::DrawObject(GameObject& obj) {
    ImGui::TextUnformatted(obj.path().c_str());
    if (!obj.sceneId().empty()) ImGui::TextDisabled("id %s", obj.sceneId().c_str());
    ImGui::TextDisabled("tag %s, layer %d", obj.tag().c_str(), obj.layer());
    // Invoking an empty std::function throws, so an unset onEdit is skipped here once for all the
    // edits below.
    auto edited = [&](Component* c, const FieldInfo* f, const char* key) {
        if (onEdit) onEdit(obj, c, f, key);
    };
    bool active = obj.activeSelf();
    if (ImGui::Checkbox("active", &active)) {
        obj.SetActive(active);
        edited(nullptr, nullptr, "active");
    }

    if (ImGui::CollapsingHeader("Transform", ImGuiTreeNodeFlags_DefaultOpen)) {
        Transform& t = obj.transform();
        // Widgets work on copies, and only the one that changed goes through its setter. Dragging
        // the position does not rewrite the rotation from its Euler form.
        Vector3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
        if (ImGui::DragFloat3("position", &p.x, 0.02f)) {
            t.SetLocalPosition(p);
            edited(nullptr, nullptr, "position");
        }
        if (ImGui::DragFloat3("rotation", &e.x, 0.5f)) {
            t.SetLocalEulerAngles(e);
            edited(nullptr, nullptr, "rotation");
        }
        if (ImGui::DragFloat3("scale", &s.x, 0.02f)) {
            t.SetLocalScale(s);
            edited(nullptr, nullptr, "scale");
        }
    }

    std::vector<const FieldInfo*> fields;
    for (const auto& c : obj.components()) {
        const TypeInfo* type = c->type();
        // The skip comes before PushID, so the ID stack stays balanced.
        if (!type || type->hidden || c->_destroyedFlag()) continue;
        ImGui::PushID(c.get());
        bool open = ImGui::CollapsingHeader(type->name.c_str(), ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_AllowItemOverlap);
        // Must come before the checkbox, which would otherwise become the item the tooltip belongs
        // to.
        DocTooltip(type->doc);
        // Puts the checkbox on the header's own row at the right edge: with a content edge at 480
        // and a frame height of 20 it starts at 460. AllowItemOverlap on the header lets the
        // checkbox take clicks there.
        ImGui::SameLine(ImGui::GetContentRegionMax().x - ImGui::GetFrameHeight());
        bool enabled = c->enabled();
        if (ImGui::Checkbox("##enabled", &enabled)) {
            c->SetEnabled(enabled);
            // The vector is shared by all components in the loop and cleared before each fill.
            // This lookup exists only to give onEdit the FieldInfo of the "enabled" field.
            fields.clear();
            type->AllFields(fields);
            for (const FieldInfo* f : fields)
                if (IsEnabledField(f)) edited(c.get(), f, nullptr);
        }
        if (open) {
            fields.clear();
            type->AllFields(fields);
            for (const FieldInfo* f : fields) {
                if (IsEnabledField(f)) continue;
                // A change deep inside a record or list is reported as an edit of the top-level
                // field f, after the value has been written.
                if (DrawValue(f->name.c_str(), *f->type, f->Get(c.get()), f->designer)) edited(c.get(), f, nullptr);
                DocTooltip(f->doc);
            }
        }
        ImGui::PopID();
    }
}

void Inspector::Draw(Scene& scene) {
    if (!visible) return;
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(left, top), ImGuiCond_FirstUseEver);
    // Leaves a margin on small screens: a width of 760 on a 640 pixel display becomes 620.
    // FirstUseEver keeps a size the user has since chosen.
    ImGui::SetNextWindowSize(ImVec2(std::min(width, io.DisplaySize.x - 20), std::min(height, io.DisplaySize.y - 20)),
                             ImGuiCond_FirstUseEver);
    // The close button clears visible through the pointer. End is required even when Begin returns
    // false, as for a collapsed window.
    if (!ImGui::Begin(title.c_str(), &visible)) {
        ImGui::End();
        return;
    }
    if (!status.empty()) {
        // Wrapped to the window, which is narrower than the line on a small or portrait screen.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextDisabled("%s", status.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::BeginChild("tree", ImVec2(treeWidth, 0), true);
    for (Transform* root : scene.roots()) DrawTree(root->gameObject());
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("object", ImVec2(0, 0), true);
    if (GameObject* g = _selected.get()) DrawObject(*g);
    else ImGui::TextDisabled("Select an object in the tree.");
    ImGui::EndChild();
    ImGui::End();
}

}  // namespace engine
