/*
 * Builds and runs the main menu: one main screen made from a 3D model, three information screens,
 * and three groups of template pages placed where marker widgets of the model say. Load fills the
 * page slots in order, since the main screen must exist before other pages can be placed and
 * linked to its radios. After that, Update gives the input to the pages and turns their result
 * fields into one action code through a table, switching pages itself for the menu radios. Draw
 * paints the model first and the pages over it. The filled main page slot serves as the sign that
 * everything is loaded, and most public calls do nothing without it.
 */
#include "ui/cockpit.h"

#include "core/gamedata.h"
#include "core/log.h"
#include "core/text.h"
#include "display/display.h"
#include "display/mesh.h"
#include "platform/system/system.h"
#include "ui/game_pages.h"
#include "ui/info_screens.h"
#include "ui/network_pages.h"
#include "ui/page_text.h"
#include "ui/player_pages.h"
#include "ui/standard_widgets.h"

#include <cstdio>

namespace {

using Id = MainScreen::ControlId;

// How a main-screen control is set up beyond its id and text.
enum Setup { Plain, On, Disabled, Glowing };

struct GlowColors {
    Color normal, lit; // lit: pressed, or on for the check box
};

// One row of the main screen's set-up. The text and kind find the widget in the model, id is then
// given to it so that the rest of the code can find it by number, and key selects its localised
// text.
struct ControlSpec {
    const char *text; // in the model's group name
    int kind;
    int id;
    const char *key;
    Setup setup;
    // Read for Glowing rows only; the others leave it empty.
    GlowColors glow;
};

// The three On rows are the first radio of each group, which agrees with the page 0 that Load
// opens in each. The row order has no effect on focus, which is set from FocusOrder.
const ControlSpec Controls[] = {
    { "Solo", KindRadio, Id::SoloRadio, "CockSolo", On, {} },
    { "Host", KindRadio, Id::HostRadio, "CockHost", Plain, {} },
    { "Join", KindRadio, Id::JoinRadio, "CockJoin", Plain, {} },
    { "Arcade", KindRadio, Id::ArcadeRadio, "Arcade", On, {} },
    { "King", KindRadio, Id::KingRadio, "King", Disabled, {} },
    { "Demolition", KindRadio, Id::DemolitionRadio, "Rescue", Disabled, {} },
    { "Deathmatch", KindRadio, Id::DeathmatchRadio, "Deathmatch", Plain, {} },
    { "Player", KindRadio, Id::PlayerRadio, "CockPlayer", On, {} },
    { "Controls", KindRadio, Id::ControlsRadio, "CockControls", Plain, {} },
    { "Settings", KindRadio, Id::SettingsRadio, "CockSettings", Plain, {} },
    { "Options", KindRadio, Id::OptionsRadio, "CockSystem", Plain, {} },
    { "Credits", KindButton, Id::CreditsButton, "CockCredits", Glowing,
        { { 0.6f, 0.6f, 1.0f, 0.16f }, { 0.7f, 0.7f, 1.0f, 0.24f } } },
    { "Launch", KindCheckBox, Id::LaunchCheck, "CockLaunch", Glowing,
        { { 0.5f, 1.0f, 0.5f, 0.14f }, { 0.7f, 1.0f, 0.7f, 0.21f } } },
    { "Exit", KindButton, Id::ExitButton, "CockExit", Glowing,
        { { 1.0f, 0.3f, 0.3f, 0.2f }, { 1.0f, 0.4f, 0.4f, 0.3f } } },
    { "globe", KindLabel, Id::GlobeLabel, "UILglobe", Plain, {} },
    { "shipstatus", KindLabel, Id::ShipStatusLabel, "UILshipstatus", Plain, {} },
    { "infoscreen", KindLabel, Id::InfoScreenLabel, "UILinfoscreen", Plain, {} },
    { "controlbtns", KindLabel, Id::ControlButtonsLabel, "UILcontrolbtns", Plain, {} },
};

// The plain widgets that mark where the pages go.
const char *const ScreenNames[] = { "Screen_Network", "Screen_Game", "Screen_Player",
    "Screen_Infoscreen", "Screen_Globe", "Screen_Shipstatus" };

// Top-level groups that are controls (or their looks) or screens: hidden
// once the model is prepared; the controls show their looks as they draw.
bool IsControlGroup(const char *name)
{
    // A prefix is enough, and case is ignored: "Screen_Game" matches through "Screen". A group of
    // the scenery whose name began with one of these words would be hidden too.
    for (const char *prefix : { "Screen", "Label", "Check", "Button", "Radio" }) {
        if (StartsWithNoCase(name, prefix)) {
            return true;
        }
    }
    return false;
}

// The two glow widgets name their lit colour differently, so the real type is tested. A widget of
// another type is left as it is.
void SetGlows(Widget &w, const GlowColors &glow)
{
    if (auto *button = dynamic_cast<GlowButton *>(&w)) {
        button->normalGlow = glow.normal;
        button->pressedGlow = glow.lit;
    } else if (auto *box = dynamic_cast<GlowCheckBox *>(&w)) {
        box->normalGlow = glow.normal;
        box->onGlow = glow.lit;
    }
}

// Results of a page and the action code they give.
struct ActionRow {
    int page;
    // Short lists are filled up with zeros by the initialiser. A row with six results has no zero,
    // and there the array's size ends the search.
    int results[6]; // 0 ends the list
    int code;
};

using P = Cockpit::PageIndex;

// Examined in this order; the first row that matches gives the frame's code,
// so of two pages reporting in one frame only the earlier one counts.
const ActionRow Actions[] = {
    { P::HostPageIndex, { 10 }, 5000 },
    { P::HostPageIndex, { 1065 }, 2001 },
    { P::HostPageIndex, { 1067 }, 2002 },
    { P::HostPageIndex, { 1068 }, 2003 },
    { P::JoinPageIndex, { 10 }, 5000 },
    { P::JoinPageIndex, { 1033 }, 2005 },
    { P::JoinPageIndex, { 1034 }, 2006 },
    { P::HighScorePageIndex, { 10 }, 5000 },
    { P::HighScorePageIndex, { 1064 }, 3002 },
    { P::DemolitionPageIndex, { 10 }, 5000 },
    { P::KingPageIndex, { 10 }, 5000 },
    { P::DeathmatchPageIndex, { 10 }, 5000 },
    { P::DemolitionPageIndex, { 1057, 1070, 1072, 1075 }, 3001 },
    { P::KingPageIndex, { 1057, 1070, 1072, 1075 }, 3001 },
    { P::DeathmatchPageIndex, { 1057, 1070, 1072, 1075 }, 3001 },
    { P::PlayerPageIndex, { 10 }, 5000 },
    { P::PlayerPageIndex, { 1014 }, 4002 },
    { P::PlayerPageIndex, { 1054 }, 4001 },
    { P::PlayerPageIndex, { 1069 }, 4003 },
    { P::PlayerPageIndex, { 1092 }, 4004 },
    { P::ControlsPageIndex, { 10 }, 5000 },
    { P::ControlsPageIndex, { 1046, 1047, 1048, 1051 }, 4005 },
    { P::ControlsPageIndex, { 1106 }, 4012 },
    { P::ControlsPageIndex, { 1107, 1108 }, 4013 },
    { P::OptionsPageIndex, { 10 }, 5000 },
    { P::OptionsPageIndex, { 1062, 1063 }, 4006 },
    { P::OptionsPageIndex, { 1069 }, 4007 },
    { P::OptionsPageIndex, { 1064, 1067, 1068, 1104 }, 4008 },
    { P::DisplayPageIndex, { 10 }, 5000 },
    { P::DisplayPageIndex, { 1060, 1061, 1065, 1066, 1067, 1068 }, 4009 },
    { P::DisplayPageIndex, { 1102 }, 4010 },
    { P::MainPage, { 10 }, 5000 },
    { P::MainPage, { 1001, 1002, 1003 }, 2000 },
    { P::MainPage, { 2001, 2002, 2003, 2004 }, 3000 },
    { P::MainPage, { 3001, 3002, 3003, 3004 }, 4000 },
    { P::MainPage, { 4002 }, 1002 },
    { P::MainPage, { 4003 }, 1001 },
    { P::MainPage, { 4004 }, 1000 },
};

// A result of 0 never matches, because the terminator is tested before the comparison.
bool RowMatches(const ActionRow &row, int result)
{
    for (int r : row.results) {
        if (r == 0) {
            break;
        }
        if (r == result) {
            return true;
        }
    }
    return false;
}

// The three page groups: first page, count, and the radio of the first.
constexpr int NetworkFirst = P::SoloPageIndex, GameFirst = P::HighScorePageIndex,
              PlayerFirst = P::PlayerPageIndex;
// The game radios in page order: high scores, demolition, king, deathmatch.
constexpr int GameRadios[4]
    = { Id::ArcadeRadio, Id::DemolitionRadio, Id::KingRadio, Id::DeathmatchRadio };

// The menu control that opens each template page, by page index from 4.
constexpr int OpeningControl[Cockpit::PageCount - NetworkFirst] = { Id::SoloRadio, Id::HostRadio,
    Id::JoinRadio, Id::ArcadeRadio, Id::DemolitionRadio, Id::KingRadio, Id::DeathmatchRadio,
    Id::PlayerRadio, Id::ControlsRadio, Id::SettingsRadio, Id::OptionsRadio };

// The page takes the screen's world transform (copied once) and, when
// scaled, shrinks or grows to fit its size; nothing without the screen.
void PlaceOn(DialogPanel &page, const Widget *screen, bool scaled)
{
    if (!screen) {
        return;
    }
    screen->GetWorldTransform(page.placement);
    if (scaled) {
        page.ScaleToFit(screen->width, screen->height);
    } else {
        // Unscaled, the page takes on the screen's own size instead of fitting its content to it;
        // the globe and the ship status are placed this way.
        page.width = screen->width;
        page.height = screen->height;
    }
}

} // namespace

