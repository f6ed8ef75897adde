/*
 * Builds the cockpit's pages from numbered dialog templates and maps their control ids to typed
 * getters and setters. The values live in the controls themselves, which are looked up by id on
 * access, so a template may lack one. A player's action reaches the page through the OnChild
 * handlers, which adjust dependent controls and in several cases leave a control id in result for
 * the page's user to read. Some constructors clear result at their end, because setting defaults
 * runs through the same controls. The player list keeps a second store, files_, which must change
 * in step with the rows.
 */
#include "ui/player_pages.h"

#include "core/config.h"
#include "core/log.h"
#include "core/text.h"
#include "display/display.h"
#include "input/input.h"
#include "ui/looks.h"
#include "ui/page_text.h"
#include "ui/settings_sliders.h"
#include "ui/standard_widgets.h"

#include <cmath>
#include <cstring>

namespace {

using PageText::CheckOf;
using PageText::SetVisibleIfFound;
using PageText::SliderOf;

// Player page controls.
enum PlayerControl : int {
    PlayerCreate = 1014,
    PlayerScroll = 1044,
    PlayerList = 1054,
    PlayerDelete = 1069,
    PlayerNameBox = 1091,
    PlayerSpectator = 1092,
};

// Controls page controls.
enum ControlsControl : int {
    ControlsKeyboard = 1046,
    ControlsStick0 = 1047,
    ControlsStick1 = 1048,
    ControlsForce = 1051,
    ControlsPicture = 1100,
    ControlsConfigureKeys = 1106,
    ControlsConfigure0 = 1107,
    ControlsConfigure1 = 1108,
};

// Options page controls besides the shared sliders.
enum OptionsControl : int {
    // Ids are unique within one page, not across pages: 1067 and 1068 are switches here but
    // resolution radios on the display page.
    OptionsMusicCaption = 1086,
    OptionsEffectsCaption = 1087,
    OptionsBrightnessCaption = 1089,
    OptionsLaunch = 1064,
    OptionsAttract = 1067,
    OptionsFutureEra = 1068,
    OptionsAutoZoom = 1104,
};

// Display page controls besides the resolution radios.
enum DisplayControl : int {
    DisplayCaption = 1088,
    DisplayApply = 1099,
    DisplayDetailCaption = 1101,
    DisplayDetail = 1102,
    DisplayDetailValue = 1103,
};

ListBox *ListOf(const Widget &page)
{
    // The cast relies on the kind passed to the search, so the two must be changed together.
    return static_cast<ListBox *>(page.FindChildOfType(PlayerList, KindList));
}

ScrollBar *ScrollOf(const Widget &page)
{
    return static_cast<ScrollBar *>(page.FindChildOfType(PlayerScroll, KindScrollBar));
}

// A missing box reads as off. GetSelectedDevice builds on this: with no radio found it falls
// through to the keyboard.
bool IsOn(const Widget &page, int id)
{
    const CheckBox *box = CheckOf(page, id);
    return box && box->on;
}

// Goes through SetChecked, so it counts as a change of the control. Code that must leave the
// device alone writes the box's on field directly instead.
void SetOn(Widget &page, int id, bool on)
{
    if (CheckBox *box = CheckOf(page, id)) {
        box->SetChecked(on);
    }
}

// True also proves that TheInput is not null, and callers dereference it on the strength of that.
bool StickPresent(int stick)
{
    return TheInput && TheInput->JoystickPresent(stick);
}

// Values from the settings file: a volume outside 0..1 or a factor outside
// the brightness table is clamped by the shared sliders; say so.
void ReportClamped(const char *what, float v, float lo, float hi)
{
    // Written as a negated range test so that NaN is reported too: both comparisons are false for
    // it, whereas v < lo || v > hi would let it pass.
    if (!(v >= lo && v <= hi)) {
        Log::Printf(
            "%s %g is outside %g..%g and was clamped\n", what, double(v), double(lo), double(hi));
    }
}

} // namespace

std::string PlayerName(const char *name)
{
    std::string cut = name ? name : "";
    if (cut.size() > std::size_t(PlayerNameLength)) {
        cut.resize(std::size_t(PlayerNameLength));
    }
    return cut;
}

// ---- player page ----

bool PlayerPage::RowsFitted = false;

