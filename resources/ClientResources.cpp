/*
 * Registers the library's embedded resources with Qt's resource system.
 */
#include "resources/ClientResources.h"

#include <QtCore/qglobal.h>

void initClientResources()
{
    Q_INIT_RESOURCE(brikwerk);
}