// ---- clock ----

ClockLabel::Clock ClockLabel::LocalClock = nullptr;

// Takes over the id, place and size of the label it replaces, but not its text or scale. The old
// label is only read here; the caller deletes it afterwards.
ClockLabel::ClockLabel(Widget *parent, const Widget &replaced)
    : VduLabel(parent, replaced.id, nullptr)
{
    placement = replaced.placement;
    width = replaced.width;
    height = replaced.height;
    textScale = Scale;
    alignment = AlignCentre;
}

void ClockLabel::Show(int hour, int minute, int second)
{
    char time[16];
    // The remainders keep each number to two digits and perhaps a sign, so the text always fits
    // the buffer: 9, 5, 7 gives "09:05.07".
    std::snprintf(time, sizeof time, "%02d:%02d.%02d", hour % 100, minute % 100, second % 100);
    SetText(time);
}

void ClockLabel::ShowNow()
{
    int hour = 0, minute = 0, second = 0;
    // A clock function set in LocalClock takes the place of the system time, so the displayed time
    // can be controlled from outside.
    if (LocalClock) {
        LocalClock(hour, minute, second);
    } else {
        const platform::system::LocalTime t = platform::system::Now();
        hour = t.hour, minute = t.minute, second = t.second;
    }
    Show(hour, minute, second);
}

