#include "platform/KeyWatcher.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace quillet;

TEST(KeyWatcher, KeysymsMapToVirtualKeys) {
    const struct {
        unsigned long keysym;
        unsigned vk;
    } rows[] = {
        {XK_space, 0x20},     {XK_a, 'A'},        {XK_z, 'Z'},         {XK_Q, 'Q'},
        {XK_0, '0'},          {XK_9, '9'},        {XK_Return, 0x0D},   {XK_Escape, 0x1B},
        {XK_BackSpace, 0x08}, {XK_Tab, 0x09},     {XK_Left, 0x25},     {XK_Down, 0x28},
        {XK_Prior, 0x21},     {XK_Next, 0x22},    {XK_Home, 0x24},     {XK_Delete, 0x2E},
        {XK_F1, 0x70},        {XK_F10, 0x79},     {XK_F12, 0x7B},      {XK_KP_0, 0x60},
        {XK_KP_9, 0x69},      {XK_Shift_L, 0x10}, {XK_Shift_R, 0x10},  {XK_Control_R, 0x11},
        {XK_Alt_L, 0x12},     {XK_Alt_R, 0x12},   {XK_Meta_L, 0x12},   {XK_Super_L, 0x5B},
        {XK_comma, 0xBC},     {XK_VoidSymbol, 0}, {XK_Mode_switch, 0}, {XK_kana_A, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(VirtualKeyOfKeysym(r.keysym), r.vk) << std::hex << r.keysym;
}

TEST(KeyWatcher, AltHeldOrF10IsASystemKey) {
    EXPECT_FALSE(IsSystemKeyPress(VK_SPACE, false));
    EXPECT_TRUE(IsSystemKeyPress(VK_SPACE, true));
    EXPECT_TRUE(IsSystemKeyPress(VK_F10, false));
    EXPECT_FALSE(IsSystemKeyPress('A', false));
}

// The last key pressed repeats until it is let go; letting go of another key
// does not stop it, pressing another one does.
TEST(KeyWatcher, OnlyTheLastKeyPressedRepeats) {
    KeyRepeat r;
    EXPECT_EQ(r.Repeating(), 0u);
    r.Press(65, true);
    EXPECT_EQ(r.Repeating(), 65u);
    r.Release(50);
    EXPECT_EQ(r.Repeating(), 65u);
    r.Press(38, true);
    EXPECT_EQ(r.Repeating(), 38u);
    r.Release(65);
    EXPECT_EQ(r.Repeating(), 38u);
    r.Press(50, false); // a key that does not repeat stops the repeat too
    EXPECT_EQ(r.Repeating(), 0u);
    r.Press(65, true);
    r.Release(65);
    EXPECT_EQ(r.Repeating(), 0u);
}

// Without an X display of the program's own nothing is watched.
TEST(KeyWatcher, NothingInstalledOffscreen) {
    EXPECT_EQ(TKeyWatcher::Install([](unsigned, unsigned) {}), nullptr);
}
