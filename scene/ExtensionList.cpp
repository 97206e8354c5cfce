/*
 * Scans every occurrence of the name with strstr, restarting one character past each hit, and
 * accepts the first one bounded by blanks or by the list's ends.
 */
#include "scene/ExtensionList.h"

#include <cstring>

bool isExtensionListed(const char *extensions, const char *name)
{
    if (!extensions || !name || *name == '\0' || std::strchr(name, ' '))
        return false;
    const std::size_t length = std::strlen(name);
    for (const char *found = std::strstr(extensions, name); found;
         found = std::strstr(found + 1, name)) {
        const bool startsWord = found == extensions || found[-1] == ' ';
        const bool endsWord = found[length] == ' ' || found[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}