// ---- main screen ----

MainScreen::MainScreen(Mesh &model)
    : ModelPanel(model)
{
    for (const ControlSpec &c : Controls) {
        Widget *w = FindByNameAndType(c.text, c.kind);
        // A widget that already has an id is passed over as well, so no widget is claimed by two
        // rows.
        if (!w || w->id != 0) {
            continue; // missing: its id never occurs
        }
        w->id = c.id;
        if (c.setup == On) {
            // The cast is unchecked: On may be used only in rows whose kind is a check box or a
            // radio.
            static_cast<CheckBox *>(w)->SetChecked(true);
        } else if (c.setup == Disabled) {
            w->SetEnabled(false);
        } else if (c.setup == Glowing) {
            w->normalTextColor = w->pressedTextColor = w->focusedTextColor = ColorBlack;
            w->textScale = 1.3f;
            SetGlows(*w, c.glow);
        }
    }
    // The markers stay in the widget tree although hidden, because Load still looks them up by
    // name to place the pages.
    for (const char *name : ScreenNames) {
        if (Widget *screen = FindByNameAndType(name, KindPlain)) {
            screen->SetVisible(false);
        }
    }
    if (Widget *old = FindByNameAndType("Clock", KindLabel)) {
        // The new label must be built before the old one is deleted, as it copies its geometry.
        // Without a "Clock" label in the model, clock_ is not set here and HandleInput skips the
        // time.
        clock_ = new ClockLabel(this, *old);
        delete old;
    }
    // Brought forward last first, so that the list starts in focus order.
    for (int i = FocusCount - 1; i >= 0; i--) {
        if (Widget *w = FindChild(FocusOrder[i])) {
            w->BringToFront();
        }
    }
    vertical = 0;
    result = 0; // the set-up is nobody's choice
    LocaliseTexts();
}

