// Payload wrappers of the effect records: particle templates with the views
// of their sprite frames, composites bound to their templates by name,
// fragments and glows.
#include "display/effect_records.h"

#include "core/gamedata.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/particles.h"
#include "display/records.h"

namespace {

class ParticlePayload : public PayloadOf<ParticleEmitter> {
public:
    // Hands the index to FrameOf, so a sub-object of a particle template is one frame of its
    // sprite.
    void *SubObject(int index) override { return FrameOf(object.sprite, index); }
};

class CompositePayload : public PayloadOf<ParticleEffect> {
public:
    // Slots that already hold a template are skipped, so a repeated call only fills the gaps.
    bool BindTemplates(const TemplateLookup &lookup) override
    {
        for (int i = 0; i < object.EmitterCount(); i++) {
            if (object.Emitter(i)) {
                continue;
            }
            Payload *t = lookup(object.EmitterName(i));
            // The tag must match before the cast, because static_cast checks nothing: a record of
            // another kind under the same name would be used as an emitter.
            if (t && t->Tag() == &PayloadTag<ParticleEmitter>) {
                object.SetEmitter(i, static_cast<ParticleEmitter *>(t->Object()));
            }
        }
        // A name that finds no template is no failure; its slot stays empty.
        return true;
    }
};

template <typename T> std::unique_ptr<Payload> Make()
{
    return std::make_unique<T>();
}

} // namespace

void RegisterEffectPayloads()
{
    // Only these two need their own wrapper; fragments and glows have no sub-objects or templates
    // to bind.
    GameData::RegisterPayload(NodeType::Particle, Make<ParticlePayload>);
    GameData::RegisterPayload(NodeType::Composite, Make<CompositePayload>);
    GameData::RegisterPayload(NodeType::Fragment, Make<PayloadOf<FragmentEmitter>>);
    GameData::RegisterPayload(NodeType::Glow, Make<PayloadOf<Glow>>);
}
