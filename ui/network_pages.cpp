/*
 * Runs three dialog pages: a timed showcase of craft pods, and the forms for opening and for
 * joining a network game. Controls are looked up by id on each use, and a control that is not
 * found is passed over. For the showcase, LoadShowcase supplies the clips and the quad and
 * LocaliseTexts the typed lines; each HandleInput then advances one timer, which picks the pod,
 * types its lines and decodes its clip into a shared texture that DrawContent shows. The host and
 * join pages keep port, player count and address in the controls themselves, so the getters read
 * whatever the user last typed or slid.
 */
#include "ui/network_pages.h"

#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/bitmap.h"
#include "display/display.h"
#include "ui/looks.h"
#include "ui/page_text.h"
#include "ui/standard_widgets.h"
#include "world/assets/asset_registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Control ids of the solo page.
enum SoloControl : int {
    SoloTitle = 1055,
    // The five ids from here to SoloValue2 must stay consecutive, since LoadShowcase walks 1056 to
    // 1060 to dim them.
    SoloLine1 = 1056,
    SoloLine2 = 1057,
    SoloLine3 = 1058,
    SoloValue1 = 1059,
    SoloValue2 = 1060,
};

// The showcase's pods in their order: the text prefix names the clip
// ("UI" + prefix + "Movie") and the text keys (prefix + "UIstr1" .. 3); the
// title and values are shown as they are.
struct ShowcasePod {
    const char *prefix;
    const char *title;
    const char *value1;
    const char *value2;
};
// The row number is also the index into pods_, so clip, texts and title of a pod belong together
// by position. Every slot needs a row: one left out would hold a null prefix, from which no
// std::string can be built.
constexpr ShowcasePod ShowcasePods[SoloPage::PodCount] = {
    { "Main", "MainPod", "800Kg", "20KN" },
    { "Cargo", "CargoPod", "100Kg", "" },
    { "Solar", "SolarPanel", "10Kg", "1KW" },
    { "Engine", "EnginePod", "50Kg", "10KN" },
    { "Fuel", "FuelPod", "150Kg", "3KJ max" },
    { "Cannon", "CannonPod", "20Kg", "" },
    { "Cluster", "ClusterPod", "40Kg", "" },
    { "Missile", "MissilePod", "20Kg", "" },
    { "Mine", "MinePod", "100Kg", "" },
    { "Bomb", "BombPod", "300Kg", "" },
};

// Without loaded assets this falls back to the same dark green that VduSkin::LookColor uses.
Color Overlay()
{
    return TheAssets ? TheAssets->colors[ColorHUDOverlay] : Color { 0.0f, 0.5f, 0.0f, 1.0f };
}

// Host page controls.
enum HostControl : int {
    HostStatus = 1051,
    HostGameNameGroup = 1052, // not in the template; enabled with the name box
    HostPlayersSlider = 1065,
    HostPlayersValue = 1066,
    HostOpen = 1067,
    HostClose = 1068,
    HostNameLabel = 1089,
    HostNameBox = 1090,
    HostPlayersCaption = 1091,
    HostPortCaption = 1092,
    HostPortBox = 1121,
};

// Join page controls.
enum JoinControl : int {
    JoinAddressBox = 1013,
    JoinJoin = 1033,
    JoinLeave = 1034,
    JoinStatus = 1051,
    JoinAddressCaption = 1105,
};

void SetVisibleIfFound(Widget &page, int id, bool shown)
{
    if (Widget *w = page.FindChild(id)) {
        w->SetVisible(shown);
    }
}

void SetEnabledIfFound(Widget &page, int id, bool on)
{
    if (Widget *w = page.FindChild(id)) {
        w->SetEnabled(on);
    }
}

using PageText::BoxOf;
using PageText::SliderOf;

// The host and join pages both give their status line the id 1051, so one helper serves both. A
// null text clears the line.
void SetStatusLabel(Widget &page, const char *text)
{
    PageText::Set(page, 1051, text ? text : "");
}

// The status line's text pulses while something is under way.
void PulseStatus(Widget &page)
{
    // The cast yields null when the label is absent or was built by a factory other than the VDU
    // one; then nothing pulses.
    if (auto *label = dynamic_cast<VduLabel *>(page.FindChild(1051))) {
        label->pulse = 1;
    }
}

} // namespace

// ---- the solo page ----

SoloPage::SoloPage()
    : DialogPanel(139)
{
    PageText::MakeSeeThrough(*this);
    material_.SetName("SoloMovieScreen");
    material_.lit = 0;
}

SoloPage::~SoloPage()
{
    FreeQuad();
}