void MainScreen::HandleInput(int device)
{
    // The time is renewed with each round of input, before the panel deals with its controls;
    // there is no timer of its own.
    if (clock_) {
        clock_->ShowNow();
    }
    ModelPanel::HandleInput(device);
}

void MainScreen::LocaliseTexts()
{
    for (const ControlSpec &c : Controls) {
        PageText::Localise(*this, c.id, c.key);
    }
}

void MainScreen::SetLaunchState(bool on)
{
    if (CheckBox *box = PageText::CheckOf(*this, Id::LaunchCheck)) {
        box->SetChecked(on);
    }
}

bool MainScreen::GetLaunchState() const
{
    // A model without the launch control reads as "not launched".
    const CheckBox *box = PageText::CheckOf(*this, Id::LaunchCheck);
    return box && box->on;
}

void MainScreen::EnableGameModes(bool on)
{
    // King and demolition are left out on purpose of this switch's reach: they are disabled in the
    // table above, and turning the modes on does not change that.
    PageText::SetEnabledIfFound(*this, Id::ArcadeRadio, on);
    PageText::SetEnabledIfFound(*this, Id::DeathmatchRadio, on);
}

void MainScreen::EnablePlayerButtons(bool on)
{
    // Counts through the ids, so the four player radios must keep consecutive ids with PlayerRadio
    // first and OptionsRadio last.
    for (int id = Id::PlayerRadio; id <= Id::OptionsRadio; id++) {
        PageText::SetEnabledIfFound(*this, id, on);
    }
}

// ---- cockpit ----

Cockpit::Cockpit() = default;

Cockpit::~Cockpit()
{
    Free();
}

void Cockpit::Free()
{
    // Pages and main-screen radios point at each other through previousWrap and linkedPage, so all
    // of them go together. Slots that are already empty do no harm, which lets Load and the
    // destructor call this at any time.
    for (int i = PageCount - 1; i >= 0; i--) {
        pages_[i].reset();
    }
    // The mesh came from the game data and is only pointed to, so it is dropped and not deleted.
    model_ = nullptr;
}

