// A steady-state evaluation of the character (two layers, full rig) allocates nothing.
// Counted by the program-wide allocation counter.
#include "tests/animation/animation_fixture.h"
#include "tests/support/alloc_counter.h"

namespace engine::test {
namespace {

// One frame of a character that runs, jumps, attacks and gets hit in turn.
void Drive(Animator& a, int frame) {
    const float dt = 1.0f / 60;
    int phase = (frame / 40) % 6;
    a.SetBool("IsGrounded", phase != 2);
    a.SetBool("IsJumping", phase == 1);
    a.SetFloat("Walk", phase == 0 || phase == 3 ? 1.0f : 0.0f, 0.05f, dt);
    a.SetFloat("JumpLeg", phase == 1 ? 1.0f : -1.0f);
    a.SetBool("IsHangingOnRope", phase == 5);
    a.SetBool("IsRopeClimbing", phase == 5 && frame % 40 > 20);
    a.SetFloat("Climb", 1);
    a.SetBool("WasJustHit", phase == 4 && frame % 40 == 5);
    if (frame % 40 == 10 && phase == 3) a.SetTrigger("Attack");
    if (frame % 40 == 10 && phase == 0) a.SetTrigger("StartCombo");
    a.Advance(dt);
}

TEST_F(AnimationTest, SteadyStateEvaluationAllocatesNothing) {
    GameObject& g = scene->CreateGameObject("Hero");
    Animator& a = g.AddComponent<Animator>();
    ASSERT_TRUE(a.SetController("animation/character.json"));
    for (int f = 0; f < 480; ++f) Drive(a, f);  // every state once: buffers reach their size

    alloc::Scope counted;
    for (int f = 480; f < 960; ++f) Drive(a, f);
    EXPECT_EQ(counted.allocations(), 0u);
    EXPECT_GT(glm::length(a.DeltaPosition()) + a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
}

}  // namespace
}  // namespace engine::test
