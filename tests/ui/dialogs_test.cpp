// The in-game dialogs on the null graphics backend with the plain controls:
// key capture into the controller dialog's working copy, the on-screen
// keyboard's buttons, the chat line's filter, the pause menu's end button on
// and off a session, the settings sliders' accessors and labels, the slide
// and the fade, and dialogs whose template is missing.
#include "core/app.h"
#include "input/keycodes.h"
#include "net/network.h"
#include "platform/window/window.h"
#include "resources/resource.h"
#include "tests/support/fake_network.h"
#include "tests/ui/ui_fixture.h"
#include "ui/controls_dialog.h"
#include "ui/ingame_dialogs.h"
#include "world/assets/asset_registry.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

// A test name from a case's name: letters and digits, the rest '_'.
std::string CaseName(const char *name)
{
    std::string n = name;
    for (char &ch : n) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return n;
}

class Dialogs : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        BuildKeyTables(KeyLayout::English);
        strings.AddLanguage("English");
        for (const auto &[key, text] :
            std::initializer_list<std::pair<const char *, const char *>> {
                { "PauseEnd", "End Game" }, { "PauseLeave", "Leave Game" }, { "KeyTab", "Tab" },
                { "KeyUp", "Up" }, { "KeyDown", "Down" }, { "KeySpace", "Space" },
                { "KeyFPrefix", "F" }, { "CtrlPOV", "Hat" }, { "CtrlWheel", "Wheel" },
                { "CtrlWNext", "Next weapon" }, { "CtrlSteerFunc", "Steer" } }) {
            strings.SetText(strings.AddEntry(key), 0, text);
        }
        strings.SetLanguage("English");
        assets.strings = &strings;
        TheAssets = &assets;
    }
    void TearDown() override
    {
        TheAssets = nullptr;
        assets.strings = nullptr;
        UiTest::TearDown();
    }
    // A key that goes down this frame: its edge, and its character or code
    // typed to the current listener, as the input's frame gives them.
    void Press(DialogPanel &panel, int key)
    {
        input.NextFrame();
        input.SetKeyListener(&panel);
        input.InjectKey(key);
        panel.HandleInput(0);
    }
    // A click by Enter on the control: press in one frame, release in the next.
    int Click(DialogPanel &panel, int id)
    {
        Widget *w = panel.FindChild(id);
        EXPECT_NE(w, nullptr) << "no control " << id;
        if (!w) {
            return 0;
        }
        Widget::SetFocus(w);
        input.SetKeyListener(&panel);
        input.NextFrame();
        input.keyEdge[KeyCode::Enter] = 1;
        panel.HandleInput(0);
        input.NextFrame();
        input.keyEdge[KeyCode::Enter] = 2;
        panel.HandleInput(0);
        return panel.result;
    }
    static const char *TextOf(const DialogPanel &panel, int id)
    {
        const Widget *w = panel.FindChild(id);
        return !w                    ? "(none)"
            : w->kind == KindTextBox ? static_cast<const TextBox *>(w)->Value()
                                     : w->text;
    }

    StringTable strings;
    AssetRegistry assets;
};

// ---- controller configuration ----

int KeyOf(const ControlsDialog &d, ControlAction a)
{
    return d.working.keys[int(a)];
}

struct CaptureCase {
    const char *name;
    int focusField;      // the focused binding field (0: the OK button)
    int key;             // what goes down
    ControlAction owner; // the action whose field ends with the key (or none)
    int ownerKey;        // that field's key afterwards
    ControlAction other; // another action to look at
    int otherKey;        // its key afterwards
    int focusAfter;      // the focused control afterwards
};