// Releases what the display holds for the quad and its material. LoadShowcase calls it before
// building both anew, and the destructor calls it so that the display keeps no reference to
// members about to vanish.
void SoloPage::FreeQuad()
{
    if (!TheDisplay) {
        return;
    }
    if (quadReady_) {
        TheDisplay->FreeDisplayList(quad_, quad_.root);
        quadReady_ = false;
    }
    if (material_.displaySlot) {
        TheDisplay->UnlinkMaterial(material_);
    }
}

void SoloPage::LoadShowcase(GameData &data)
{
    const Color ink = Overlay();
    for (int i = 0; i < PodCount; i++) {
        Pod &p = pods_[i];
        // Dropping the old clip first means that a missing or damaged one leaves the pod without a
        // picture on a reload, not with the previous clip. Such a pod still gets its turn and its
        // texts.
        p.clip.reset();
        std::string name = std::string("UI") + ShowcasePods[i].prefix + "Movie";
        BinaryBlob *blob = data.GetBinary(name.c_str());
        if (!blob) {
            if (TheAssets) {
                TheAssets->ReportMissing("clip", name.c_str());
            } else {
                Log::Printf("Missing clip %s\n", name.c_str());
            }
            continue;
        }
        auto clip = std::make_unique<MmvClip>();
        if (!clip->Load(blob->Data(), blob->Size())) {
            Log::Printf("Damaged clip %s\n", name.c_str());
            continue;
        }
        clip->SetColor(ink); // after the load, which starts the clip white
        p.clip = std::move(clip);
    }

    // The picture the clips decode into, and the quad that shows it: its
    // left half of the unit square, so that a move to the page's right edge
    // puts the picture against it.
    FreeQuad();
    textured_ = material_.texture.Create(PixelFormat::A4R4G4B4, 128, 128);
    // Named: the display shares a texture among bitmaps of one name.
    material_.texture.SetName("SoloMovieScreen");
    if (!textured_) {
        Log::Printf("SoloMovieScreen: no picture\n");
    }
    quad_.Create(4, 1, 0, 1, true);
    quad_.SetPosition(0, { -1.0f, -0.5f, 0.0f });
    quad_.SetPosition(1, { -1.0f, 0.5f, 0.0f });
    quad_.SetPosition(2, { 0.0f, 0.5f, 0.0f });
    quad_.SetPosition(3, { 0.0f, -0.5f, 0.0f });
    quad_.SetUV(0, 0.0f, 1.0f);
    quad_.SetUV(1, 0.0f, 0.0f);
    quad_.SetUV(2, 1.0f, 0.0f);
    quad_.SetUV(3, 1.0f, 1.0f);
    quad_.SetQuad(0, 0, 1, 2, 3);
    quad_.SetMaterial(0, &material_);
    quad_.SetNormals(false);
    quad_.SetVertexColors(true);
    quad_.SetTextured(textured_);
    quad_.SetAllColors(0xFFFFFFFF);
    quad_.ComputeBounds();
    // Stays false without a display or when preparing fails; DrawContent then leaves the picture
    // out, and RestoreDeviceResources tries again.
    quadReady_ = TheDisplay && TheDisplay->PrepareModel(quad_, false);

    // The lines and values get the look colour at 60% alpha; the title's id lies outside the loop,
    // so it keeps its own colour.
    Color faint = ink;
    faint.a = 0.6f;
    for (int id = SoloLine1; id <= SoloValue2; id++) {
        if (Widget *w = FindChild(id)) {
            w->normalTextColor = faint;
        }
    }
}

void SoloPage::LocaliseTexts()
{
    for (int i = 0; i < PodCount; i++) {
        for (int t = 0; t < 3; t++) {
            // For pod 1 and t = 1 the key is "CargoUIstr2". A key that is not found is remembered
            // in hasText, so Type leaves that label alone.
            std::string key = std::string(ShowcasePods[i].prefix) + "UIstr" + char('1' + t);
            const char *text = PageText::Find(key.c_str());
            pods_[i].hasText[t] = text != nullptr;
            pods_[i].texts[t] = text ? text : "";
        }
    }
}

void SoloPage::RestoreDeviceResources()
{
    // No vertices means LoadShowcase has not built the quad yet, so there is nothing to restore.
    if (!TheDisplay || quad_.VertexCount() == 0) {
        return;
    }
    if (quadReady_) {
        TheDisplay->RestoreModel(quad_);
    } else {
        quadReady_ = TheDisplay->PrepareModel(quad_, false);
    }
}

// Null for an index out of range or a pod without a clip. The page keeps ownership, and the next
// LoadShowcase destroys the clip.
const MmvClip *SoloPage::Clip(int pod) const
{
    return pod >= 0 && pod < PodCount ? pods_[pod].clip.get() : nullptr;
}

