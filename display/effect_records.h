// Plugs the effect records' readers into the archive's payload factory:
// particle templates (PTX1-PTX3), composites (PTC1, bound to the templates of
// their particle section by name), fragments (FRG1) and glows (GLW1/GLW2).
#pragma once

// RegisterGraphicsPayloads calls it; call it yourself only without that.
void RegisterEffectPayloads();