// The defaults: Weapon Tab, Forward Up, Reverse Down, Brake B, Fire Space.
const CaptureCase CaptureCases[] = {
    // Brake (1126) shows B: B again clears it.
    { "same key clears", 1126, 'B', ControlAction::Brake, 0, ControlAction::Fire, KeyCode::Space,
        1126 },
    // B on Fire's field: Fire takes B, Brake loses it.
    { "key moves from another action", 1121, 'B', ControlAction::Fire, 'B', ControlAction::Brake, 0,
        1121 },
    // Down on Forward's field: a binding, not a focus move; Reverse loses it.
    { "down captured", 1122, KeyCode::Down, ControlAction::Forward, KeyCode::Down,
        ControlAction::Reverse, 0, 1122 },
    { "up captured", 1123, KeyCode::Up, ControlAction::Reverse, KeyCode::Up, ControlAction::Forward,
        0, 1123 },
    // Tab binds and does not move on to the next field.
    { "tab captured without moving", 1122, KeyCode::Tab, ControlAction::Forward, KeyCode::Tab,
        ControlAction::Weapon, 0, 1122 },
    { "F12 captured", 1131, KeyCode::F12, ControlAction::Hyperspace, KeyCode::F12,
        ControlAction::Forward, KeyCode::Up, 1131 },
    { "punctuation captured", 1135, '/', ControlAction::HUD, '/', ControlAction::Camera, 'V',
        1135 },
    // On OK nothing is captured: up moves to Default, down to Cancel.
    { "up moves the focus from OK", 0, KeyCode::Up, ControlAction::Forward, KeyCode::Up,
        ControlAction::Reverse, KeyCode::Down, ControlsDialog::DefaultButton },
    { "down moves the focus from OK", 0, KeyCode::Down, ControlAction::Forward, KeyCode::Up,
        ControlAction::Reverse, KeyCode::Down, ControlsDialog::Cancel },
};

class Capture : public Dialogs, public ::testing::WithParamInterface<CaptureCase> { };

