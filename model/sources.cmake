set(BRIKWERK_MODEL_SOURCES
    model/GameConstants.cpp
    model/GameGrid.cpp
    model/GameBox.cpp
    model/GameBlock.cpp
    model/GamePlayer.cpp
    model/GameMovement.cpp
)
