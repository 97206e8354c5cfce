<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Client</name>
    <message numerus="yes">
        <source>GAME OVER (%n Point(s))</source>
        <translation>
            <numerusform>GAME OVER (%n Point)</numerusform>
            <numerusform>GAME OVER (%n Points)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GLWidget</name>
    <message numerus="yes">
        <source>%n Player(s)</source>
        <translation>
            <numerusform>%n Player</numerusform>
            <numerusform>%n Players</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Player(s)</source>
        <translation>
            <numerusform>Player</numerusform>
            <numerusform>Players</numerusform>
        </translation>
    </message>
</context>
</TS>