TEST_P(Capture, KeysGoToTheFocusedFieldOnly)
{
    const CaptureCase &c = GetParam();
    ControlsDialog d;
    d.SetDevice(ControlsDialog::KeyboardPage);
    d.SetVisible(true);
    const ControlBindings before = PlayerBindings;
    if (c.focusField) {
        Widget::SetFocus(d.FindChild(c.focusField));
    }
    Press(d, c.key);
    EXPECT_EQ(KeyOf(d, c.owner), c.ownerKey);
    EXPECT_EQ(KeyOf(d, c.other), c.otherKey);
    ASSERT_NE(FocusedWidget, nullptr);
    EXPECT_EQ(FocusedWidget->id, c.focusAfter);
    // Only the working copy changes.
    EXPECT_EQ(std::memcmp(&before, &PlayerBindings, sizeof before), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Capture, ::testing::ValuesIn(CaptureCases),
    [](const auto &info) { return CaseName(info.param.name); });

TEST_F(Dialogs, TheKeyboardPageShowsKeyNamesInTheirFonts)
{
    ControlsDialog d;
    d.SetVisible(true);
    // Defaults: Weapon Tab, Fire Space, Forward Up, Brake B, Hyperspace F1.
    EXPECT_STREQ(TextOf(d, 1120), "Tab");
    EXPECT_STREQ(TextOf(d, 1121), "Space");
    EXPECT_STREQ(TextOf(d, 1122), "Up");
    // The US layout's unshifted character of the B key.
    EXPECT_STREQ(TextOf(d, 1126), "b");
    EXPECT_STREQ(TextOf(d, 1131), "F1");
    // Names the table lacks show "?", out-of-range values too.
    EXPECT_EQ(ControlsDialog::KeyName(KeyCode::Centre), "?");
    EXPECT_EQ(ControlsDialog::KeyName(0), "");
    EXPECT_EQ(ControlsDialog::KeyName(999), "?");
    EXPECT_EQ(ControlsDialog::KeyName(KeyCode::Escape), "?");
    EXPECT_EQ(ControlsDialog::KeyName('7'), "7");
    // F-keys and the first twelve special keys use the fixed font.
    EXPECT_TRUE(ControlsDialog::FixedFontKey(KeyCode::F10));
    EXPECT_TRUE(ControlsDialog::FixedFontKey(KeyCode::PageUp));
    EXPECT_FALSE(ControlsDialog::FixedFontKey(KeyCode::Up));
    EXPECT_FALSE(ControlsDialog::FixedFontKey(KeyCode::Space));
    EXPECT_FALSE(ControlsDialog::FixedFontKey('A'));
    // The German layout puts z on the key whose code is Y's.
    BuildKeyTables(KeyLayout::German);
    EXPECT_EQ(ControlsDialog::KeyName('Y'), "z");
}

TEST_F(Dialogs, AProfileOutOfRangeShowsQuestionMarks)
{
    ControlsDialog d;
    PlayerBindings.keys[int(ControlAction::HUD)] = 4000;
    PlayerBindings.joystickButtons[int(ControlAction::HUD)] = 300;
    PlayerBindings.wheelUsage = 7;
    d.SetVisible(true);
    EXPECT_STREQ(TextOf(d, 1135), "?");
    for (int id : { 1136, 1137, 1138 }) {
        EXPECT_FALSE(static_cast<CheckBox *>(d.FindChild(id))->on) << id;
    }
    d.SetDevice(ControlsDialog::JoystickPage);
    d.FillPage();
    EXPECT_STREQ(TextOf(d, 1135), "?");
    PlayerBindings.SetDefaults();
}

TEST_F(Dialogs, JoystickButtonsAreCapturedAndShownFromOne)
{
    ControlsDialog d;
    d.SetDevice(ControlsDialog::JoystickPage);
    d.SetVisible(true);
    Widget::SetFocus(d.FindChild(1121)); // Fire
    input.NextFrame();
    input.stickEdge[15] = 1; // stick 0, button 15 went down
    d.HandleInput(0);
    EXPECT_EQ(d.working.joystickButtons[int(ControlAction::Fire)], 15);
    EXPECT_STREQ(TextOf(d, 1121), "16");
    // Button 7 was Fire's default: pressing 6 (Weapon's) moves it here.
    input.NextFrame();
    input.stickEdge[6] = 1;
    d.HandleInput(0);
    EXPECT_EQ(d.working.joystickButtons[int(ControlAction::Fire)], 6);
    EXPECT_EQ(d.working.joystickButtons[int(ControlAction::Weapon)], 16);
    EXPECT_STREQ(TextOf(d, 1120), "");
    // The same button again: none.
    input.NextFrame();
    input.stickEdge[6] = 1;
    d.HandleInput(0);
    EXPECT_STREQ(TextOf(d, 1121), "");
    EXPECT_EQ(FocusedWidget, d.FindChild(1121));
}

TEST_F(Dialogs, DefaultOnTheJoystickPageKeepsTheKeys)
{
    ControlsDialog d;
    d.SetDevice(ControlsDialog::JoystickPage);
    d.SetVisible(true);
    d.working.keys[int(ControlAction::Fire)] = 'Q';
    d.working.joystickButtons[int(ControlAction::Fire)] = 12;
    d.working.povUsage = 0;
    EXPECT_EQ(Click(d, ControlsDialog::DefaultButton), ControlsDialog::DefaultButton);
    EXPECT_EQ(d.working.keys[int(ControlAction::Fire)], 'Q');
    EXPECT_EQ(d.working.joystickButtons[int(ControlAction::Fire)], 7);
    EXPECT_EQ(d.working.povUsage, DefaultPovUsage);
    // On the keyboard page Default restores the keys and the mouse.
    d.SetDevice(ControlsDialog::KeyboardPage);
    d.working.joystickButtons[int(ControlAction::Fire)] = 12;
    Click(d, ControlsDialog::DefaultButton);
    EXPECT_EQ(d.working.keys[int(ControlAction::Fire)], KeyCode::Space);
    EXPECT_EQ(d.working.joystickButtons[int(ControlAction::Fire)], 12);
}

TEST_F(Dialogs, RadiosSetTheUsageOfThePage)
{
    ControlsDialog d;
    d.SetDevice(ControlsDialog::JoystickPage);
    d.SetVisible(true);
    Click(d, ControlsDialog::NoUsageRadio);
    EXPECT_EQ(d.working.povUsage, 0);
    EXPECT_EQ(d.working.wheelUsage, DefaultWheelUsage);
    input.wheel = true;
    d.SetDevice(ControlsDialog::KeyboardPage);
    Click(d, ControlsDialog::SecondRadio);
    EXPECT_EQ(d.working.wheelUsage, 1);
}

TEST_F(Dialogs, CancelLeavesTheActiveBindingsByteIdentical)
{
    ControlsDialog d;
    d.SetVisible(true);
    ControlBindings before;
    std::memcpy(&before, &PlayerBindings, sizeof before);
    Widget::SetFocus(d.FindChild(1124));
    Press(d, 'Q');
    EXPECT_EQ(d.working.keys[int(ControlAction::Left)], 'Q');
    EXPECT_EQ(Click(d, ControlsDialog::Cancel), ControlsDialog::Cancel);
    EXPECT_EQ(std::memcmp(&before, &PlayerBindings, sizeof before), 0);
    // Shown again, the working copy starts from the active bindings.
    d.SetVisible(false);
    d.SetVisible(true);
    EXPECT_EQ(d.working.keys[int(ControlAction::Left)], KeyCode::Left);
    EXPECT_EQ(FocusedWidget, d.FindChild(ControlsDialog::Accept));
}

TEST_F(Dialogs, TheWheelRowNeedsAWheelAndTheHatRowDoesNot)
{
    ControlsDialog d;
    input.wheel = false;
    d.SetDevice(ControlsDialog::KeyboardPage);
    for (int id : { 1139, 1136, 1137, 1138 }) {
        EXPECT_FALSE(d.FindChild(id)->visible) << id;
    }
    d.SetDevice(ControlsDialog::JoystickPage);
    for (int id : { 1139, 1136, 1137, 1138 }) {
        EXPECT_TRUE(d.FindChild(id)->visible) << id;
    }
    EXPECT_STREQ(TextOf(d, 1139), "Hat");
    EXPECT_STREQ(TextOf(d, 1137), "Steer");
    input.wheel = true;
    d.SetDevice(ControlsDialog::KeyboardPage);
    EXPECT_TRUE(d.FindChild(1139)->visible);
    EXPECT_STREQ(TextOf(d, 1139), "Wheel");
    EXPECT_STREQ(TextOf(d, 1137), "Next weapon");
}

// ---- on-screen keyboard ----

struct KeyboardCase {
    const char *name;
    const char *before; // the text as the dialog opens
    int button;         // the control clicked
    const char *after;
};

const KeyboardCase KeyboardCases[] = {
    { "bk on empty text", "", 1075, "" },
    { "bk removes the last", "AB", 1075, "A" },
    { "seventeenth not appended", "ABCDEFGHIJKLMNOP", 1048, "ABCDEFGHIJKLMNOP" },
    { "sixteenth appended", "ABCDEFGHIJKLMNO", 1073, "ABCDEFGHIJKLMNOZ" },
    { "sp appends a blank", "A", 1074, "A " },
    { "digit", "", 1076, "0" },
    { "dot", "X", 1086, "X." },
    { "cancel appends nothing", "AB", 2, "AB" },
    { "ok appends nothing", "AB", 1, "AB" },
};

class Keyboard : public Dialogs, public ::testing::WithParamInterface<KeyboardCase> { };

TEST_P(Keyboard, ButtonsTypeIntoTheBox)
{
    const KeyboardCase &c = GetParam();
    KeyboardDialog d;
    ASSERT_NE(d.Box(), nullptr);
    d.Box()->SetText(c.before);
    d.SetText("Name");
    d.SetVisible(true);
    EXPECT_STREQ(TextOf(d, KeyboardDialog::TitleId), "Name");
    EXPECT_EQ(FocusedWidget, d.FindChild(KeyboardDialog::Done));
    EXPECT_EQ(Click(d, c.button), c.button);
    EXPECT_STREQ(d.GetText(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, Keyboard, ::testing::ValuesIn(KeyboardCases),
    [](const auto &info) { return CaseName(info.param.name); });

TEST_F(Dialogs, TypingReachesTheKeyboardBoxLikeItsButtons)
{
    KeyboardDialog d;
    d.SetVisible(true);
    for (int code : { int('h'), int('i'), 9, 200, 27, 8, int('o') }) {
        Press(d, code);
    }
    // Tab, Up and Escape are ignored; Backspace took the i.
    EXPECT_STREQ(d.GetText(), "ho");
}

// ---- chat line ----

TEST_F(Dialogs, TheChatLineKeepsPrintableTextUpTo78)
{
    ChatWindow chat;
    chat.SetVisible(true);
    chat.HandleInput(0);
    ASSERT_EQ(FocusedWidget, &chat.Box());
    std::string paste = "hi\tthere\x1b[31m\x7f!";
    ASSERT_TRUE(platform::window::SetClipboardText(paste.c_str()));
    input.SetKeyListener(&chat);
    chat.OnChar('V', true);
    EXPECT_STREQ(chat.GetText(), "hithere[31m!");
    // A long paste stops at 78 characters.
    std::string longer(100, 'x');
    ASSERT_TRUE(platform::window::SetClipboardText(longer.c_str()));
    chat.OnChar('V', true);
    EXPECT_EQ(std::strlen(chat.GetText()), 78u);
    chat.OnChar('y', false);
    EXPECT_EQ(std::strlen(chat.GetText()), 78u);
    // Enter sends: result 1, returned once.
    chat.OnChar(10, false);
    chat.HandleInput(0);
    EXPECT_EQ(chat.result, ChatWindow::Send);
    input.NextFrame();
    chat.HandleInput(0);
    EXPECT_EQ(chat.result, 0);
    chat.Clear();
    EXPECT_STREQ(chat.GetText(), "");
}

// Enter pressed and let go within one frame (as on a slow machine): the
// line is sent all the same.
TEST_F(Dialogs, TheChatLineSendsOnEnterPressedAndReleasedInOneFrame)
{
    ChatWindow chat;
    chat.SetVisible(true);
    chat.HandleInput(0);
    input.SetKeyListener(&chat);
    chat.OnChar('h', false);
    input.NextFrame();
    input.keyEdge[KeyCode::Enter] = 1 | 2;
    chat.OnChar(10, false);
    chat.HandleInput(0);
    EXPECT_EQ(chat.result, ChatWindow::Send);
    EXPECT_STREQ(chat.GetText(), "h");
}

TEST_F(Dialogs, TheChatLineTakesTheFocusBackAndIsLaidOutAtTheBottom)
{
    ChatWindow chat;
    Button elsewhere(nullptr, 5, "x");
    chat.SetVisible(true);
    Widget::SetFocus(&elsewhere);
    chat.HandleInput(0);
    EXPECT_EQ(FocusedWidget, &chat.Box());
    EXPECT_EQ(chat.width, 768.0f);
    EXPECT_EQ(chat.height, 20.0f);
    EXPECT_EQ(chat.placement.m[12], -384.0f);
    EXPECT_EQ(chat.placement.m[13], -10.0f);
    EXPECT_EQ(chat.Box().maxLength, 78);
    EXPECT_FLOAT_EQ(chat.Box().fillColor.a, 0.3333f);
}

// ---- pause menu ----

struct PauseCase {
    const char *name;
    bool network;
    bool active;
    std::uint32_t own, host;
    const char *shown;
};

const PauseCase PauseCases[] = {
    { "offline", false, false, 0, 0, "End Game" },
    { "network started, no session", true, false, 5, 9, "End Game" },
    { "host", true, true, 5, 5, "End Game" },
    { "client", true, true, 5, 9, "Leave Game" },
};

class Pause : public Dialogs, public ::testing::WithParamInterface<PauseCase> { };

TEST_P(Pause, TheEndButtonNamesWhatItDoes)
{
    const PauseCase &c = GetParam();
    std::unique_ptr<FakeNetwork> net;
    if (c.network) {
        net = std::make_unique<FakeNetwork>();
        net->active = c.active;
        net->SetIds(c.own, c.host);
    }
    PauseDialog d;
    d.SetVisible(true);
    EXPECT_STREQ(TextOf(d, PauseDialog::EndGame), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, Pause, ::testing::ValuesIn(PauseCases),
    [](const auto &info) { return CaseName(info.param.name); });

TEST_F(Dialogs, ThePauseMenuMovesByArrowsAndSlidesIn)
{
    PauseDialog d;
    d.SetVisible(true);
    Widget::SetFocus(d.FindChild(PauseDialog::Continue));
    Press(d, KeyCode::Up);
    EXPECT_EQ(FocusedWidget->id, PauseDialog::EndGame);
    Press(d, KeyCode::Up);
    EXPECT_EQ(FocusedWidget->id, PauseDialog::OpenSettings);
    Press(d, KeyCode::Down);
    EXPECT_EQ(FocusedWidget->id, PauseDialog::EndGame);
    EXPECT_EQ(Click(d, PauseDialog::ExitProgram), PauseDialog::ExitProgram);
    d.BeginSlide();
    EXPECT_EQ(d.slideOffset, d.height);
    d.Slide(-200.0f * 0.1f);
    EXPECT_FLOAT_EQ(d.slideOffset, d.height - 20.0f);
    d.Slide(-1000.0f);
    EXPECT_EQ(d.slideOffset, 0.0f);
}

// ---- settings ----

struct VolumeCase {
    const char *name;
    float volume;
    int position;
};

const VolumeCase VolumeCases[] = {
    // 0.7f x 20 is 14.0f in single precision (13.99... in double).
    { "point seven", 0.7f, 14 },
    { "point nine nine", 0.99f, 19 },
    { "one", 1.0f, 20 },
    { "zero", 0.0f, 0 },
    { "negative", -0.5f, 0 },
    { "above one", 3.0f, 20 },
    { "nan", std::numeric_limits<float>::quiet_NaN(), 0 },
    { "infinite", std::numeric_limits<float>::infinity(), 20 },
    { "minus infinite", -std::numeric_limits<float>::infinity(), 0 },
};

class Volume : public Dialogs, public ::testing::WithParamInterface<VolumeCase> { };

TEST_P(Volume, TruncatesInSinglePrecisionAfterClamping)
{
    const VolumeCase &c = GetParam();
    SettingsDialog d;
    d.SetMusicVolume(c.volume);
    d.SetEffectsVolume(c.volume);
    EXPECT_EQ(static_cast<Slider *>(d.FindChild(1063))->value, c.position);
    EXPECT_EQ(static_cast<Slider *>(d.FindChild(1062))->value, c.position);
    EXPECT_FLOAT_EQ(d.GetMusicVolume(), 0.05f * float(c.position));
    EXPECT_STREQ(TextOf(d, 1058), std::to_string(c.position * 5).c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, Volume, ::testing::ValuesIn(VolumeCases),
    [](const auto &info) { return CaseName(info.param.name); });

TEST_F(Dialogs, BrightnessTakesTheNearestFactorAndTheLowerOnATie)
{
    SettingsDialog d;
    // Created at 5 (factor 1.0) with the volumes at 18.
    EXPECT_FLOAT_EQ(d.GetBrightness(), 1.0f);
    EXPECT_STREQ(TextOf(d, 1070), "1.0");
    EXPECT_STREQ(TextOf(d, 1059), "90");
    EXPECT_EQ(d.result, 0);
    const struct {
        float factor;
        int position;
    } cases[] = { { 1.3f, 8 }, { 0.5f, 0 }, { 0.74f, 2 }, { 0.76f, 3 }, { 0.0f, 0 }, { 9.0f, 10 },
        { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.factor);
        d.SetBrightness(c.factor);
        EXPECT_EQ(static_cast<Slider *>(d.FindChild(1069))->value, c.position);
        EXPECT_EQ(d.result, 1069);
    }
    // Exactly halfway between two factors: the lower position.
    EXPECT_EQ(SettingsSliders::BrightnessPosition(0.65f), 1);
    EXPECT_STREQ(TextOf(d, 1070), "0.5");
    // Without the sliders: 0 and 1.0, and setting does nothing.
    DialogPanel empty("empty");
    EXPECT_EQ(SettingsSliders::GetMusicVolume(empty), 0.0f);
    EXPECT_EQ(SettingsSliders::GetBrightness(empty), 1.0f);
    SettingsSliders::SetBrightness(empty, 0.5f);
}

TEST_F(Dialogs, ARightStepOnTheMusicSliderRaisesItsLabelByFive)
{
    SettingsDialog d;
    d.SetVisible(true);
    d.SetMusicVolume(0.7f);
    EXPECT_STREQ(TextOf(d, 1058), "70");
    Widget::SetFocus(d.FindChild(SettingsDialog::Back));
    for (int i = 0; i < 3; i++) {
        Press(d, KeyCode::Up);
    }
    ASSERT_EQ(FocusedWidget, d.FindChild(1063));
    Press(d, KeyCode::Right);
    EXPECT_STREQ(TextOf(d, 1058), "75");
    EXPECT_EQ(d.result, 1063);
    input.NextFrame();
    d.HandleInput(0);
    EXPECT_EQ(d.result, 0);
}

// ---- fade and the owners' use ----

TEST_F(Dialogs, FadingDialogsCentreAndDarkenWithinASecond)
{
    ConfirmDialog d;
    EXPECT_EQ(d.placement.m[12], -d.width / 2);
    EXPECT_EQ(d.placement.m[13], -d.height / 2);
    EXPECT_EQ(d.vertical, 0);
    d.SetMessage("Sure?");
    d.SetAction(ConfirmDialog::DeletePlayer);
    display.StartFade(FadeIn, 2.0f, ColorBlack);
    d.SetVisible(true);
    EXPECT_EQ(display.FadeKind, FadeNone);
    EXPECT_EQ(FocusedWidget, d.FindChild(ConfirmDialog::Yes));
    EXPECT_STREQ(TextOf(d, 1098), "Sure?");
    FrameTime = 0.4f;
    for (int i = 0; i < 3; i++) {
        d.HandleInput(0);
    }
    EXPECT_EQ(d.fadeTimer, 1.0f);
    d.DrawTree();
    // Horizontal: right moves to Cancel by the hat.
    input.NextFrame();
    input.povEdge[0] = 2;
    d.HandleInput(0);
    EXPECT_EQ(FocusedWidget, d.FindChild(ConfirmDialog::No));
    EXPECT_EQ(Click(d, ConfirmDialog::Yes), ConfirmDialog::Yes);
    EXPECT_EQ(d.GetAction(), ConfirmDialog::DeletePlayer);
    d.SetVisible(false);
    d.SetVisible(true);
    EXPECT_EQ(d.fadeTimer, 0.0f);
}

TEST_F(Dialogs, MissingTemplatesGiveEmptyDialogsThatStillOpenAndClose)
{
    static const std::uint8_t none[1] = {};
    platform::resources::SetProgramModule(none, 0);
    CreateInGameDialogs();
    DialogPanel *all[] = { TheDialogs.pause, TheDialogs.controls, TheDialogs.settings,
        TheDialogs.keyboard, TheDialogs.chat, TheDialogs.confirm };
    for (DialogPanel *p : all) {
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->visible);
        p->SetVisible(true);
        for (int code : { int('A'), 8, 10, KeyCode::Up, KeyCode::Right }) {
            Press(*p, code);
        }
        p->DrawTree();
        p->DrawOverlayTree();
        p->SetVisible(false);
    }
    TheDialogs.settings->SetMusicVolume(0.5f);
    EXPECT_EQ(TheDialogs.settings->GetMusicVolume(), 0.0f);
    TheDialogs.controls->SetDevice(ControlsDialog::JoystickPage);
    TheDialogs.confirm->SetMessage("x");
    EXPECT_STREQ(TheDialogs.keyboard->GetText(), "");
    DeleteInGameDialogs();
    EXPECT_EQ(TheDialogs.pause, nullptr);
    EXPECT_EQ(TheDialogs.confirm, nullptr);
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
}

TEST_F(Dialogs, StartUpBuildsTheSixHiddenAndLocalised)
{
    strings.SetText(strings.AddEntry("PauseExit"), 0, "Quit");
    strings.SetText(strings.AddEntry("CtrlHUD"), 0, "Display");
    CreateInGameDialogs();
    EXPECT_STREQ(TextOf(*TheDialogs.pause, PauseDialog::ExitProgram), "Quit");
    EXPECT_STREQ(TextOf(*TheDialogs.controls, 1134), "Display");
    // Keys the table lacks keep the template's text; the keyboard keeps its captions.
    EXPECT_STREQ(TextOf(*TheDialogs.settings, SettingsDialog::Back), "PauseContinue");
    EXPECT_STREQ(TextOf(*TheDialogs.keyboard, 1048), "A");
    for (DialogPanel *p : { static_cast<DialogPanel *>(TheDialogs.pause),
             static_cast<DialogPanel *>(TheDialogs.controls),
             static_cast<DialogPanel *>(TheDialogs.settings),
             static_cast<DialogPanel *>(TheDialogs.keyboard),
             static_cast<DialogPanel *>(TheDialogs.chat),
             static_cast<DialogPanel *>(TheDialogs.confirm) }) {
        EXPECT_FALSE(p->visible);
        // Showing any of them ends a running fade of the display.
        display.StartFade(FadeOut, 2.0f, ColorBlack);
        p->SetVisible(true);
        EXPECT_EQ(display.FadeKind, FadeNone) << p->text;
        p->SetVisible(false);
    }
    DeleteInGameDialogs();
}

} // namespace
