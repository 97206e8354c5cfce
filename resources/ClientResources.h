#ifndef BRIKWERK_RESOURCES_CLIENTRESOURCES_H
#define BRIKWERK_RESOURCES_CLIENTRESOURCES_H

// Registers the embedded textures (":/textures/..."), sounds (":/sounds/...")
// and cursor images (":/cursors/..."). They sit in a static library, whose
// registration the linker would drop unless something calls this; calling it
// more than once does no harm.
void initClientResources();

#endif