PlayerPage::PlayerPage()
    : DialogPanel(110)
{
    PageText::MakeSeeThrough(*this);
    if (ListBox *list = ListOf(*this)) {
        // Rows have the length PlayerName cuts to, so AddPlayer's text fits a row whole.
        list->SetCapacity(MaxPlayers, PlayerNameLength);
    }
    if (TextBox *box = PageText::BoxOf(*this, PlayerNameBox)) {
        box->SetMaxLength(PlayerNameLength);
    }
    PageText::SetEnabledIfFound(*this, PlayerSpectator, false);
    ClearList();
}

void PlayerPage::LocaliseTexts()
{
    PageText::Localise(*this,
        { { PlayerCreate, "CockCreate" }, { PlayerDelete, "CockDelete" },
            { PlayerSpectator, "Spectator" } });
}

void PlayerPage::HandleInput(int device)
{
    ListBox *list = ListOf(*this);
    // The flag is static and so shared by the pages of this class. It is set only once a list is
    // found; a page without one leaves the fitting to a later page.
    if (!RowsFitted && list) {
        RowsFitted = true;
        VduSkin::FitRows(*list);
    }
    if (ScrollBar *bar = ScrollOf(*this); bar && list) {
        // Done before the base class handles input, so that the bar works with this frame's row
        // counts.
        bar->SetContent(list->rowCount, list->visibleRows);
    }
    DialogPanel::HandleInput(device);
}

void PlayerPage::OnChildValueChanged(Widget *child)
{
    // The bar's value is the index of the top row. This is the direction from bar to list;
    // SelectPlayer carries the position from list to bar.
    if (child && child->id == PlayerScroll && child->kind == KindScrollBar) {
        if (ListBox *list = ListOf(*this)) {
            list->SetTop(static_cast<ScrollBar *>(child)->value);
        }
    }
}

void PlayerPage::OnChildCommit(Widget *child)
{
    if (child && child->id == PlayerNameBox) {
        // Nothing is created here. The result is the create button's id, so Enter and the button
        // look the same to whoever reads it, and the name is still there for GetNameText.
        result = PlayerCreate;
    }
}

void PlayerPage::ClearList()
{
    if (ListBox *list = ListOf(*this)) {
        list->Clear();
        list->SetTop(0);
    }
    // Emptied together with the rows, because row values are indexes into this vector. Clearing
    // one without the other would pair new rows with old files.
    files_.clear();
    if (ScrollBar *bar = ScrollOf(*this)) {
        bar->SetContent(0, 0);
    }
}

void PlayerPage::AddPlayer(const char *name, const char *file)
{
    ListBox *list = ListOf(*this);
    if (!list || !name) {
        return;
    }
    // The row's value is the index of its file, so that sorting keeps them
    // together.
    if (list->AddRow(PlayerName(name).c_str(), std::uint32_t(files_.size())) < 0) {
        return;
    }
    // Pushed only after the list has taken the row, so a refused row uses up no index. The first
    // player gets value 0 and file 0, the second 1 and 1. A player without a file still gets an
    // empty entry, otherwise later indexes would slip by one.
    files_.push_back(file ? file : "");
    if (ScrollBar *bar = ScrollOf(*this)) {
        bar->SetContent(list->rowCount, list->visibleRows);
    }
}

void PlayerPage::SortList()
{
    if (ListBox *list = ListOf(*this)) {
        // files_ stays in the order of adding. Zed (value 0) and Amy (value 1) sort to Amy, Zed,
        // and Amy's value 1 still finds files_[1].
        list->Sort();
    }
}

void PlayerPage::SelectPlayer(const char *name)
{
    ListBox *list = ListOf(*this);
    if (!list || !name) {
        return;
    }
    // Rows of names cut to the same text are told apart by their files: the
    // row of the name's own profile file comes first.
    const std::string wanted = PlayerName(name);
    // Built from the cut name, the same form in which the rows hold it.
    const std::string ownFile = ProfileFileName(wanted.c_str());
    int found = -1;
    // The first row with equal text is remembered, and the search goes on for one whose file is
    // the name's own. If rows 2 and 5 both match and row 5 has that file, 5 wins; if neither has
    // it, 2 is taken.
    for (int i = 0; i < list->rowCount; i++) {
        if (!SameText(list->GetRow(i), wanted.c_str())) {
            continue;
        }
        const std::uint32_t file = list->GetValue(i);
        if (file < files_.size() && SameText(files_[file].c_str(), ownFile.c_str())) {
            found = i;
            break;
        }
        if (found < 0) {
            found = i;
        }
    }
    // Without a match the earlier selection and scroll position stay as they were.
    if (found < 0) {
        return;
    }
    list->Select(found);
    list->EnsureVisible(found);
    if (ScrollBar *bar = ScrollOf(*this)) {
        // The order matters: EnsureVisible may move the first visible row, so the bar is told the
        // counts and that row afterwards.
        bar->SetContent(list->rowCount, list->visibleRows);
        bar->SetValue(list->firstVisible);
    }
}

