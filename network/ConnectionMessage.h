#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One message of the game and master-server protocol: a tag, a content text
// and a sequence number (-1 when unnumbered). A value type; never changes.
class ConnectionMessage
{
public:
    ConnectionMessage() = default;
    ConnectionMessage(const QString &type, const QString &data, int number)
        : type(type), data(data), number(number)
    {
    }

    QString getType() const { return type; }
    QString getData() const { return data; }
    int getNumber() const { return number; }

    bool operator==(const ConnectionMessage &other) const
    {
        return type == other.type && data == other.data && number == other.number;
    }
    bool operator!=(const ConnectionMessage &other) const { return !(*this == other); }

private:
    QString type = QStringLiteral("Undefined");
    QString data;
    int number = -1;
};

Q_DECLARE_METATYPE(ConnectionMessage)

// The closed set of message tags, in the order the frame reader compares them.
// C... are sent by game clients, S... by game servers, M... by the master
// server and BRES by either end.
enum class MessageTag {
    CHI, SHI, CPLR, SPLR, CMSG, SMSG, SPNG, CPNG, CSRT, SSRT, CRST, SRST, SCST,
    CINP, SBLC, SMVE, SMRG, SLNE, CPSE, SPSE, SSTP, CDSC, SDSC, CKCK, SKCK, SSHD,
    BRES, SON, SOF, MON, MOF, CLS, CTS, MLS, MTS, CIN, SIN,
    Undefined
};

namespace Tags {
constexpr int count = 37;

// The tag texts in table order; index i belongs to MessageTag(i).
const QStringList &all();
// The text of a tag ("Undefined" for MessageTag::Undefined).
const QString &text(MessageTag tag);
// The tag of a text; MessageTag::Undefined when it is none of the 37
// (comparison is exact and case-sensitive).
MessageTag fromText(const QString &text);
MessageTag fromBytes(const char *data, int size);
} // namespace Tags
