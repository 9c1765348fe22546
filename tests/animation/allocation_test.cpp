// A steady-state evaluation of the character (two layers, full rig) allocates nothing.
// Counting replaces the global operator new, which the sanitizer builds keep for themselves.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/animation/animation_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define ANIMATION_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ANIMATION_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef ANIMATION_COUNT_ALLOCATIONS
#define ANIMATION_COUNT_ALLOCATIONS 1
#endif

#if ANIMATION_COUNT_ALLOCATIONS
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace engine::test {
namespace {

#if ANIMATION_COUNT_ALLOCATIONS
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
#endif

TEST_F(AnimationTest, SteadyStateEvaluationAllocatesNothing) {
#if !ANIMATION_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    GameObject& g = scene->CreateGameObject("Hero");
    Animator& a = g.AddComponent<Animator>();
    ASSERT_TRUE(a.SetController("animation/character.json"));
    for (int f = 0; f < 480; ++f) Drive(a, f);  // every state once: buffers reach their size

    g_allocations = 0;
    g_counting = true;
    for (int f = 480; f < 960; ++f) Drive(a, f);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_GT(glm::length(a.DeltaPosition()) + a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
#endif
}

}  // namespace
}  // namespace engine::test
