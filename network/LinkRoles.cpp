/*
 * Maps each role to a newly made dispatcher of its own, which the caller owns through the returned
 * pointer.
 */
#include "network/LinkDispatcher.h"

#include "network/GameClientDispatch.h"
#include "network/GameServerDispatch.h"
#include "network/MasterBrowser.h"

std::unique_ptr<LinkDispatcher> roleDispatcher(LinkRole role, ConnectionAbstract &link)
{
    switch (role) {
    case LinkRole::GameServer:
        return std::make_unique<GameServerDispatch>(link);
    case LinkRole::GameClient:
        return std::make_unique<GameClientDispatch>(link);
    case LinkRole::Master:
        return std::make_unique<MasterDispatch>(link);
    }
    // Only a value outside the listed roles gets here.
    return nullptr;
}
