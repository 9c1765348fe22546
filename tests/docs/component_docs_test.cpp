// Every component a designer can place says what it is for, and every field it can set what it does, so
// the component reference and --types never list a bare name.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/core/reflection.h"

namespace {

TEST(ComponentReference, EveryPlaceableTypeAndFieldHasADescription) {
    std::vector<std::string> missing;
    for (const engine::TypeInfo* type : engine::TypeRegistry::Get().All()) {
        if (!type->create || type->hidden) continue;  // abstract bases, GameObject, Transform
        if (type->doc.empty()) missing.push_back(type->name);
        for (const engine::FieldInfo& f : type->fields)
            if (f.designer && f.doc.empty()) missing.push_back(type->name + "." + f.name);
    }
    std::string list;
    for (const std::string& m : missing) list += " " + m;
    EXPECT_TRUE(missing.empty()) << "no description (add one beside the registration):" << list;
}

}  // namespace
