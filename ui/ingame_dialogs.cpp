// The pause, settings, confirmation and keyboard dialogs and the chat line;
// the shared fade, slide and arrow-key focus; the six dialogs' lifetime.
#include "ui/ingame_dialogs.h"

#include "core/app.h"
#include "display/display.h"
#include "display/font.h"
#include "input/keycodes.h"
#include "net/network.h"
#include "resources/resource.h"
#include "ui/controls_dialog.h"
#include "ui/standard_widgets.h"
#include "world/assets/asset_registry.h"

#include <string>

InGameDialogs TheDialogs;

namespace {

// The panels of the front end's dialogs and the confirmation sit centred on
// their origin.
void CentreOnOrigin(Widget &panel)
{
    // Starting from the identity keeps the shift from adding up if this runs twice. The size must
    // be known by now: a panel of 300 x 200 moves by -150 and -100.
    panel.placement.Identity();
    panel.placement.Translate(-panel.width / 2.0f, -panel.height / 2.0f, 0.0f);
}

// A black veil over the whole screen.
void DarkenScreen(float alpha)
{
    // The display must exist here; the callers are the dialogs' draw methods.
    Display &d = *TheDisplay;
    d.SetColor({ 0.0f, 0.0f, 0.0f, alpha });
    d.FillRect2D({ 0.0f, 0.0f }, { float(d.Width), float(d.Height) });
}

void Focus(Widget &panel, int id)
{
    // When the panel has no such child, the focus stays where it was.
    if (Widget *w = panel.FindChild(id)) {
        Widget::SetFocus(w);
    }
}

// Where a notification may come before the panel's input of the frame (a
// key listener's step), the result of the previous frame is dropped first,
// so that the new one is still returned once.
void Latch(DialogPanel &panel, int id)
{
    if (panel.reported) {
        panel.reported = 0;
    }
    panel.SetResult(id);
}

} // namespace

const char *DialogString(const char *key)
{
    // The registry and its table are both tested, so a call before the assets are loaded yields
    // null and the caller chooses its own fallback.
    return TheAssets && TheAssets->strings ? TheAssets->strings->Get(key) : nullptr;
}

void LocaliseControls(Widget &panel, std::initializer_list<DialogText> texts)
{
    for (const DialogText &t : texts) {
        Widget *w = panel.FindChild(t.id);
        // A missing control or a missing text is passed over, which leaves a control with the
        // caption it already had.
        const char *text = w ? DialogString(t.key) : nullptr;
        if (text) {
            w->SetText(text);
        }
    }
}

bool MoveFocusByArrow(DialogPanel &panel, int code)
{
    if (code != KeyCode::Up && code != KeyCode::Down) {
        return false;
    }
    Widget *target = code == KeyCode::Up ? panel.PrevFocusable() : panel.NextFocusable();
    if (target) {
        Widget::SetFocus(target);
    }
    // The arrow counts as handled even when there was no control to move to, so it never reaches
    // the panel's ordinary key handling.
    return true;
}

void CancelDisplayFade()
{
    if (TheDisplay) {
        TheDisplay->StartFade(FadeNone, 1.0f, ColorBlack);
    }
}

// ---- fading dialogs ----

FadingDialog::FadingDialog(int dialogId)
    : DialogPanel(dialogId)
{
    // Centring needs the panel's size, which the base constructor has set up from the dialog id by
    // this point.
    CentreOnOrigin(*this);
    fillColor = { 0.0f, 0.0f, 0.0f, 0.75f };
    if (TheAssets) {
        borderColor = TheAssets->colors[ColorHUDOverlay];
    }
}

void FadingDialog::AdvanceFade()
{
    fadeTimer += FrameTime;
    // The cap holds the veil at a quarter: after half a second its alpha is 0.125, and from one
    // second on 0.25.
    if (fadeTimer > 1.0f) {
        fadeTimer = 1.0f;
    }
}

void FadingDialog::HandleInput(int device)
{
    // The fade moves only through this call, so an owner that skips it for a frame also halts the
    // darkening.
    AdvanceFade();
    HandleFrame(device);
}

void FadingDialog::DrawContent()
{
    DarkenScreen(fadeTimer * 0.25f);
}

void FadingDialog::OnShow(bool on)
{
    if (on) {
        CancelDisplayFade();
        // Restarting here lets each opening begin with a clear scene, however far the last fade
        // had got.
        fadeTimer = 0.0f;
    }
}

// ---- sliding dialogs ----

SlidingDialog::SlidingDialog(int dialogId)
    : DialogPanel(dialogId)
{
}

void SlidingDialog::BeginSlide()
{
    slideOffset = height;
}

void SlidingDialog::Slide(float delta)
{
    slideOffset += delta;
    // Written as a negated test so that a value that is not a number also ends at 0. With a height
    // of 300 and the owner's 200 units a second, the slide takes 1.5 seconds.
    if (!(slideOffset > 0.0f)) {
        slideOffset = 0.0f;
    }
}