const char *PlayerPage::GetSelectedName() const
{
    const ListBox *list = ListOf(*this);
    return list ? list->GetRow(list->selected) : nullptr;
}

// The pointer leads into files_ and holds only until ClearList or AddPlayer changes the vector, so
// a caller that keeps the name must copy it.
const char *PlayerPage::GetSelectedFile() const
{
    const ListBox *list = ListOf(*this);
    if (!list || list->selected < 0 || list->selected >= list->rowCount) {
        return nullptr;
    }
    const std::uint32_t index = list->GetValue(list->selected);
    return index < files_.size() && !files_[index].empty() ? files_[index].c_str() : nullptr;
}

const char *PlayerPage::GetNameText() const
{
    const TextBox *box = PageText::BoxOf(*this, PlayerNameBox);
    return box ? box->Value() : "";
}

// ---- controls page ----

KeyboardPicture::KeyboardPicture(Widget *parent, const Widget &replaced)
    : Widget(parent, replaced.id, nullptr)
{
    // Copied, not referenced, because the page deletes the replaced control right after this
    // constructor returns.
    placement = replaced.placement;
    width = replaced.width;
    height = replaced.height;
    visible = replaced.visible;
    fillColor = ColorTransparent;
    borderColor = ColorTransparent;
}

void KeyboardPicture::DrawContent()
{
    VduSkin::DrawQuad(VduSkin::QuadKeyboard, 0, 0, width, height);
}

ControlsPage::ControlsPage()
    : DialogPanel(112)
{
    PageText::MakeSeeThrough(*this);
    if (Widget *area = FindChild(ControlsPicture)) {
        // The picture must be built before the delete, as it reads the old control's id, place and
        // size. Without such a control picture_ stays null, and Picture() returns null.
        picture_ = new KeyboardPicture(this, *area);
        delete area;
    }
    SetOn(*this, ControlsKeyboard, true);
    for (int stick = 0; stick < 2; stick++) {
        const int id = stick == 0 ? ControlsStick0 : ControlsStick1;
        // The device's own name serves as the label until LocaliseTexts puts a general word in its
        // place.
        if (StickPresent(stick)) {
            PageText::Set(*this, id, TheInput->JoystickName(stick));
        }
        SetVisibleIfFound(*this, id, StickPresent(stick));
    }
    SetVisibleIfFound(*this, ControlsConfigure0, false);
    SetVisibleIfFound(*this, ControlsConfigure1, false);
    // On but hidden, so GetForceFeedback gives true before a device is chosen. The keyboard is
    // selected at this point, so a toggle finds device -1 and switches no feedback.
    SetOn(*this, ControlsForce, true);
    SetVisibleIfFound(*this, ControlsForce, false);
    result = 0; // the set-up is nobody's choice
}

void ControlsPage::LocaliseStick(int stick)
{
    // If the key has no text, the device name from the constructor remains.
    if (StickPresent(stick)) {
        PageText::Localise(*this, stick == 0 ? ControlsStick0 : ControlsStick1,
            TheInput->JoystickIsController(stick) ? "CockController" : "CockJoystick");
    }
}

void ControlsPage::LocaliseTexts()
{
    PageText::Localise(*this,
        { { ControlsKeyboard, "CockKeyboard" }, { ControlsConfigureKeys, "Configure" },
            { ControlsConfigure0, "Configure" }, { ControlsConfigure1, "Configure" },
            { ControlsForce, "CockForce" } });
    LocaliseStick(0);
    LocaliseStick(1);
}