// Each call moves the showcase on by one FrameTime, so it keeps real time only when called once
// per frame.
void SoloPage::HandleInput(int device)
{
    DialogPanel::HandleInput(device);
    StepShowcase();
}

// Shows as much of the line as has been typed since the timer passed `from`. The length is
// recomputed from the timer on every call, so no typing position is kept. With a TypeRate of 20,
// for example, a timer of 2.5 and a start of 2.0 would give 10 characters. substr stops at the end
// of a shorter text.
void SoloPage::Type(int label, int line, float from)
{
    const Pod &p = pods_[pod_];
    if (!p.hasText[line]) {
        return;
    }
    float shown = (timer_ - from) * TypeRate;
    int n = shown > 0.0f ? std::min(int(shown), MaxTyped) : 0;
    std::string part = p.texts[line].substr(0, std::size_t(n));
    PageText::Set(*this, label, part.c_str());
}

void SoloPage::StepShowcase()
{
    timer_ += FrameTime;
    if (timer_ > SlotSeconds) {
        // Starting below zero lengthens the pause before the first line: it begins at 1.0, which
        // is 1.5 seconds after the switch.
        timer_ = -0.5f;
        // The outgoing clip has to be stopped before pod_ moves on, as it is reached through pod_.
        if (MmvClip *old = pods_[pod_].clip.get(); old && old->IsPlaying()) {
            old->Stop();
        }
        pod_ = (pod_ + 1) % PodCount;
        if (MmvClip *clip = pods_[pod_].clip.get()) {
            clip->Rewind(material_.texture, 0.0f);
        }
        const ShowcasePod &show = ShowcasePods[pod_];
        PageText::Set(*this, SoloTitle, show.title);
        PageText::Set(*this, SoloValue1, show.value1);
        PageText::Set(*this, SoloValue2, show.value2);
        for (int id : { SoloLine1, SoloLine2, SoloLine3 }) {
            PageText::Set(*this, id, "");
        }
    } else {
        // The cast cuts towards zero, so -0.5 and 0.9 both give 0 and nothing is typed. The lines
        // start at 1, 2 and 3 seconds, and each started line is refreshed on every step until the
        // slot ends.
        const int whole = int(timer_);
        if (whole > 0) {
            Type(SoloLine1, 0, 1.0f);
        }
        if (whole >= 2) {
            Type(SoloLine2, 1, 2.0f);
        }
        if (whole > 2) {
            Type(SoloLine3, 2, 3.0f);
        }
    }
    MmvClip *clip = pods_[pod_].clip.get();
    if (!clip) {
        return;
    }
    // A clip that runs out before its slot does starts again at LoopFrom, not at 0, so its opening
    // part plays once per slot.
    if (!clip->IsPlaying()) {
        clip->Rewind(material_.texture, LoopFrom);
    }
    // The texture is sent to the display only when Advance returns true, which spares an upload on
    // the other steps.
    if (clip->Advance(material_.texture) && TheDisplay) {
        TheDisplay->UpdateTexture0(material_);
    }
}

void SoloPage::DrawContent()
{
    DialogPanel::DrawContent();
    const MmvClip *clip = pods_[pod_].clip.get();
    if (!clip || !quadReady_) {
        return;
    }
    MatrixStack &world = TheDisplay->World;
    // The quad spans x from -1 to 0 and y from -0.5 to 0.5, so this places it against the right
    // edge at full page height. With width 4, height 2 and aspect 1.5 it covers x from 1 to 4 and
    // y from 0 to 2.
    world.PushTranslate({ width, height / 2.0f, 0.0f });
    world.PushScaleXYZ({ clip->Aspect() * height, height, 0.0f });
    TheDisplay->SetClamp(true, false);
    TheDisplay->DrawModel(quad_);
    TheDisplay->SetClamp(false, false);
    // Takes off both matrices pushed above; the count must follow any change to the pushes.
    world.Pop(2);
}

// ---- the host page ----

HostPage::HostPage()
    : DialogPanel(115)
{
    PageText::MakeSeeThrough(*this);
    if (Slider *s = SliderOf(*this, HostPlayersSlider)) {
        s->SetRange(1, 4);
        s->SetValue(4);
    }
    PulseStatus(*this);
    // The page starts with Open showing and Close hidden, the state of a game not yet opened.
    SetVisibleIfFound(*this, HostClose, false);
    if (TextBox *box = BoxOf(*this, HostPortBox)) {
        // Five characters match the limit that GetPort accepts.
        box->SetMaxLength(5);
        box->SetText("27940");
    }
}

