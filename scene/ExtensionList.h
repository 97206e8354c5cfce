#ifndef BRIKWERK_SCENE_EXTENSIONLIST_H
#define BRIKWERK_SCENE_EXTENSIONLIST_H

// Whole-word search of one extension name in a driver's blank-separated
// extension list. A name that only begins or ends a longer listed name, an
// empty name, a name containing a blank and a missing list all count as not
// listed: a false "yes" would send calls through entry points that do not exist.
bool isExtensionListed(const char *extensions, const char *name);

#endif