void ControlsPage::OnChildToggled(Widget *child)
{
    if (!child || child->parent != this) {
        return;
    }
    const int id = child->id;
    if (id == ControlsForce) {
        // The box applies to whichever joystick is selected now; -1, the keyboard, has no feedback
        // to switch.
        const int stick = GetSelectedDevice();
        if (stick >= 0 && TheInput) {
            TheInput->EnableForceFeedback(stick, IsOn(*this, ControlsForce));
        }
        return;
    }
    // Each radio of the group is told as it turns off, then the one that
    // turned on: that one decides.
    if ((id != ControlsKeyboard && id != ControlsStick0 && id != ControlsStick1)
        || !IsOn(*this, id)) {
        return;
    }
    const int stick = GetSelectedDevice();
    const bool force = stick >= 0 && TheInput && TheInput->JoystickHasForceFeedback(stick);
    SetVisibleIfFound(*this, ControlsForce, force);
    if (force) {
        if (CheckBox *box = CheckOf(*this, ControlsForce)) {
            // Straight to the state: the device already has it.
            box->on = TheInput->ForceFeedbackEnabled(stick) ? 1 : 0;
        }
    }
    // Both buttons are set on each choice, so the previous device's button goes away. Going from
    // joystick 0 to 1 hides 1107 and shows 1108; going to the keyboard hides both.
    SetVisibleIfFound(*this, ControlsConfigure0, id == ControlsStick0);
    SetVisibleIfFound(*this, ControlsConfigure1, id == ControlsStick1);
}

int ControlsPage::GetSelectedDevice() const
{
    if (IsOn(*this, ControlsStick0)) {
        return 0;
    }
    return IsOn(*this, ControlsStick1) ? 1 : -1;
}

void ControlsPage::SetSelectedDevice(int device)
{
    if (device == 0 || device == 1) {
        if (StickPresent(device)) {
            SetOn(*this, device == 0 ? ControlsStick0 : ControlsStick1, true);
        }
    } else {
        SetOn(*this, ControlsKeyboard, true);
    }
    SetVisibleIfFound(*this, ControlsConfigure0, device == 0);
    SetVisibleIfFound(*this, ControlsConfigure1, device == 1);
}

// A missing box counts as on, the opposite of IsOn, which is why IsOn is not used here.
bool ControlsPage::GetForceFeedback() const
{
    const CheckBox *box = CheckOf(*this, ControlsForce);
    return !box || box->on;
}

void ControlsPage::SetForceFeedback(bool on)
{
    if (CheckBox *box = CheckOf(*this, ControlsForce)) {
        // Written straight to the state, as in OnChildToggled, so this sets what the box shows
        // without switching a device.
        box->on = on ? 1 : 0;
    }
}

// ---- options page ----

OptionsPage::OptionsPage()
    : DialogPanel(121)
{
    PageText::MakeSeeThrough(*this);
    SettingsSliders::SetUp(*this);
    SetOn(*this, OptionsLaunch, true);
    SetOn(*this, OptionsAttract, true);
    SetOn(*this, OptionsAutoZoom, true);
    SetOn(*this, OptionsFutureEra, false);
    // Off and disabled: the player can't change this switch, and the page has no accessor for it.
    PageText::SetEnabledIfFound(*this, OptionsFutureEra, false);
    result = 0; // the set-up is nobody's choice
}

void OptionsPage::LocaliseTexts()
{
    PageText::Localise(*this,
        { { OptionsMusicCaption, "CockMusic" }, { OptionsEffectsCaption, "CockSoundFX" },
            { OptionsBrightnessCaption, "CockBrightness" }, { OptionsLaunch, "EnableLaunch" },
            { OptionsAttract, "EnableAttract" }, { OptionsFutureEra, "FutureEra" },
            { OptionsAutoZoom, "AutoZoom" } });
}

void OptionsPage::OnChildValueChanged(Widget *child)
{
    // ShowValue's answer decides whether the change counts as a choice; otherwise result is left
    // alone.
    if (child && SettingsSliders::ShowValue(*this, *child)) {
        result = child->id;
    }
}

float OptionsPage::GetMusicVolume() const
{
    return SettingsSliders::GetMusicVolume(*this);
}

void OptionsPage::SetMusicVolume(float v)
{
    // Reported before the slider clamps it, while the original number is still known: 1.3 is
    // logged as 1.3 and then becomes 1.
    ReportClamped("Music volume", v, 0.0f, 1.0f);
    SettingsSliders::SetMusicVolume(*this, v);
}