bool Cockpit::Load(GameData &data)
{
    // Starting from empty makes a second Load possible. If the model is then not found, the
    // cockpit stays empty and the other methods treat it as not loaded.
    Free();
    Mesh *model = data.Get<Mesh>(NodeType::Model, "Cockpit");
    if (!model || !model->root) {
        Log::Printf("Cockpit: the game data has no model \"Cockpit\"\n");
        return false;
    }
    model_ = model;
    // Every group shown while the display lists are built, since a hidden
    // group gets none: the pressed and "on" looks must have theirs.
    for (Group *g = model->root->firstChild; g; g = g->nextSibling) {
        g->hidden = 0;
    }
    if (TheDisplay) {
        TheDisplay->PrepareModel(*model, true);
    }
    // Hiding has to wait until the display lists exist. From here on DrawModel is left with the
    // scenery, and the controls draw their own groups.
    for (Group *g = model->root->firstChild; g; g = g->nextSibling) {
        g->hidden = IsControlGroup(g->name) ? 1 : 0;
    }

    // The factory is made current before the constructors run, and changed before the template
    // pages are built: the main and information screens belong to CockpitFactory, the pages from
    // the solo page on to VduFactory.
    CockpitFactory.MakeCurrent();
    auto main = std::make_unique<MainScreen>(*model);
    main->SetVisible(true);
    // The pointer is moved into its slot on the next line, but the object itself stays where it
    // is, so this reference remains good for the look-ups below.
    MainScreen &screen = *main;
    pages_[MainPage] = std::move(main);

    auto info = std::make_unique<InfoScreen>();
    PlaceOn(*info, screen.FindByName("Screen_Infoscreen"), true);
    info->SetVisible(true);
    info->LoadLines();
    pages_[InfoPage] = std::move(info);
    pages_[GlobePage] = std::make_unique<GlobeScreen>();
    PlaceOn(*pages_[GlobePage], screen.FindByName("Screen_Globe"), false);
    pages_[ShipStatusPage] = std::make_unique<ShipStatusScreen>();
    PlaceOn(*pages_[ShipStatusPage], screen.FindByName("Screen_Shipstatus"), false);
    pages_[GlobePage]->SetVisible(true);
    pages_[ShipStatusPage]->SetVisible(true);

    VduFactory.MakeCurrent();
    auto solo = std::make_unique<SoloPage>();
    solo->LoadShowcase(data);
    pages_[SoloPageIndex] = std::move(solo);
    pages_[HostPageIndex] = std::make_unique<HostPage>();
    pages_[JoinPageIndex] = std::make_unique<JoinPage>();
    pages_[HighScorePageIndex] = std::make_unique<HighScorePage>();
    pages_[DemolitionPageIndex] = std::make_unique<DemolitionPage>();
    pages_[KingPageIndex] = std::make_unique<KingPage>();
    pages_[DeathmatchPageIndex] = std::make_unique<DeathmatchPage>();
    pages_[PlayerPageIndex] = std::make_unique<PlayerPage>();
    pages_[ControlsPageIndex] = std::make_unique<ControlsPage>();
    pages_[OptionsPageIndex] = std::make_unique<OptionsPage>();
    pages_[DisplayPageIndex] = std::make_unique<DisplayPage>();
    for (int i = SoloPageIndex; i < PageCount; i++) {
        // The page index alone decides the screen: the three network pages come first, then the
        // four game pages, then the player pages. A page added to a group must keep the groups
        // contiguous.
        const char *on = i < GameFirst ? "Screen_Network"
            : i < PlayerFirst          ? "Screen_Game"
                                       : "Screen_Player";
        PlaceOn(*pages_[i], screen.FindByName(on), true);
        DialogPanel &page = *pages_[i];
        // This is null when the model lacks the radio. The cast below then gives null too, and the
        // page is simply not linked.
        page.previousWrap = screen.FindChild(OpeningControl[i - NetworkFirst]);
        // The solo page has nothing to focus: its radio links to no page.
        if (i != SoloPageIndex) {
            if (auto *radio = dynamic_cast<GlowRadio *>(page.previousWrap)) {
                radio->linkedPage = &page;
            }
        }
    }
    // Leaves one page of each group visible, the first, and checks its radio.
    SetNetworkPage(0);
    SetGamePage(0);
    SetPlayerPage(0);
    return true;
}

int Cockpit::Update(int device)
{
    // Load fills the main slot along with all the others or none, so this one test covers the
    // unchecked uses of the slots below.
    if (!pages_[MainPage]) {
        return 0;
    }
    // Each page gets the input before any result is looked at, so a page's turn does not depend on
    // what another one reports.
    for (auto &page : pages_) {
        page->HandleInput(device);
    }
    // The main screen's rows stand last, so if a page and the menu both report, the page's code is
    // returned and the menu's choice switches nothing in this call. A result that no row lists is
    // passed over, and 0 is returned if nothing matches.
    for (const ActionRow &row : Actions) {
        const int result = pages_[row.page]->result;
        if (result == 0 || !RowMatches(row, result)) {
            continue;
        }
        if (row.code == 2000) {
            // The distance from the first radio's id is the page's place in its group, which needs
            // the radio ids to be consecutive and in page order.
            ShowOnly(NetworkFirst, 3, result - Id::SoloRadio);
        } else if (row.code == 3000) {
            // Radio order (arcade, king, demolition, deathmatch) to page
            // order (high scores, demolition, king, deathmatch).
            static constexpr int PageOfRadio[4] = { 0, 2, 1, 3 };
            // For example, the king radio is second, so its distance is 1, and PageOfRadio[1] is
            // 2: the third game page, which is king.
            ShowOnly(GameFirst, 4, PageOfRadio[result - Id::ArcadeRadio]);
        } else if (row.code == 4000) {
            ShowOnly(PlayerFirst, 4, result - Id::PlayerRadio);
        }
        return row.code;
    }
    return 0;
}