void HostPage::LocaliseTexts()
{
    PageText::Localise(*this,
        { { HostPortCaption, "CockPort" }, { HostPlayersCaption, "CockNPlayers" },
            { HostOpen, "CockOpenGame" }, { HostClose, "CockCloseGame" } });
}

void HostPage::OnChildValueChanged(Widget *child)
{
    // The kind is tested as well as the id because the static_cast below is valid only for a real
    // slider.
    if (child && child->id == HostPlayersSlider && child->kind == KindSlider) {
        PageText::SetNumber(*this, HostPlayersValue, "%d", static_cast<Slider *>(child)->value);
    }
}

// Gives DefaultPort for an empty, non-numeric or out-of-range entry, so the caller always gets a
// usable number. The text in the box is left as typed.
int HostPage::GetPort() const
{
    const TextBox *box = BoxOf(*this, HostPortBox);
    if (!box) {
        return DefaultPort;
    }
    const char *text = box->Value();
    const std::size_t n = std::strlen(text);
    // At most 5 digits: a port never needs more, and the number cannot
    // overflow.
    if (n == 0 || n > 5 || std::strspn(text, "0123456789") != n) {
        return DefaultPort;
    }
    int port = std::atoi(text);
    return port >= LowestPort && port <= HighestPort ? port : DefaultPort;
}

void HostPage::SetPort(int port)
{
    if (port < LowestPort || port > HighestPort) {
        port = DefaultPort;
    }
    if (TextBox *box = BoxOf(*this, HostPortBox)) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", port);
        box->SetText(text);
    }
}

int HostPage::GetPlayers() const
{
    const Slider *s = SliderOf(*this, HostPlayersSlider);
    return s ? s->value : 1;
}

void HostPage::SetPlayers(int players)
{
    if (Slider *s = SliderOf(*this, HostPlayersSlider)) {
        s->SetValue(players);
    }
}

// Showing Open also unlocks the game name. Hiding it leaves the name controls as they are;
// ShowClose(true) is what locks them, so the two calls may come in either order.
void HostPage::ShowOpen(bool shown)
{
    SetVisibleIfFound(*this, HostOpen, shown);
    if (shown) {
        for (int id : { HostGameNameGroup, HostNameBox, HostNameLabel }) {
            SetEnabledIfFound(*this, id, true);
        }
    }
}

// While Close shows, the game name cannot be edited. ShowClose(false) alone does not unlock it;
// that takes ShowOpen(true).
void HostPage::ShowClose(bool shown)
{
    SetVisibleIfFound(*this, HostClose, shown);
    if (shown) {
        for (int id : { HostGameNameGroup, HostNameBox, HostNameLabel }) {
            SetEnabledIfFound(*this, id, false);
        }
    }
}

void HostPage::SetStatus(const char *text)
{
    SetStatusLabel(*this, text);
}

// ---- the join page ----

JoinPage::JoinPage()
    : DialogPanel(124)
{
    PageText::MakeSeeThrough(*this);
    if (TextBox *box = BoxOf(*this, JoinAddressBox)) {
        box->SetMaxLength(MaxAddress);
    }
    PulseStatus(*this);
    SetVisibleIfFound(*this, JoinLeave, false);
}

void JoinPage::LocaliseTexts()
{
    PageText::Localise(*this,
        { { JoinJoin, "CockJoinGame" }, { JoinLeave, "CockLeaveGame" },
            { JoinAddressCaption, "CockAddress" } });
}

void JoinPage::OnChildCommit(Widget *child)
{
    if (child && child->id == JoinAddressBox) {
        // Committing the address sets the page's result to the Join button's id, so whoever reads
        // the result sees a request to join.
        result = JoinJoin;
    }
}

void JoinPage::SetAddress(const char *address)
{
    if (TextBox *box = BoxOf(*this, JoinAddressBox)) {
        box->SetText(address ? address : "");
    }
}

const char *JoinPage::GetAddress() const
{
    const TextBox *box = BoxOf(*this, JoinAddressBox);
    return box ? box->Value() : "";
}

// Changes the Join button alone. Leave and the address controls have their own calls, so the
// caller must keep the three in step.
void JoinPage::ShowJoin(bool shown)
{
    SetVisibleIfFound(*this, JoinJoin, shown);
}

void JoinPage::ShowLeave(bool shown)
{
    SetVisibleIfFound(*this, JoinLeave, shown);
}

void JoinPage::EnableAddress(bool on)
{
    SetEnabledIfFound(*this, JoinAddressBox, on);
    SetEnabledIfFound(*this, JoinAddressCaption, on);
}

void JoinPage::SetStatus(const char *text)
{
    SetStatusLabel(*this, text);
}
