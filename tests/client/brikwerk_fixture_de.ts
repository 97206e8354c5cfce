<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Client</name>
    <message numerus="yes">
        <source>GAME OVER (%n Point(s))</source>
        <translation>
            <numerusform>SPIELENDE (%n Punkt)</numerusform>
            <numerusform>SPIELENDE (%n Punkte)</numerusform>
        </translation>
    </message>
    <message>
        <source>The address &apos;%1&apos; has no valid port: the port must be a number from 1 to 65535.</source>
        <translation>Die Adresse &apos;%1&apos; hat keinen gültigen Port: Ein Port ist eine Zahl von 1 bis 65535.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Starting Brikwerk %2-Server.</source>
        <translation>Brikwerk-%2-Server startet.</translation>
    </message>
</context>
</TS>