void Cockpit::Draw()
{
    if (!pages_[MainPage] || !TheDisplay) {
        return;
    }
    Display &d = *TheDisplay;
    // These text settings are shared with other drawing, so they are saved here and put back at
    // the end. The lighting, blending and depth switches are not restored and stay as set below.
    const float scale = d.TextScale, shadow = d.ShadowAlpha;
    const int style = d.TextStyle;
    d.SetLighting(true);
    d.SetSpecular(true);
    d.SetZTest(true);
    d.SetZWrite(true);
    d.SetAlphaBlend(true);
    // The model is drawn with depth testing under the main screen's placement. The pop must come
    // before the pages are drawn, so that this transform does not carry over to them.
    d.World.PushMultiply(pages_[MainPage]->placement);
    d.DrawModel(*model_);
    d.World.Pop();
    // Without depth testing the order of drawing decides what is on top, so the widgets cover the
    // model and later pages cover earlier ones.
    d.SetZTest(false);
    d.SetZWrite(false);
    d.SetShadowAlpha(0.2f);
    d.SetTextScale(0.002f);
    d.SetTextStyle(TextEngrave);
    for (auto &page : pages_) {
        page->DrawTree();
    }
    // The information screens have no overlays.
    pages_[MainPage]->DrawOverlayTree();
    for (int i = SoloPageIndex; i < PageCount; i++) {
        pages_[i]->DrawOverlayTree();
    }
    d.SetTextScale(scale);
    d.SetTextStyle(style);
    d.SetShadowAlpha(shadow);
}

void Cockpit::LocaliseTexts()
{
    if (!pages_[MainPage]) {
        return;
    }
    // The accessors are used unchecked, relying on the test above. The information and globe
    // screens are not asked to change their texts here.
    Main()->LocaliseTexts();
    Solo()->LocaliseTexts();
    Host()->LocaliseTexts();
    Join()->LocaliseTexts();
    HighScores()->LocaliseTexts();
    Demolition()->LocaliseTexts();
    King()->LocaliseTexts();
    Deathmatch()->LocaliseTexts();
    Players()->LocaliseTexts();
    Controls()->LocaliseTexts();
    Options()->LocaliseTexts();
    DisplaySettings()->LocaliseTexts();
    ShipStatus()->LocaliseTexts();
}

void Cockpit::Reset()
{
    if (!pages_[MainPage]) {
        return;
    }
    // Only the launch box and the three information screens return to their starting state; the
    // open page of each group is kept.
    Main()->SetLaunchState(false);
    for (int i = InfoPage; i <= ShipStatusPage; i++) {
        pages_[i]->SetVisible(true);
    }
}

void Cockpit::RestoreDeviceResources()
{
    if (model_ && TheDisplay) {
        TheDisplay->RestoreModel(*model_);
    }
    // Before Load this is null, as casting an empty slot gives null, so the call is harmless at
    // any time.
    if (SoloPage *solo = Solo()) {
        solo->RestoreDeviceResources();
    }
}

void Cockpit::ShowOnly(int first, int count, int index)
{
    // The index counts from the group's first page. One outside the group hides all of its pages.
    for (int i = 0; i < count; i++) {
        if (DialogPanel *page = pages_[first + i].get()) {
            page->SetVisible(i == index);
        }
    }
}

void Cockpit::TurnRadioOn(int id)
{
    if (pages_[MainPage]) {
        if (CheckBox *radio = PageText::CheckOf(*pages_[MainPage], id)) {
            radio->SetChecked(true);
        }
    }
}

int Cockpit::GetNetworkPage() const
{
    for (int i = 0; i < 3; i++) {
        if (pages_[NetworkFirst + i] && pages_[NetworkFirst + i]->visible) {
            return i;
        }
    }
    // Also the answer when nothing is loaded, so 0 does not prove that the solo page is showing.
    return 0;
}

void Cockpit::SetNetworkPage(int page)
{
    if (page < 0 || page > 2 || !pages_[MainPage]) {
        return;
    }
    ShowOnly(NetworkFirst, 3, page);
    // Update does not need this step, as there the player has already used the radio; a change
    // made by code has to move the radio itself.
    TurnRadioOn(Id::SoloRadio + page);
}