void SlidingDialog::DrawContent()
{
    // The share of the way covered: at a height of 200 and an offset of 50 it is 0.75, giving a
    // veil of 0.375. A panel without height counts as arrived, which avoids dividing by zero.
    float arrived = height > 0.0f ? 1.0f - slideOffset / height : 1.0f;
    arrived = arrived < 0.0f ? 0.0f : arrived > 1.0f ? 1.0f : arrived;
    DarkenScreen(arrived * 0.5f);
}

void SlidingDialog::OnShow(bool on)
{
    if (!on) {
        return;
    }
    CancelDisplayFade();
    // Both sliding dialogs come through here; one without this button has nothing more to set.
    Widget *end = FindChild(PauseDialog::EndGame);
    if (!end) {
        return;
    }
    Network *net = NetworkInstance;
    // Worked out again at each showing, because the session and its host can differ from the last
    // time. The result replaces the caption Localise gave the button.
    const bool hostOrAlone
        = !net || !net->IsActive() || net->GetOwnSystemId() == net->GetHostSystemId();
    const char *key = hostOrAlone ? "PauseEnd" : "PauseLeave";
    const char *text = DialogString(key);
    // Without a table entry the key itself becomes the caption, so the button is not left with the
    // text of an earlier session state.
    end->SetText(text ? text : key);
}

void SlidingDialog::OnChar(int code, bool ctrlDown)
{
    if (MoveFocusByArrow(*this, code)) {
        return;
    }
    // Left and right step the focused control, as the hat's sideways
    // directions do: the keyboard's way to move a slider.
    Widget *f = FocusedWidget;
    // The focus is one for the whole program, so the parent test keeps the arrows from stepping a
    // control of another panel.
    if ((code == KeyCode::Left || code == KeyCode::Right) && f && f->parent == this) {
        f->Step(code == KeyCode::Right ? 1 : -1);
        return;
    }
    DialogPanel::OnChar(code, ctrlDown);
}

PauseDialog::PauseDialog()
    : SlidingDialog(IDD_PAUSE)
{
}

void PauseDialog::Localise()
{
    LocaliseControls(*this,
        { { ExitProgram, "PauseExit" }, { OpenSettings, "PauseSettings" }, { EndGame, "PauseEnd" },
            { Continue, "PauseContinue" } });
}

SettingsDialog::SettingsDialog()
    : SlidingDialog(IDD_SETTINGS)
{
    SettingsSliders::SetUp(*this);
    // Setting the sliders up is no change of the player's.
    SetResult(0);
}

void SettingsDialog::Localise()
{
    LocaliseControls(*this,
        { { 1086, "CockMusic" }, { 1087, "CockSoundFX" }, { 1089, "CockBrightness" },
            { Back, "PauseContinue" } });
}

void SettingsDialog::OnChildValueChanged(Widget *child)
{
    // The displayed value is refreshed first. The slider's id becomes the result only if ShowValue
    // returns true, and it is latched because a key can change a slider before the panel's input
    // of the frame.
    if (child && SettingsSliders::ShowValue(*this, *child)) {
        Latch(*this, child->id);
    }
}

// ---- confirmation ----

ConfirmDialog::ConfirmDialog()
    : FadingDialog(IDD_CONFIRM)
{
    vertical = 0;
}

void ConfirmDialog::Localise()
{
    LocaliseControls(*this, { { Yes, "OK" }, { No, "Cancel" } });
}

void ConfirmDialog::SetMessage(const char *message)
{
    if (Widget *label = FindChild(1098)) {
        label->SetText(message);
    }
}

void ConfirmDialog::OnShow(bool on)
{
    FadingDialog::OnShow(on);
    if (on) {
        Focus(*this, Yes);
    }
}

// ---- on-screen keyboard ----

namespace {
constexpr int SpaceButton = 1074, BackButton = 1075;
}

KeyboardDialog::KeyboardDialog()
    : FadingDialog(IDD_KEYBOARD)
{
    if (TextBox *box = Box()) {
        box->SetMaxLength(MaxChars);
    }
}

TextBox *KeyboardDialog::Box() const
{
    Widget *w = FindChild(TextId);
    // The kind is checked before the cast, so a child with this id but of another kind gives null,
    // and callers treat it like a missing box.
    return w && w->kind == KindTextBox ? static_cast<TextBox *>(w) : nullptr;
}

const char *KeyboardDialog::GetText() const
{
    const TextBox *box = Box();
    return box ? box->Value() : "";
}

void KeyboardDialog::OnShow(bool on)
{
    FadingDialog::OnShow(on);
    if (!on) {
        return;
    }
    if (Widget *title = FindChild(TitleId)) {
        // The title is copied over at showing time, so the owner must set the dialog's text before
        // making it visible.
        title->SetText(text);
    }
    Focus(*this, Done);
}

void KeyboardDialog::OnChildClicked(Widget *child)
{
    // OK and Cancel type nothing: their click is the result.
    if (!child || child->id == Done || child->id == Cancelled || child->kind != KindButton
        || !TheInput) {
        return;
    }
    // A click is turned into a key and the editing is left to OnChar, so its length limit holds
    // for buttons too. These two are told apart by id, since the first letter of their captions
    // would otherwise be typed.
    if (child->id == SpaceButton) {
        TheInput->InjectKey(' ');
    } else if (child->id == BackButton) {
        TheInput->InjectKey(8);
    } else if (child->text[0] != 0) {
        // Only the caption's first character counts: "A" gives 65. The cast keeps bytes above 127
        // positive where char is signed.
        TheInput->InjectKey(static_cast<unsigned char>(child->text[0]));
    }
}

