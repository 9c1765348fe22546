// GLM comes first on purpose: the vector types must not depend on what a file includes first.
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "engine/math/math.h"

template <class V> constexpr bool kHasColourNames = requires(V v) { v.r; };

TEST(MathConfig, VectorTypesAreTheSameWhateverIsIncludedFirst) {
    EXPECT_FALSE(kHasColourNames<glm::vec3>) << "GLM was configured without GLM_FORCE_XYZW_ONLY in this file";
    EXPECT_EQ(sizeof(engine::Vector3), 3 * sizeof(float));
}
