/*
 * Wraps incoming text into a fixed number of lines and changes their brightness as time passes.
 * The public Add calls make the text showable and hand it to AddText, which beeps, splits, pushes
 * the pieces and restarts one flash shared by the list. Resize must come first, because a list
 * without lines drops its text silently. Advance then runs the flash, and in a fading list it also
 * sets each line's alpha from its age until the line is emptied.
 */
#include "world/crafts/message_list.h"

#include "core/escaped_text.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"

#include <cmath>

namespace {

// Spans three on phases and the two off phases between them: 3 * 0.25 + 2 * 0.15 = 1.05 s.
constexpr float NewAge = 1.05f;
constexpr float FadeStart = 10.0f;
constexpr float FadeLength = 3.0f;
constexpr float RestingAlpha = 0.75f;

} // namespace

MessageList::MessageList()
{
    flash_.SetPeriods(0.25f, 0.15f);
}

void MessageList::Resize(int lineCount, int lineWidth, bool fading)
{
    // The clamp comes before the cast, since a negative count would turn into a huge unsigned
    // size.
    lines_.assign(std::size_t(std::max(lineCount, 0)), Line {});
    width_ = std::max(lineWidth, 2);
    fading_ = fading;
}

void MessageList::Add(const char *text, int type)
{
    if (!text) {
        return;
    }
    Color ink = TheAssets ? TheAssets->colors[ColorHUDOverlay] : Color { 0.0f, 0.5f, 0.0f, 1.0f };
    AddText(ShowableText(text), ink, type);
}

void MessageList::AddPrefixed(const char *prefix, const char *text, int type)
{
    AddPrefixedColored(prefix, text, Color { 0.0f, 0.5f, 0.0f, 1.0f }, type);
}

void MessageList::AddPrefixedColored(
    const char *prefix, const char *text, const Color &color, int type)
{
    if (!prefix && !text) {
        return;
    }
    AddText(ShowableText(prefix) + ShowableText(text), color, type);
}

// Splits the text into lines first to last, then pushes them last first so
// that the first ends on top. Only as many lines as the list holds are made:
// the rest would fall off at once (a chat line may be thousands long).
void MessageList::AddText(const std::string &text, const Color &color, int type)
{
    // This also protects Push, whose size() - 1 would wrap round on an empty list.
    if (lines_.empty()) {
        return;
    }
    PlayMessageBeep(type);
    std::vector<std::string> pieces;
    std::size_t at = 0;
    const std::size_t width = std::size_t(width_);
    // The search for a blank covers just under half the line: 18 characters at width 39, 15 at
    // width 32, none at width 2. It therefore cannot reach the blank that starts a continuation
    // line, and each pass uses up some text.
    const std::size_t lookBack = width / 2 > 1 ? width / 2 - 1 : 0;
    do {
        std::string line = pieces.empty() ? "" : " ";
        std::size_t room = width - line.size();
        std::size_t take = std::min(room, text.size() - at);
        line.append(text, at, take);
        at += take;
        if (at < text.size()) {
            // The line is full and text remains: end it before a blank near
            // its end when there is one, else cut it at the width.
            for (std::size_t k = 0; k < lookBack; k++) {
                std::size_t i = line.size() - 1 - k;
                if (line[i] == ' ') {
                    // The characters after the blank go back to the text and the blank itself is
                    // dropped. At width 8, "hello big world" first takes "hello bi", returns two
                    // characters and keeps "hello"; the next lines are " big wor" and " ld".
                    at -= line.size() - i - 1;
                    line.resize(i);
                    break;
                }
            }
        }
        pieces.push_back(std::move(line));
    } while (at < text.size() && pieces.size() < lines_.size());
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        Push(std::move(*piece), color);
    }
    flash_.Reset(true);
}

void MessageList::Push(std::string piece, const Color &color)
{
    // Runs from the bottom up so that each line is moved on before its slot is overwritten.
    for (std::size_t i = lines_.size() - 1; i > 0; i--) {
        lines_[i] = std::move(lines_[i - 1]);
    }
    Line &top = lines_[0];
    top.text = std::move(piece);
    top.age = 0.0f;
    top.color = color;
    // Replaces the alpha the caller gave; in a list that does not fade it stays at this value.
    top.color.a = RestingAlpha;
}

void MessageList::Clear()
{
    for (Line &line : lines_) {
        line.text.clear();
        line.age = 0.0f;
    }
}

void MessageList::Advance(float dt)
{
    flash_.Advance(dt);
    if (!fading_) {
        return;
    }
    for (Line &line : lines_) {
        if (line.text.empty()) {
            continue;
        }
        line.age += dt;
        if (line.age < NewAge) {
            line.color.a = flash_.on ? 1.0f : RestingAlpha;
        } else if (line.age <= FadeStart) {
            line.color.a = RestingAlpha;
        } else if (line.age < FadeStart + FadeLength) {
            // The root makes the fade slow at first and quick at the end: at 11.5 s half the fade
            // has passed, yet the alpha is still 0.75 * 0.71, about 0.53.
            line.color.a = RestingAlpha * std::sqrt(1.0f - (line.age - FadeStart) / FadeLength);
        } else {
            line.text.clear();
        }
    }
}

void PlayMessageBeep(int type)
{
    // The -1 only fills the place of type 0, which the range check below turns away before the
    // table is read.
    static constexpr int Sounds[] = { -1, SoundUIInfo, SoundUIAlert, SoundUISuccess };
    if (type < 1 || type > 3 || !TheAssets || !TheSoundSystem) {
        return;
    }
    if (Sample *sample = TheAssets->interfaceSounds[Sounds[type]]) {
        TheSoundSystem->PlaySample(sample);
    }
}

std::string ShowableText(const char *text)
{
    return Escaped(text);
}
