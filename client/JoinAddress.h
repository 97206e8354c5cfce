#ifndef BRIKWERK_CLIENT_JOINADDRESS_H
#define BRIKWERK_CLIENT_JOINADDRESS_H

#include <QString>

// What the join form's address text names: a host name, an IPv4 address, a
// bracketed IPv6 address (or a bare one), each with or without ":port".
struct JoinAddress
{
    static constexpr int defaultPort = 27403;

    QString host; // an address text or a host name; empty when none was given
    int port = defaultPort;
    bool portValid = true; // 1-65535

    static JoinAddress parse(const QString &text);
};

#endif