float OptionsPage::GetEffectsVolume() const
{
    return SettingsSliders::GetEffectsVolume(*this);
}

void OptionsPage::SetEffectsVolume(float v)
{
    ReportClamped("Effects volume", v, 0.0f, 1.0f);
    SettingsSliders::SetEffectsVolume(*this, v);
}

float OptionsPage::GetBrightness() const
{
    return SettingsSliders::GetBrightness(*this);
}

void OptionsPage::SetBrightness(float factor)
{
    // Only NaN and the infinities are logged. A finite factor goes to the nearest step silently,
    // for example 0.93 to 0.9.
    if (!std::isfinite(factor)) {
        ReportClamped("Brightness", factor, SettingsSliders::BrightnessFactor(0),
            SettingsSliders::BrightnessFactor(SettingsSliders::BrightnessSteps));
    }
    SettingsSliders::SetBrightness(*this, factor);
}

bool OptionsPage::GetLaunchSequence() const
{
    return IsOn(*this, OptionsLaunch);
}

void OptionsPage::SetLaunchSequence(bool on)
{
    SetOn(*this, OptionsLaunch, on);
}

bool OptionsPage::GetAttractMode() const
{
    return IsOn(*this, OptionsAttract);
}

void OptionsPage::SetAttractMode(bool on)
{
    SetOn(*this, OptionsAttract, on);
}

bool OptionsPage::GetAutoZoom() const
{
    return IsOn(*this, OptionsAutoZoom);
}

void OptionsPage::SetAutoZoom(bool on)
{
    SetOn(*this, OptionsAutoZoom, on);
}

// ---- display page ----

DisplayPage::DisplayPage()
    : DialogPanel(122)
{
    PageText::MakeSeeThrough(*this);
    // Without a display this is -1, which matches no entry of ResolutionModes, so no radio is
    // turned on and GetResolution gives 2.
    const int current = TheDisplay ? TheDisplay->GetModeIndex() : -1;
    for (int i = 0; i < ResolutionCount; i++) {
        const int mode = ResolutionModes[i];
        // The tables are paired by index: mode 8 at index 3 belongs to radio 1065. The mode is
        // compared with ModeCount before it indexes ModeAvailable, and this order must stay.
        const bool offered = TheDisplay && mode < ModeCount && TheDisplay->ModeAvailable[mode];
        SetVisibleIfFound(*this, ResolutionRadios[i], offered);
        if (mode == current) {
            SetOn(*this, ResolutionRadios[i], true);
        }
    }
    if (Slider *s = SliderOf(*this, DisplayDetail)) {
        // The range comes first, so that the value is set within 0..2.
        s->SetRange(0, 2);
        s->SetValue(0);
    }
    // The page works without an apply button. Deleting null does nothing, so a template that lacks
    // the button is fine too.
    delete FindChild(DisplayApply);
    result = 0; // the set-up is nobody's choice
}

void DisplayPage::LocaliseTexts()
{
    PageText::Localise(
        *this, { { DisplayCaption, "CockDisplay" }, { DisplayDetailCaption, "CockDetail" } });
}

void DisplayPage::OnChildValueChanged(Widget *child)
{
    if (child && child->id == DisplayDetail && child->kind == KindSlider) {
        // The label shows the slider's plain number, 0 to 2, and result then names the slider as
        // the control that changed.
        PageText::SetNumber(*this, DisplayDetailValue, "%d", static_cast<Slider *>(child)->value);
        result = DisplayDetail;
    }
}

int DisplayPage::GetResolution() const
{
    for (int i = 0; i < ResolutionCount; i++) {
        if (IsOn(*this, ResolutionRadios[i])) {
            return ResolutionModes[i];
        }
    }
    // The fallback equals the first entry of ResolutionModes, so no radio on reads the same as
    // radio 1060 on.
    return 2;
}

int DisplayPage::GetDetail() const
{
    const Slider *s = SliderOf(*this, DisplayDetail);
    return s ? s->value : 0;
}

void DisplayPage::SetDetail(int detail)
{
    if (Slider *s = SliderOf(*this, DisplayDetail)) {
        s->SetValue(detail);
    }
}
