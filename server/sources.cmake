set(BRIKWERK_SERVER_SOURCES
    server/Server.cpp
    server/ServerLobby.cpp
    server/ServerGame.cpp
    server/ServerLoop.cpp
    server/ServerStats.cpp
    server/ServerLog.cpp
)