void KeyboardDialog::OnChar(int code, bool)
{
    TextBox *box = Box();
    if (!box) {
        return;
    }
    if (code == 8) {
        // The cursor goes to the end first, so a backspace takes the last character wherever the
        // cursor stood.
        box->cursor = box->length;
        box->DeleteChar(true);
    } else if (code >= 32 && code <= 126 && box->length < MaxChars) {
        // AppendText takes a terminated string, hence the second, zero element.
        const char one[2] = { static_cast<char>(code), 0 };
        box->AppendText(one);
    }
}

// ---- chat line ----

bool ChatCharacterAllowed(unsigned char c)
{
    if (c >= 32 && c <= 126) {
        return true;
    }
    if (c < 128) {
        return false;
    }
    const Font *font = TheAssets ? TheAssets->currentFonts[FontHUDMedium] : nullptr;
    // A glyph with no advance counts as absent: it would take up no room in the line.
    return font && font->GlyphOf(static_cast<char>(c)).advance > 0.0f;
}

ChatWindow::ChatWindow()
    : DialogPanel("Chat")
    , box_(new TextBox(this, 0))
{
    width = 768.0f;
    height = 20.0f;
    placement.Identity();
    // Half the width and height set above, as numbers; a change of size must be made here and on
    // the text box as well.
    placement.Translate(-384.0f, -10.0f, 0.0f);
    box_->width = 768.0f;
    box_->height = 20.0f;
    box_->SetMaxLength(MaxChars);
    box_->SetReadOnly(false);
    Color fill = TheAssets ? TheAssets->colors[ColorHUDOverlay] : Color { 0.0f, 0.5f, 0.0f, 1.0f };
    fill.a = 0.3333f;
    box_->fillColor = fill;
    box_->normalTextColor = { 1.0f, 1.0f, 1.0f, 0.75f };
}

void ChatWindow::OnShow(bool on)
{
    if (on) {
        CancelDisplayFade();
    }
}

void ChatWindow::HandleInput(int device)
{
    // Checked each frame, because OnChar ignores typing while the box lacks the focus.
    if (!FocusedWidget || FocusedWidget->parent != this) {
        Widget::SetFocus(box_);
    }
    HandleFrame(device);
}

void ChatWindow::OnChar(int code, bool ctrlDown)
{
    // Enter is taken before the focus test, so it sends even with the focus elsewhere, and it
    // never reaches the text box.
    if (code == 10) {
        Latch(*this, Send);
        return;
    }
    if (FocusedWidget != box_) {
        return;
    }
    box_->OnKey(code, ctrlDown);
    // A paste brings whatever the clipboard holds: keep what the line may send.
    std::string kept;
    for (const char *p = box_->Value(); *p; p++) {
        if (ChatCharacterAllowed(static_cast<unsigned char>(*p))) {
            kept += *p;
        }
    }
    // The filter can only remove characters, so equal lengths mean that nothing changed and the
    // box is left alone. Otherwise the cursor is put back within the new end: pasting "a", a tab
    // and "b" leaves "ab" with the cursor moved from 3 to 2.
    if (kept.size() != std::size_t(box_->length)) {
        const int cursor = box_->cursor;
        box_->SetText(kept.c_str());
        box_->cursor = cursor < box_->length ? cursor : box_->length;
    }
}

void ChatWindow::Clear()
{
    box_->SetText("");
}

const char *ChatWindow::GetText() const
{
    return box_->Value();
}

// ---- lifetime ----

void CreateInGameDialogs()
{
    TheDialogs.pause = new PauseDialog();
    TheDialogs.pause->SetVisible(false);
    TheDialogs.pause->Localise();
    TheDialogs.controls = new ControlsDialog();
    TheDialogs.controls->SetVisible(false);
    TheDialogs.controls->Localise();
    TheDialogs.settings = new SettingsDialog();
    TheDialogs.settings->SetVisible(false);
    TheDialogs.settings->Localise();
    TheDialogs.keyboard = new KeyboardDialog();
    TheDialogs.keyboard->SetVisible(false);
    TheDialogs.chat = new ChatWindow();
    TheDialogs.chat->SetVisible(false);
    TheDialogs.confirm = new ConfirmDialog();
    TheDialogs.confirm->SetVisible(false);
    TheDialogs.confirm->Localise();
}

void DeleteInGameDialogs()
{
    delete TheDialogs.pause;
    delete TheDialogs.controls;
    delete TheDialogs.settings;
    delete TheDialogs.keyboard;
    delete TheDialogs.chat;
    delete TheDialogs.confirm;
    // The pointers go back to null, so a second call deletes nothing, and code that tests them
    // sees that the dialogs are gone.
    TheDialogs = InGameDialogs {};
}
