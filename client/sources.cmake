# Sources of the client logic (QtCore and QtNetwork only); client/CMakeLists.txt
# builds them on the client's core, the fuzz targets on the plain one.
set(BRIKWERK_CLIENT_SOURCES
    client/Client.cpp client/ClientGame.cpp client/Client.h
    client/ClientSession.h
    client/ClientSettings.cpp client/ClientSettings.h
    client/ClientTexts.cpp client/ClientTexts.h
    client/GameLinks.cpp client/GameLinks.h
    client/GameRelay.cpp client/GameRelay.h
    client/GameResult.cpp client/GameResult.h
    client/GuiState.h
    client/Highscore.cpp client/Highscore.h
    client/HostJoin.cpp client/HostJoin.h
    client/JoinAddress.cpp client/JoinAddress.h
    client/MasterAddress.cpp client/MasterAddress.h
    client/PauseAgreement.cpp client/PauseAgreement.h
    client/PlayerTable.cpp client/PlayerTable.h
    client/SettingsWriter.cpp client/SettingsWriter.h
    client/ThreadServer.cpp client/ThreadServer.h
)