int Cockpit::GetGamePage() const
{
    if (pages_[HighScorePageIndex] && pages_[HighScorePageIndex]->visible) {
        return 0;
    }
    if (pages_[DeathmatchPageIndex] && pages_[DeathmatchPageIndex]->visible) {
        return 3;
    }
    // Not a page number: it stands for demolition, king, or no visible game page. SetGamePage
    // ignores it, so the value cannot be used to return to those pages.
    return 4;
}

void Cockpit::SetGamePage(int page)
{
    // Only high scores (0) and deathmatch (3) can be opened from code; other numbers leave the
    // page and the radio unchanged.
    if ((page != 0 && page != 3) || !pages_[MainPage]) {
        return;
    }
    ShowOnly(GameFirst, 4, page);
    // The radios are not in page order, so the id comes from the table and not from adding the
    // page number as in the other two groups.
    TurnRadioOn(GameRadios[page]);
}

void Cockpit::EnableGamePages(bool on)
{
    // Affects the pages only; the radios that open them are switched by
    // MainScreen::EnableGameModes.
    for (int i = GameFirst; i < PlayerFirst; i++) {
        if (pages_[i]) {
            pages_[i]->SetEnabled(on);
        }
    }
}

int Cockpit::GetPlayerPage() const
{
    for (int i = 0; i < 4; i++) {
        if (pages_[PlayerFirst + i] && pages_[PlayerFirst + i]->visible) {
            return i;
        }
    }
    // As with the network group, 0 also covers the case that no page is loaded or visible.
    return 0;
}

void Cockpit::SetPlayerPage(int page)
{
    // Numbers outside 0 to 3 are ignored and keep the current page, whereas ShowOnly would hide
    // the whole group.
    if (page < 0 || page > 3 || !pages_[MainPage]) {
        return;
    }
    ShowOnly(PlayerFirst, 4, page);
    TurnRadioOn(Id::PlayerRadio + page);
}

DialogPanel *Cockpit::Page(int index) const
{
    // Gives null both for an index out of range and for a slot that is still empty. The cockpit
    // keeps ownership, and the pointer ends with the next Load or Free.
    return index >= 0 && index < PageCount ? pages_[index].get() : nullptr;
}

MainScreen *Cockpit::Main() const
{
    // The casts in this and the following accessors are unchecked: they hold because Load puts
    // exactly this class into the slot. Changing a page's class there means changing its accessor
    // too.
    return static_cast<MainScreen *>(pages_[MainPage].get());
}
InfoScreen *Cockpit::Info() const
{
    return static_cast<InfoScreen *>(pages_[InfoPage].get());
}
GlobeScreen *Cockpit::Globe() const
{
    return static_cast<GlobeScreen *>(pages_[GlobePage].get());
}
ShipStatusScreen *Cockpit::ShipStatus() const
{
    return static_cast<ShipStatusScreen *>(pages_[ShipStatusPage].get());
}
SoloPage *Cockpit::Solo() const
{
    return static_cast<SoloPage *>(pages_[SoloPageIndex].get());
}
HostPage *Cockpit::Host() const
{
    return static_cast<HostPage *>(pages_[HostPageIndex].get());
}
JoinPage *Cockpit::Join() const
{
    return static_cast<JoinPage *>(pages_[JoinPageIndex].get());
}
HighScorePage *Cockpit::HighScores() const
{
    return static_cast<HighScorePage *>(pages_[HighScorePageIndex].get());
}
DemolitionPage *Cockpit::Demolition() const
{
    return static_cast<DemolitionPage *>(pages_[DemolitionPageIndex].get());
}
KingPage *Cockpit::King() const
{
    return static_cast<KingPage *>(pages_[KingPageIndex].get());
}
DeathmatchPage *Cockpit::Deathmatch() const
{
    return static_cast<DeathmatchPage *>(pages_[DeathmatchPageIndex].get());
}
PlayerPage *Cockpit::Players() const
{
    return static_cast<PlayerPage *>(pages_[PlayerPageIndex].get());
}
ControlsPage *Cockpit::Controls() const
{
    return static_cast<ControlsPage *>(pages_[ControlsPageIndex].get());
}
OptionsPage *Cockpit::Options() const
{
    return static_cast<OptionsPage *>(pages_[OptionsPageIndex].get());
}
DisplayPage *Cockpit::DisplaySettings() const
{
    return static_cast<DisplayPage *>(pages_[DisplayPageIndex].get());
}
